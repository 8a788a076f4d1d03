/*
 * Fills the page's folder field from a native chooser or from a dropped folder, and tracks whether
 * a context menu belongs to that field. One FolderField, attached to the window, is the state the
 * callbacks share. Choosing is a chain of asynchronous steps: read the field's text in the page,
 * open the chooser there, then pass the answer to the spine. A drop has its own state, attached to
 * the drag context, because the offered data arrives after the first motion. Both paths end in
 * fill_field.
 */
#include "platform/linux/folder_chooser.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/glib_ptr.hpp"

namespace cdm::gtk {

// The signal handlers and the script callback receive this object as a raw pointer. The window
// owns it through its object data, so it must not be deleted anywhere else.
class FolderField {
public:
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;  // owned by the window
    // Borrowed from the caller of install_folder_field, so it has to outlive the handlers that use
    // it.
    spine::Spine* spine = nullptr;
    std::string field_id{spine::folder_field_id};
    bool pointer_on_field = false;            // the pointer is over the field
    bool focus_on_field = false;              // the field has the keyboard focus
    ObjectRef<GtkFileChooserNative> chooser;  // while one is open
    // Covers the gap between asking the page for its text and having a chooser, so that a second
    // Ctrl+O in between does not open a second one.
    bool starting = false;                    // the field's folder is being read
};

namespace {

using OwnedStrv = Owned<gchar*, g_strfreev>;

// The same name is spelled out in the script below and in the signal detail in
// install_folder_field; all three must change together.
constexpr const char* message_channel = "cdmFolderField";

// In the host's world: tells the host, as they change, the element under the pointer
// and the element with the focus (their ids), so that when a context menu opens the
// host knows whose it is: the pointer's for a click, the focus's for a key. (A message
// sent when the menu's own event fires could arrive after the menu.)
constexpr const char* context_script = R"js((() => {
  const post = (kind, node) => window.webkit.messageHandlers.cdmFolderField.postMessage(
    [kind, node instanceof Element ? node.id : '']);
  addEventListener('mouseover', (event) => post('pointer', event.target), true);
  addEventListener('mouseout', (event) => { if (!event.relatedTarget) post('pointer', null); }, true);
  addEventListener('focusin', (event) => post('focus', event.target), true);
  addEventListener('focusout', (event) => { if (!event.relatedTarget) post('focus', null); }, true);
})();)js";

void fill_field(FolderField* field, const std::string& path) { field->spine->fill_folder_field(path); }

// A local folder's path as text, or nothing.
std::string folder_path_of_uri(const char* uri) {
    OwnedString hostname;
    char* host = nullptr;
    OwnedString path(g_filename_from_uri(uri, &host, nullptr));
    hostname.reset(host);
    if (!path || (hostname && std::string(hostname.get()) != "localhost")) return {};
    if (!g_file_test(path.get(), G_FILE_TEST_IS_DIR)) return {};
    // File names may be in another encoding than UTF-8, while the field holds text. A name that
    // cannot be converted counts as no folder, so the drop is refused.
    OwnedString text(g_filename_to_utf8(path.get(), -1, nullptr, nullptr, nullptr));
    return text ? std::string(text.get()) : std::string();
}

// Runs for every way the dialog ends. Anything but acceptance leaves the field's text alone, yet
// the chooser reference is dropped in all cases, since choose_folder refuses to open another while
// it is set.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* field = static_cast<FolderField*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        OwnedString chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        OwnedString text(chosen ? g_filename_to_utf8(chosen.get(), -1, nullptr, nullptr, nullptr) : nullptr);
        // A folder was chosen but its name has no UTF-8 form: the spine is told, rather than the
        // field being filled with altered text.
        if (text)
            fill_field(field, text.get());
        else if (chosen)
            field->spine->folder_name_is_not_text();
    }
    field->chooser = {};  // the emission holds its own reference until it returns
}

