// What the window does when the web view's process dies (killed, crashed, out of
// memory): it loads the page again once, with one line on the error stream; a second
// death soon after shows an error dialog saying that the view stopped, and the
// program then ends with a failure status.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>

namespace cdm::gtk {

struct WebProcessWatch {
    std::string page_url;    // loaded again after the first death
    std::string title;       // the dialog's title
    std::int64_t window_us;  // a second death within this time after the first is final
    int exit_status;         // the status the program ends with then
    // Ends the program with a status (the shell quits its loop).
    std::function<void(int)> end_program;
};

inline constexpr std::int64_t web_process_retry_window_us = 30'000'000;  // 30 s
inline constexpr int view_stopped_exit_status = 1;

void install_web_process_watch(GtkWindow* window, WebKitWebView* view, WebProcessWatch watch);

}  // namespace cdm::gtk
