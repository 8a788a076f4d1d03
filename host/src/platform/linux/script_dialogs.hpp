// The page's alerts as the desktop's own message dialogs: modal to the window, titled
// with the product's name, the page's text unchanged, one OK button. The key that
// closes one (Enter, Escape or Space) acts when it is released, so that no part of
// that keystroke reaches the page afterwards.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "spine/spine.hpp"

namespace cdm::gtk {

// Alerts of `view` go to the spine, which shows them as dialogs of the window. Every
// alert holds the page's script until its dialog is dismissed; the UI thread keeps
// running meanwhile. Other kinds of script dialog are left to the engine.
void install_script_dialogs(GtkWindow* window, WebKitWebView* view, spine::Spine& spine);

// A key release in `window` whose press it did not see never reaches the page: the
// Enter that picks a menu entry, or that closes the folder chooser or a dialog, ends
// there and does not act a second time in the page (a search run again).
void guard_stray_key_releases(GtkWindow* window);

// A modal message dialog of `parent` with one OK button, shown at once; it destroys
// itself when dismissed, and then `on_dismissed(data)` runs (when given). Keys held
// down in `parent` when it opens are not taken for an answer until released.
struct MessageText {
    GtkMessageType type = GTK_MESSAGE_INFO;
    const char* primary = "";
    const char* secondary = nullptr;  // none when null
};
GtkWidget* show_message_dialog(GtkWindow* parent, const std::string& title, const MessageText& text,
                               void (*on_dismissed)(gpointer), gpointer data);

}  // namespace cdm::gtk
