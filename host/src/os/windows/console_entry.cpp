// wmain of the command-line programs (linked with -municode): the command line as
// UTF-16 from the system, whatever the ANSI code page, handed on as UTF-8.
#include "os/console.hpp"

#include "os/windows/win32.hpp"
// After windows.h.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>

namespace {

// A console shows UTF-8 output as such while the program runs; the previous code
// page is put back at the end. Output to a file or pipe is bytes anyway.
class Utf8Console {
public:
    Utf8Console() : previous_(GetConsoleOutputCP()) {
        if (previous_ != 0) SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Console() {
        if (previous_ != 0) SetConsoleOutputCP(previous_);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    UINT previous_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Text mode would write "\r\n" for every "\n", and read "\r\n" as "\n" and a
    // Ctrl+Z byte as the end of the input.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const Utf8Console console;

    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        args.push_back(cdm::os::win32::narrow(std::wstring_view(argv[i], std::wcslen(argv[i]))));
    const int status = cdm::os::console_main(std::move(args));
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
