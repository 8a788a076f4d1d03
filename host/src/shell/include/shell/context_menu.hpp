// Which entries of the engine's context menu the window keeps: a desktop application's
// menu, not a browser's. In a text field only the editing entries; elsewhere Copy, and
// only when text is selected; never a browser's own (Back, Forward, Reload, Save, Print,
// Inspect...). A menu left without an entry is not shown at all.
#pragma once

#include <string_view>

namespace cdm::shell {

// `spelling`: the engine's spelling suggestions and their commands, offered in a field.
enum class MenuEntry { undo, redo, cut, copy, paste, paste_plain, remove, select_all, spelling, other };

// Where the menu was asked for.
struct MenuTarget {
    bool editable = false;
    bool has_selection = false;
};

constexpr bool keep_menu_entry(MenuEntry entry, MenuTarget target) {
    if (target.editable) return entry != MenuEntry::other;
    return entry == MenuEntry::copy && target.has_selection;
}

}  // namespace cdm::shell
