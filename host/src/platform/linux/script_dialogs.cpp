#include "platform/linux/script_dialogs.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace cdm::gtk {
namespace {

// The keys that answer a dialog: Enter, Escape and Space.
bool is_answer_key(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_Escape:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space: return true;
        default: return false;
    }
}

// The keys currently held down in a window (hardware key codes), as its key events
// tell. Kept on the window; a dialog that opens learns which keys were already down.
struct HeldKeys {
    std::set<std::uint16_t> down;
};
constexpr const char* held_keys_key = "cdm-held-keys";

// A release whose press the window did not see (the key went down in a dialog, a
// menu, the folder chooser or another program, and closed it) is not passed on.
gboolean on_parent_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* held = static_cast<HeldKeys*>(data);
    if (event->type == GDK_KEY_PRESS) {
        held->down.insert(event->hardware_keycode);
        return FALSE;
    }
    return held->down.erase(event->hardware_keycode) == 0;
}

gboolean on_parent_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
    static_cast<HeldKeys*>(data)->down.clear();  // their releases go elsewhere now
    return FALSE;
}

HeldKeys* held_keys_of(GtkWindow* window) {
    if (!window) return nullptr;
    if (auto* held = static_cast<HeldKeys*>(g_object_get_data(G_OBJECT(window), held_keys_key))) return held;
    auto* held = new HeldKeys;
    g_object_set_data_full(G_OBJECT(window), held_keys_key, held, [](gpointer p) { delete static_cast<HeldKeys*>(p); });
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_parent_key), held);
    g_signal_connect(window, "key-release-event", G_CALLBACK(on_parent_key), held);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_parent_focus_out), held);
    return held;
}

// One open dialog.
struct OpenDialog {
    std::set<std::uint16_t> held_over;  // down when it opened: ignored until released
    std::set<std::uint16_t> pressed;    // answer keys pressed in the dialog itself
    void (*on_dismissed)(gpointer) = nullptr;
    gpointer data = nullptr;
};

// An answer key acts on its release, and only when it was also pressed here: the
// whole keystroke stays with the dialog, and a key that was already down when the
// dialog opened (its repeats included) does nothing.
gboolean on_dialog_key(GtkWidget* dialog, GdkEventKey* event, gpointer data) {
    auto* open = static_cast<OpenDialog*>(data);
    const std::uint16_t code = event->hardware_keycode;
    if (event->type == GDK_KEY_PRESS) {
        if (!is_answer_key(event->keyval)) return FALSE;
        if (!open->held_over.contains(code)) open->pressed.insert(code);
        return TRUE;
    }
    if (open->held_over.erase(code) > 0) return TRUE;
    if (open->pressed.erase(code) == 0) return is_answer_key(event->keyval);
    gtk_dialog_response(GTK_DIALOG(dialog), event->keyval == GDK_KEY_Escape ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
    return TRUE;
}

void on_dialog_response(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// The work area of the monitor the parent is on (or the display's first), in
// logical pixels; empty when there is no monitor.
GdkRectangle work_area(GtkWindow* parent, GtkWidget* dialog) {
    GdkRectangle area{};
    GdkDisplay* display = gtk_widget_get_display(dialog);
    GdkWindow* on = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
    GdkMonitor* monitor = on ? gdk_display_get_monitor_at_window(display, on) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    return area;
}

// Texts up to this many bytes are labels; a longer one is read in a text view, which
// lays out only what is shown, however long it is.
constexpr std::size_t long_text = 2000;

// However long the text, the dialog fits the work area: its texts wrap (also inside a
// long word), can be selected and copied, and scroll inside the dialog when they are
// taller than it can be, so its button is always on the screen and nothing is cut.
void fit_texts(GtkWidget* dialog, GtkWindow* parent, const MessageText& text) {
    const GdkRectangle area = work_area(parent, dialog);
    // Room for the title bar, the icon, the margins and the button row.
    constexpr int chrome = 200;
    const int max_height = area.height > 0 ? std::max(100, area.height - chrome) : 600;
    const int max_width = area.width > 0 ? std::max(200, area.width - chrome) : 800;
    GtkWidget* message_area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    auto* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    const std::string_view primary = text.primary ? text.primary : "";
    const std::string_view secondary = text.secondary ? text.secondary : "";
    GList* children = gtk_container_get_children(GTK_CONTAINER(message_area));
    if (primary.size() + secondary.size() > long_text) {
        // The whole text in one read-only view of its own size.
        for (GList* child = children; child; child = child->next)
            if (GTK_IS_LABEL(child->data)) gtk_container_remove(GTK_CONTAINER(message_area), GTK_WIDGET(child->data));
        std::string whole(primary);
        if (!secondary.empty()) whole.append("\n\n").append(secondary);
        auto* view = gtk_text_view_new();
        gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), whole.data(),
                                 static_cast<gint>(whole.size()));
        gtk_widget_set_size_request(scrolled, std::min(max_width, 640), std::min(max_height, 480));
        gtk_container_add(GTK_CONTAINER(scrolled), view);
    } else {
        gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
        gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
        gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), max_height);
        gtk_scrolled_window_set_max_content_width(GTK_SCROLLED_WINDOW(scrolled), max_width);
        auto* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        for (GList* child = children; child; child = child->next) {
            auto* widget = GTK_WIDGET(child->data);
            if (!GTK_IS_LABEL(widget)) continue;
            g_object_ref(widget);
            gtk_container_remove(GTK_CONTAINER(message_area), widget);
            gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
            gtk_label_set_selectable(GTK_LABEL(widget), TRUE);
            gtk_box_pack_start(GTK_BOX(texts), widget, FALSE, FALSE, 0);
            g_object_unref(widget);
        }
        gtk_container_add(GTK_CONTAINER(scrolled), texts);
    }
    g_list_free(children);
    gtk_box_pack_start(GTK_BOX(message_area), scrolled, TRUE, TRUE, 0);
    gtk_widget_show_all(scrolled);
}

