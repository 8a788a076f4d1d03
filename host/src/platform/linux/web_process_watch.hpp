// What the window does when the web view's process dies (killed, crashed, out of
// memory): it loads the page again once, with one line on the error stream; a second
// death soon after shows an error dialog saying that the view stopped, and the
// program then ends with a failure status.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace cdm::gtk {

// When a death is final, and the status the program then ends with, are the rule
// both platforms share (shell/view_recovery.hpp).
struct WebProcessWatch {
    std::string page_url;  // loaded again after the first death
    std::string title;     // the dialog's title
    // Ends the program with a status (the shell quits its loop).
    std::function<void(int)> end_program;
};

void install_web_process_watch(GtkWindow* window, WebKitWebView* view, WebProcessWatch watch);

}  // namespace cdm::gtk
