// Brelvanth CDM Studio on Windows: the program's entry point. It reads no arguments
// and no environment setting of its own; everything it needs is compiled in.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/windows/win32_shell.hpp"
#include "startup.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    cdm::win::become_per_monitor_dpi_aware();
    auto shell = cdm::win::make_win32_shell();
    const int status = cdm::startup::start(*shell, stderr);
    // End here, at once: the host core and its worker pool are never torn down, so a
    // command still running (a long folder listing) cannot hold the exit up.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