void on_dialog_destroyed(GtkWidget*, gpointer data) {
    auto* open = static_cast<OpenDialog*>(data);
    if (open->on_dismissed) open->on_dismissed(open->data);
    delete open;
}

void close_script_dialog(gpointer data) {
    auto* dialog = static_cast<WebKitScriptDialog*>(data);
    webkit_script_dialog_close(dialog);  // the page's script goes on
    webkit_script_dialog_unref(dialog);
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
    // Held until dismissed: the script waits, the UI thread does not.
    webkit_script_dialog_ref(dialog);
    static_cast<spine::Spine*>(data)->alert(webkit_script_dialog_get_message(dialog),
                                            [dialog] { close_script_dialog(dialog); });
    return TRUE;
}

}  // namespace

GtkWidget* show_message_dialog(GtkWindow* parent, const std::string& title, const MessageText& text,
                               void (*on_dismissed)(gpointer), gpointer data) {
    auto* open = new OpenDialog{{}, {}, on_dismissed, data};
    if (HeldKeys* held = held_keys_of(parent)) open->held_over = held->down;
    // The text goes in as it is, never as markup.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), text.type,
                               GTK_BUTTONS_OK, "%s", text.primary ? text.primary : "");
    if (text.secondary) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.secondary);
    fit_texts(dialog, parent, text);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // Screen readers announce the dialog by its accessible name: the title, rather
    // than GTK's name for the message type ("Information", "Error").
    if (AtkObject* accessible = gtk_widget_get_accessible(dialog)) atk_object_set_name(accessible, title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(on_dialog_key), open);
    g_signal_connect(dialog, "key-release-event", G_CALLBACK(on_dialog_key), open);
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), nullptr);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroyed), open);
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK))
        gtk_widget_grab_focus(ok);
    gtk_window_present(GTK_WINDOW(dialog));
    return dialog;
}

void guard_stray_key_releases(GtkWindow* window) { held_keys_of(window); }

void install_script_dialogs(GtkWindow* window, WebKitWebView* view, spine::Spine& spine) {
    held_keys_of(window);  // from now on, so that the first dialog knows what is held
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &spine);
}

}  // namespace cdm::gtk
