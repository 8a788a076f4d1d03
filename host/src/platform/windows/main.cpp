// Brelvanth CDM Studio on Windows: the program's entry point. It reads no arguments
// and no environment setting of its own; everything it needs is compiled in.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/windows/win32_shell.hpp"
#include "startup/startup.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    cdm::win::load_libraries_from_system_folders_only();
    cdm::win::become_per_monitor_dpi_aware();
    auto shell = cdm::win::make_win32_shell();
    const int status = cdm::startup::start(*shell, stderr);
    // End here, at once: the host core and its worker pool are never torn down, so a
    // command still running (a long folder listing) cannot hold the exit up. Not
    // ExitProcess (nor _Exit, which calls it): its DLL detach notifications run
    // while the process still dispatches work (measured under wine: a closed window
    // still delivered an answer two seconds later).
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);  // not reached
}
