// The window shell on GTK 3 + WebKitGTK. No GTK header leaks out of here.
#pragma once

#include <memory>

#include "platform/linux/main_window.hpp"
#include "startup/startup.hpp"

namespace cdm::gtk {

std::unique_ptr<startup::Shell> make_gtk_shell(WindowOptions options);

}  // namespace cdm::gtk
