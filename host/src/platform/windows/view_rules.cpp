/*
 * Turns what WebView2 reports into values of the shell's rules, and applies one of those rules to
 * the runtime's context menu. The functions keep no state between calls: each reads its arguments,
 * and key_press also the keyboard state of the calling thread. What the runtime cannot tell falls
 * back to a neutral value, such as `page` or `other`. The menu is cut down in place through the
 * event's own item collection, so it has to happen while that event is being handled.
 */
#include "platform/windows/view_rules.hpp"

#include <utility>

#include "platform/windows/com.hpp"
#include "platform/windows/handles.hpp"
#include "shell/context_menu.hpp"
#include "spine/spine.hpp"

namespace cdm::win {
namespace {

// The entry a context-menu item of the runtime stands for, by its name.
shell::MenuEntry menu_entry(std::wstring_view name) {
    // Names are compared exactly, case included, and are not the labels the user sees, so the
    // lookup does not depend on the display language.
    static constexpr std::pair<std::wstring_view, shell::MenuEntry> entries[] = {
        {L"undo", shell::MenuEntry::undo},     {L"redo", shell::MenuEntry::redo},
        {L"cut", shell::MenuEntry::cut},       {L"copy", shell::MenuEntry::copy},
        {L"paste", shell::MenuEntry::paste},   {L"pasteAndMatchStyle", shell::MenuEntry::paste_plain},
        {L"delete", shell::MenuEntry::remove}, {L"selectAll", shell::MenuEntry::select_all},
    };
    for (const auto& [known, entry] : entries)
        if (name == known) return entry;
    return shell::MenuEntry::other;
}

// An item that cannot be read counts as no separator, so a failed call never leads to a removal.
bool is_separator(ICoreWebView2ContextMenuItemCollection* items, UINT32 index) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    return SUCCEEDED(items->GetValueAtIndex(index, item.put())) && item && SUCCEEDED(item->get_Kind(&kind)) &&
           kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
}

}  // namespace

// The kind is only on a later revision of the arguments, so it is asked for by query; a null
// result, a failed read and a reload all end as `page`.
shell::NavigationCause navigation_cause(ICoreWebView2NavigationStartingEventArgs* args) {
    auto with_kind = ComPtr<ICoreWebView2NavigationStartingEventArgs>::share(args)
                         .query<ICoreWebView2NavigationStartingEventArgs3>();
    COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
    if (with_kind && SUCCEEDED(with_kind->get_NavigationKind(&kind)) &&
        kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD)
        return shell::NavigationCause::history_step;
    return shell::NavigationCause::page;
}

shell::KeyPress key_press(UINT virtual_key) {
    shell::KeyPress key;
    // GetKeyState sets the top bit of its SHORT while a key is down, which makes the value
    // negative.
    key.ctrl = GetKeyState(VK_CONTROL) < 0;
    key.shift = GetKeyState(VK_SHIFT) < 0;
    key.alt = GetKeyState(VK_MENU) < 0;
    // Virtual-key codes of letters and digits equal their ASCII capitals and digits: 'C' is 67,
    // and 67 - 65 + 97 gives 99, 'c'. Shift does not change the character, only key.shift.
    if ((virtual_key >= 'A' && virtual_key <= 'Z') || (virtual_key >= '0' && virtual_key <= '9')) {
        key.character = static_cast<char>(virtual_key >= 'A' ? virtual_key - 'A' + 'a' : virtual_key);
        return key;
    }
    if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9) {
        key.character = static_cast<char>('0' + (virtual_key - VK_NUMPAD0));
        return key;
    }
    switch (virtual_key) {
        case VK_F3: key.named = shell::NamedKey::f3; break;
        case VK_F5: key.named = shell::NamedKey::f5; break;
        case VK_F7: key.named = shell::NamedKey::f7; break;
        case VK_F12: key.named = shell::NamedKey::f12; break;
        case VK_LEFT: key.named = shell::NamedKey::left; break;
        case VK_RIGHT: key.named = shell::NamedKey::right; break;
        case VK_HOME: key.named = shell::NamedKey::home; break;
        case VK_BROWSER_BACK: key.named = shell::NamedKey::browser_back; break;
        case VK_BROWSER_FORWARD: key.named = shell::NamedKey::browser_forward; break;
        case VK_BROWSER_REFRESH: key.named = shell::NamedKey::browser_refresh; break;
        case VK_BROWSER_SEARCH: key.named = shell::NamedKey::browser_search; break;
        case VK_BROWSER_HOME: key.named = shell::NamedKey::browser_home; break;
        case VK_ADD: key.character = '+'; break;
        case VK_OEM_PLUS: key.character = '='; break;  // the key of = and +
        case VK_SUBTRACT:
        case VK_OEM_MINUS: key.character = '-'; break;
        default: key.named = shell::NamedKey::other; break;
    }
    return key;
}

void filter_context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
    shell::MenuTarget where;
    ComPtr<ICoreWebView2ContextMenuTarget> target;
    if (SUCCEEDED(args->get_ContextMenuTarget(target.put())) && target) {
        BOOL editable = FALSE, selection = FALSE;
        target->get_IsEditable(&editable);
        target->get_HasSelection(&selection);
        where = {editable != FALSE, selection != FALSE};
    }
    ComPtr<ICoreWebView2ContextMenuItemCollection> items;
    if (FAILED(args->get_MenuItems(items.put())) || !items) {
        args->put_Handled(TRUE);
        return;
    }
    UINT32 count = 0;
    items->get_Count(&count);
    // Going backwards, a removal shifts only items already visited, so the indexes still to come
    // stay right.
    for (UINT32 i = count; i-- > 0;) {
        ComPtr<ICoreWebView2ContextMenuItem> item;
        if (FAILED(items->GetValueAtIndex(i, item.put())) || !item) continue;
        COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
        item->get_Kind(&kind);
        // Which separators are superfluous depends on the entries that survive, so they wait for
        // the second pass.
        if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) continue;
        LPWSTR raw = nullptr;
        item->get_Name(&raw);
        CoTaskString name(raw);
        const auto entry = name ? menu_entry(name.get()) : shell::MenuEntry::other;
        if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU || !spine::Spine::keep_menu_entry(entry, where))
            items->RemoveValueAtIndex(i);
    }
    items->get_Count(&count);
    for (UINT32 i = count; i-- > 0;) {
        const bool last = i + 1 == count;
        // With copy, separator, separator, index 2 is last and goes; the lowered count then makes
        // index 1 the last, and it goes too.
        if (is_separator(items.get(), i) && (i == 0 || last || is_separator(items.get(), i + 1))) {
            items->RemoveValueAtIndex(i);
            --count;
        }
    }
    if (count == 0) args->put_Handled(TRUE);  // handled, and nothing shown
}

}  // namespace cdm::win
