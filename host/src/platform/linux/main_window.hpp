// A window of the configuration (the shell creates each one marked create_at_start)
// and its web view.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "config/app_context.hpp"
#include "startup/startup.hpp"
#include "transport/ui_dispatcher.hpp"

namespace cdm::gtk {

struct WindowOptions {
    // Lets WebKit automation (WebDriver) drive the window's web view. Only the
    // automation build sets it.
    bool allow_automation = false;
    // The page's alerts as native dialogs. The automation build keeps the engine's
    // own, which WebDriver's alert commands read, unless asked otherwise.
    bool native_dialogs = true;
    // Ends the program with a status (the window's view has stopped for good).
    std::function<void(int)> end_program;
};

// The window, its web view and what they were made with; owned by the shell.
struct MainWindow;
struct MainWindowDeleter {
    void operator()(MainWindow* window) const;
};
using MainWindowPtr = std::unique_ptr<MainWindow, MainWindowDeleter>;

// UI thread, once the loop is ready: creates the window that settings describes, with
// its web view, shows and focuses it, and starts loading the page. Closing the
// window quits the GTK main loop. Replies to the web view's requests go through
// `ui`, which must outlive the window. The error is the text for "Failed to setup app".
std::expected<MainWindowPtr, std::string> create_window(const config::WindowSettings& settings,
                                                        const std::shared_ptr<startup::HostCore>& core,
                                                        const WindowOptions& options, transport::UiDispatcher& ui);

}  // namespace cdm::gtk
