// The entry of the command-line programs. The platform's entry point (main; wmain on
// Windows) passes the arguments as UTF-8 and puts standard input, standard output and
// standard error in binary mode (bytes go in and out as they are: "\n" stays "\n",
// "\r\n" stays "\r\n", a Ctrl+Z byte is a byte), then ends the process
// with what console_main returns.
#pragma once

#include <string>
#include <vector>

namespace cdm::os {

// Defined by each command-line program; args[0] is the program's name.
int console_main(std::vector<std::string> args);

}  // namespace cdm::os
