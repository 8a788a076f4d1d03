// The page's folder field filled from the desktop: Ctrl+O in the window (and the
// "Choose Folder…" entry of the field's context menu) opens the platform's folder
// chooser, starting in the field's folder when it exists; a folder dragged from a
// file manager onto the window fills the field too. The chosen path replaces the
// field's text as typing would (the page gets an `input` event). Nothing is added to
// the page's layout, and the page's own script never sees the host's scripts, which
// run in a script world of their own.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "spine/spine.hpp"

namespace cdm::gtk {

class FolderField;

// Installs all of the above for the page's folder field (the spine's). The object
// lives as long as the window. Install it before the page guard: its drop handlers
// take folders first, and leave everything else to the guard.
FolderField* install_folder_field(GtkWindow* window, WebKitWebView* view, spine::Spine& spine);

// A key event as the core's key rule reads it.
shell::KeyPress key_press(const GdkEventKey* event);

// Whether the context menu being opened is the folder field's: opened with the pointer
// over it, or from the keyboard while it has the focus.
bool context_menu_on_field(const FolderField* field, bool from_keyboard);

// Opens the folder chooser (nothing when one is already open).
void choose_folder(FolderField* field);

// The host's script world (the page's script cannot reach it).
inline constexpr const char* host_script_world = "cdm-desktop";

}  // namespace cdm::gtk
