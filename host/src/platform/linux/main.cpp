// Brelvanth CDM Studio: the program's entry point. It reads no arguments and no
// environment setting of its own; everything it needs is compiled in.
#include <unistd.h>

#include <cstdio>

#include "platform/linux/gtk_shell.hpp"
#include "startup.hpp"

#ifndef CDM_ALLOW_AUTOMATION
#define CDM_ALLOW_AUTOMATION 0
#endif

int main() {
    cdm::gtk::WindowOptions options;
    options.allow_automation = CDM_ALLOW_AUTOMATION != 0;
    auto shell = cdm::gtk::make_gtk_shell(options);
    const int status = cdm::startup::start(*shell, stderr);
    // End here, at once: the host core and its worker pool are never torn down, so a
    // command still running (a long folder listing) cannot hold the exit up.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