void open_chooser(FolderField* field, const std::string& start) {
    // A native dialog is not a widget that GTK keeps alive, so the reference in the field is what
    // holds it while it is open.
    field->chooser = ObjectRef<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        "Choose Folder", field->window, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel"));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(field->chooser.get());
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // The field's folder when it exists, else the home folder (rather than GTK's list
    // of recent files, where a typed path leads nowhere).
    OwnedString local(start.empty() ? nullptr : g_filename_from_utf8(start.c_str(), -1, nullptr, nullptr, nullptr));
    // Empty text, text that cannot be converted, a file, or a folder that has since been deleted
    // all count as missing and lead to the home folder.
    const bool exists = local && g_file_test(local.get(), G_FILE_TEST_IS_DIR);
    gtk_file_chooser_set_current_folder(chooser, exists ? local.get() : g_get_home_dir());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), field);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void on_field_read(GObject* view, GAsyncResult* result, gpointer data) {
    auto* field = static_cast<FolderField*>(data);
    // Cleared before anything can fail, or an unsuccessful read would block choose_folder from
    // then on.
    field->starting = false;
    std::string start;
    // A failed evaluation or a result that is not a string leaves `start` empty, and the chooser
    // still opens, in the home folder.
    if (auto value = ObjectRef<JSCValue>::adopt(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
        value && jsc_value_is_string(value.get())) {
        OwnedString text(jsc_value_to_string(value.get()));
        if (text) start = text.get();
    }
    open_chooser(field, start);
}

// ["pointer" or "focus", element id]
void on_context_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* field = static_cast<FolderField*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Anything that is not an array holding two strings is ignored, and the flags keep their last
    // values.
    if (!value || !jsc_value_is_array(value)) return;
    auto kind = ObjectRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(value, 0));
    auto id = ObjectRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(value, 1));
    if (!kind || !id || !jsc_value_is_string(kind.get()) || !jsc_value_is_string(id.get())) return;
    OwnedString kind_text(jsc_value_to_string(kind.get()));
    OwnedString id_text(jsc_value_to_string(id.get()));
    // Leaving the field for another element posts that element's id, which does not match and so
    // clears the flag. An element without an id, or no element at all, posts an empty string.
    const bool on_field = id_text && field->field_id == id_text.get();
    if (kind_text && std::string_view(kind_text.get()) == "pointer") field->pointer_on_field = on_field;
    if (kind_text && std::string_view(kind_text.get()) == "focus") field->focus_on_field = on_field;
}

gboolean on_window_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    // The shortcut itself is decided by the spine's key rule; other keys return FALSE and go on to
    // the page.
    if (spine::Spine::key_role(key_press(event)) != shell::KeyRole::choose_folder) return FALSE;
    choose_folder(static_cast<FolderField*>(data));
    return TRUE;  // the page does not see Ctrl+O
}

// Folder drops. What a drag offers is only known once its data is asked for, so the
// first move over the view asks and refuses until the answer is in.
struct DropState {
    // A state that exists with this still false means the data has been requested and the answer
    // is pending.
    bool known = false;
    std::string folder;  // the one local folder the drag carries, else empty
};
// Attached to the drag context, the state belongs to one drag and is deleted with it, so nothing
// carries over to the next.
constexpr const char* drop_state_key = "cdm-folder-drop";

bool from_elsewhere(GtkWidget* view, GdkDragContext* context) { return gtk_drag_get_source_widget(context) != view; }

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uris(GdkDragContext* context) {
    // Atoms are interned, so comparing the pointers is enough.
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list()) return true;
    return false;
}

DropState* drop_state(GdkDragContext* context) {
    return static_cast<DropState*>(g_object_get_data(G_OBJECT(context), drop_state_key));
}

// Copy is preferred when the source allows it; a source offering just move and link gets the
// action it suggests. Zero tells it that no drop is possible.
GdkDragAction folder_action(GdkDragContext* context, const DropState& state) {
    if (state.folder.empty()) return GdkDragAction(0);
    return (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) ? GDK_ACTION_COPY
                                                                     : gdk_drag_context_get_suggested_action(context);
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!from_elsewhere(view, context) || !offers_uris(context)) return FALSE;  // the page guard decides
    DropState* state = drop_state(context);
    if (!state) {
        // The state is attached before the data is requested, so that the answer finds it and
        // later motions do not ask again.
        g_object_set_data_full(G_OBJECT(context), drop_state_key, new DropState,
                               [](gpointer p) { delete static_cast<DropState*>(p); });
        gtk_drag_get_data(view, context, uri_list(), time);
        gdk_drag_status(context, GdkDragAction(0), time);
    } else {
        gdk_drag_status(context, state->known ? folder_action(context, *state) : GdkDragAction(0), time);
    }
    // Keeps the handlers connected later, and the web view's own, from replacing the status just
    // given.
    g_signal_stop_emission_by_name(view, "drag-motion");
    return TRUE;
}

