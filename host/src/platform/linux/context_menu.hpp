// The web view's context menu as a desktop application has it: in a text field only
// the editing entries (Undo, Cut, Copy, Paste, Delete, Select All, and the engine's
// spelling entries when it offers them), with "Choose Folder…" added in the folder
// field; elsewhere Copy when text is selected, otherwise no menu at all. Never the
// browser's entries (Back, Forward, Stop, Reload, Save, Print, Inspect, ...).
#pragma once

#include <webkit2/webkit2.h>

#include "platform/linux/folder_chooser.hpp"
#include "shell/context_menu.hpp"

namespace cdm::gtk {

// The engine's stock entry as the entry kinds the shared menu rule decides on.
shell::MenuEntry menu_entry(WebKitContextMenuAction action);

// `folder_field` may be null (no "Choose Folder…" entry then).
void install_context_menu(WebKitWebView* view, FolderField* folder_field);

}  // namespace cdm::gtk
