/*
 * Rewrites the engine's context menu each time it is about to open. The "context-menu" handler
 * first filters the stock entries through the shared rule for the clicked target, then adds the
 * host's own entries around what is left when the target is editable. The additions depend on the
 * filtered menu, since its entry count decides whether a separator is needed. Choosing a host
 * entry activates a GAction whose handler receives the view or the folder field as its data.
 */
#include "platform/linux/context_menu.hpp"

#include <gio/gio.h>

#include "platform/linux/glib_ptr.hpp"

namespace cdm::gtk {
namespace {

// Handler data, allocated once per installation. Both pointers are borrowed, so the folder field,
// when given, has to outlive the menu entries that refer to it.
struct MenuContext {
    WebKitWebView* view;
    FolderField* folder_field;
};

void on_undo(GSimpleAction*, GVariant*, gpointer data) {
    webkit_web_view_execute_editing_command(static_cast<WebKitWebView*>(data), WEBKIT_EDITING_COMMAND_UNDO);
}

void on_choose_folder(GSimpleAction*, GVariant*, gpointer data) { choose_folder(static_cast<FolderField*>(data)); }

// A menu entry of the host's own, labelled `label`, running `run(data)`.
WebKitContextMenuItem* host_item(const char* name, const char* label, void (*run)(GSimpleAction*, GVariant*, gpointer),
                                 gpointer data) {
    // The local reference ends with this function; the menu item holds its own, which keeps the
    // action and its handler alive.
    auto action = ObjectRef<GSimpleAction>::adopt(g_simple_action_new(name, nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(run), data);
    return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), label, nullptr);
}

// Keeps the entries `keep` accepts, with separators only between kept groups.
template <class Keep>
void filter(WebKitContextMenu* menu, Keep keep) {
    // A copy with a reference on each item, because remove_all empties the menu's own list and
    // drops its references while the items are still needed.
    GList* items = g_list_copy_deep(
        webkit_context_menu_get_items(menu),
        [](gconstpointer item, gpointer) { return static_cast<gpointer>(g_object_ref(G_OBJECT(item))); }, nullptr);
    webkit_context_menu_remove_all(menu);
    bool separator_due = false;
    for (GList* i = items; i; i = i->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
        if (webkit_context_menu_item_is_separator(item)) {
            // Only noted here and written before the next kept entry, so leading, trailing and
            // doubled separators vanish: with Back and Reload rejected, "Back | Cut | | Copy |
            // Reload" becomes "Cut | Copy".
            separator_due = webkit_context_menu_get_n_items(menu) > 0;
            continue;
        }
        if (!keep(webkit_context_menu_item_get_stock_action(item))) continue;
        if (separator_due) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
        separator_due = false;
        webkit_context_menu_append(menu, item);
    }
    // Drops the extra references; rejected items, which were not appended again, lose theirs here.
    g_list_free_full(items, g_object_unref);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                         gpointer data) {
    const auto* context = static_cast<const MenuContext*>(data);
    const shell::MenuTarget target{webkit_hit_test_result_context_is_editable(hit) != FALSE,
                                   webkit_hit_test_result_context_is_selection(hit) != FALSE};
    filter(menu,
           [target](WebKitContextMenuAction action) { return shell::keep_menu_entry(menu_entry(action), target); });
    if (target.editable) {
        // The engine offers no Undo of its own; the host's comes first.
        if (webkit_context_menu_get_n_items(menu) > 0)
            webkit_context_menu_prepend(menu, webkit_context_menu_item_new_separator());
        // Prepended after the separator and so placed above it. If the filter kept nothing, Undo
        // stands without one.
        webkit_context_menu_prepend(menu, host_item("undo", "_Undo", on_undo, context->view));
        // The event may be null, which counts as not coming from the keyboard.
        const bool from_keyboard = event && (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE);
        if (context_menu_on_field(context->folder_field, from_keyboard)) {
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
            webkit_context_menu_append(
                menu, host_item("choose-folder", "Choose _Folder\u2026", on_choose_folder, context->folder_field));
        }
    }
    // TRUE tells WebKit the signal is handled and suppresses the menu; FALSE lets the edited menu
    // open.
    return webkit_context_menu_get_n_items(menu) == 0;  // an empty menu is not shown
}

}  // namespace

shell::MenuEntry menu_entry(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_CUT: return shell::MenuEntry::cut;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY: return shell::MenuEntry::copy;
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return shell::MenuEntry::paste;
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT: return shell::MenuEntry::paste_plain;
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE: return shell::MenuEntry::remove;
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return shell::MenuEntry::select_all;
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR: return shell::MenuEntry::spelling;
        default: return shell::MenuEntry::other;
    }
}

void install_context_menu(WebKitWebView* view, FolderField* folder_field) {
    // The context belongs to the signal connection: the closure's notify deletes it when the
    // handler is disconnected or the view is destroyed.
    g_signal_connect_data(
        view, "context-menu", G_CALLBACK(on_context_menu), new MenuContext{view, folder_field},
        [](gpointer data, GClosure*) { delete static_cast<MenuContext*>(data); }, GConnectFlags(0));
}

}  // namespace cdm::gtk
