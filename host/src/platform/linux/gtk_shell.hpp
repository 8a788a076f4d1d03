// The window shell on GTK 3 + WebKitGTK. No GTK header leaks out of here.
#pragma once

#include <memory>

#include "platform/linux/main_window.hpp"
#include "startup/startup.hpp"

namespace cdm::gtk {

std::unique_ptr<startup::Shell> make_gtk_shell(WindowOptions options);

// The shipped program serves its page to no remote inspector: the engine's settings
// for one (WEBKIT_INSPECTOR_SERVER, WEBKIT_INSPECTOR_HTTP_SERVER) are taken out of the
// environment before anything reads them, so neither this process nor the engine's
// processes it starts open one. Developer tools stay off (the engine's default). The
// automation build keeps them for its tests. Call first thing in main.
void refuse_remote_inspector();

}  // namespace cdm::gtk
