// main of the command-line programs: arguments are bytes, UTF-8 by convention, and
// the standard streams do no translation.
#include "os/console.hpp"

int main(int argc, char** argv) { return cdm::os::console_main(std::vector<std::string>(argv, argv + argc)); }