void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer) {
    if (!from_elsewhere(view, context)) return;
    DropState* state = drop_state(context);
    if (!state || state->known) return;  // not asked for here: the page guard refuses it
    // Set even when the list turns out unusable, so the drag is then refused instead of staying
    // pending.
    state->known = true;
    OwnedStrv uris(gtk_selection_data_get_uris(data));
    // Accepts exactly one entry: the first is present and the second is the terminating null. Two
    // folders dragged together leave `folder` empty, and so does a single file.
    if (uris && uris.get()[0] && !uris.get()[1]) state->folder = folder_path_of_uri(uris.get()[0]);
    // Answers at once, so the drag's status changes even if the pointer has stopped moving.
    gdk_drag_status(context, folder_action(context, *state), time);
    g_signal_stop_emission_by_name(view, "drag-data-received");
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    if (!from_elsewhere(view, context)) return FALSE;
    DropState* state = drop_state(context);
    if (!state || !state->known || state->folder.empty()) return FALSE;  // refused by the page guard
    fill_field(static_cast<FolderField*>(data), state->folder);
    // Reports success but does not ask the source to delete anything, whichever action was agreed:
    // the folder itself stays where it is.
    gtk_drag_finish(context, TRUE, FALSE, time);
    g_signal_stop_emission_by_name(view, "drag-drop");
    return TRUE;
}

}  // namespace

// Named keys and the plus, minus and equal signs are matched first, keypad variants included; the
// remaining keys are reduced to one ASCII character or to `other`.
shell::KeyPress key_press(const GdkEventKey* event) {
    shell::KeyPress key;
    // The mask drops lock states such as Caps Lock and Num Lock, which would otherwise count as
    // modifiers.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    key.ctrl = (modifiers & GDK_CONTROL_MASK) != 0;
    key.shift = (modifiers & GDK_SHIFT_MASK) != 0;
    key.alt = (modifiers & GDK_MOD1_MASK) != 0;
    switch (event->keyval) {
        case GDK_KEY_F3: key.named = shell::NamedKey::f3; return key;
        case GDK_KEY_F5: key.named = shell::NamedKey::f5; return key;
        case GDK_KEY_F7: key.named = shell::NamedKey::f7; return key;
        case GDK_KEY_F12: key.named = shell::NamedKey::f12; return key;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left: key.named = shell::NamedKey::left; return key;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right: key.named = shell::NamedKey::right; return key;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home: key.named = shell::NamedKey::home; return key;
        case GDK_KEY_Back: key.named = shell::NamedKey::browser_back; return key;
        case GDK_KEY_Forward: key.named = shell::NamedKey::browser_forward; return key;
        case GDK_KEY_Refresh:
        case GDK_KEY_Reload: key.named = shell::NamedKey::browser_refresh; return key;
        case GDK_KEY_Search: key.named = shell::NamedKey::browser_search; return key;
        case GDK_KEY_HomePage: key.named = shell::NamedKey::browser_home; return key;
        case GDK_KEY_plus:
        case GDK_KEY_KP_Add: key.character = '+'; return key;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract: key.character = '-'; return key;
        case GDK_KEY_equal: key.character = '='; return key;
        default: break;
    }
    // Lowercasing makes Ctrl+O and Ctrl+Shift+O both yield 'o', with Shift told apart by its flag
    // alone. A key with no character gives 0 and é gives 0xE9; both end as `other`.
    const guint32 character = gdk_keyval_to_unicode(gdk_keyval_to_lower(event->keyval));
    if (character > 0 && character < 0x80)
        key.character = static_cast<char>(character);
    else
        key.named = shell::NamedKey::other;
    return key;
}

FolderField* install_folder_field(GtkWindow* window, WebKitWebView* view, spine::Spine& spine) {
    auto* field = new FolderField;
    field->window = window;
    field->view = view;
    field->spine = &spine;
    // Ties the object's life to the window, which deletes it through this callback when it goes.
    g_object_set_data_full(G_OBJECT(window), "cdm-folder-field", field,
                           [](gpointer p) { delete static_cast<FolderField*>(p); });

    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    // Injected at document start, so the listeners are in place before the pointer or focus can
    // reach the field. The script and its message handler must share a world, or the post would
    // find no handler.
    Owned<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new_for_world(
        context_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        host_script_world, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
    webkit_user_content_manager_register_script_message_handler_in_world(content, message_channel, host_script_world);
    g_signal_connect(content, "script-message-received::cdmFolderField", G_CALLBACK(on_context_message), field);

    g_signal_connect(window, "key-press-event", G_CALLBACK(on_window_key), field);
    // These run in the order of connection, and returning FALSE passes the drag on to the next
    // handler.
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), field);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), field);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), field);
    return field;
}

bool context_menu_on_field(const FolderField* field, bool from_keyboard) {
    // A null field answers false, so the caller need not check that one was installed.
    return field && (from_keyboard ? field->focus_on_field : field->pointer_on_field);
}

void choose_folder(FolderField* field) {
    if (!field || field->chooser || field->starting) return;
    field->starting = true;
    const std::string script = spine::folder_field_read_script();
    // Returns before the text is known; on_field_read continues from there and opens the chooser.
    webkit_web_view_evaluate_javascript(field->view, script.c_str(), static_cast<gssize>(script.size()),
                                        host_script_world, nullptr, nullptr, on_field_read, field);
}

}  // namespace cdm::gtk
