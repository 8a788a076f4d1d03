// Brelvanth CDM Studio: the program's entry point. It reads no arguments; everything
// it needs is compiled in. Its one environment setting, CDM_BRIDGE_TRANSPORT=scheme,
// sends bridge calls over the transport scheme (message_transport.hpp). The automation
// build alone takes one argument, --native-dialogs: the page's alerts as the shipped
// program shows them instead of the engine's dialogs that WebDriver reads.
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/linux/gtk_shell.hpp"
#include "startup/startup.hpp"

#ifndef CDM_ALLOW_AUTOMATION
#define CDM_ALLOW_AUTOMATION 0
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#if !CDM_ALLOW_AUTOMATION
    cdm::gtk::refuse_remote_inspector();
#endif
    cdm::gtk::WindowOptions options;
    options.allow_automation = CDM_ALLOW_AUTOMATION != 0;
#if CDM_ALLOW_AUTOMATION
    options.native_dialogs = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--native-dialogs") options.native_dialogs = true;
#endif
    auto shell = cdm::gtk::make_gtk_shell(std::move(options));
    const int status = cdm::startup::start(*shell, stderr);
    // End here, at once: the host core and its worker pool are never torn down, so a
    // command still running (a long folder listing) cannot hold the exit up.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
