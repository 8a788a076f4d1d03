#include "platform/linux/drop_guard.hpp"

#include <gtk/gtk.h>

#include <string>

#include "platform/linux/glib_ptr.hpp"

namespace cdm::gtk {
namespace {

// A drag that another program (a file manager, a browser, an editor) started. Drags
// the page starts itself (selected text moved into a field) have the view as source.
bool from_elsewhere(GtkWidget* view, GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) != view;
}

// Connected before the web view's own handlers, so that refusing stops the signal
// before the view sees the drag at all.
gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!from_elsewhere(view, context)) return FALSE;
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);  // no drop here
    g_signal_stop_emission_by_name(view, "drag-motion");
    return TRUE;
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!from_elsewhere(view, context)) return FALSE;
    gtk_drag_finish(context, FALSE, FALSE, time);
    g_signal_stop_emission_by_name(view, "drag-drop");
    return TRUE;
}

void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
    if (from_elsewhere(view, context)) g_signal_stop_emission_by_name(view, "drag-leave");
}

void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData*, guint,
                           guint time, gpointer) {
    if (!from_elsewhere(view, context)) return;
    gtk_drag_finish(context, FALSE, FALSE, time);
    g_signal_stop_emission_by_name(view, "drag-data-received");
}

// "scheme://host[:port]" of an absolute URI; empty when it has none.
std::string origin_of(const char* uri) {
    if (!uri) return {};
    OwnedError error;
    GError* raw = nullptr;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, &raw);
    error.reset(raw);
    if (!parsed) return {};
    std::string origin;
    if (const char* host = g_uri_get_host(parsed)) {
        origin.append(g_uri_get_scheme(parsed)).append("://").append(host);
        if (g_uri_get_port(parsed) > 0) origin.append(":").append(std::to_string(g_uri_get_port(parsed)));
    }
    g_uri_unref(parsed);
    return origin;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const auto& app_origin = *static_cast<const std::string*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // The app has one window; nothing opens another (a middle or modified click on a
        // link, target="_blank", window.open).
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (origin_of(webkit_uri_request_get_uri(request)) == app_origin) return FALSE;
    const auto kind = webkit_navigation_action_get_navigation_type(action);
    // A history step comes from the user (keys, mouse side buttons, the context menu):
    // it never leaves the app's origin. A link followed with the middle button or a
    // modifier would replace the page too; a plain click is the page's own navigation.
    const bool user_history_step = kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
    const bool other_click = kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                             (webkit_navigation_action_get_mouse_button(action) > 1 ||
                              (webkit_navigation_action_get_modifiers(action) &
                               (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) != 0);
    if (!user_history_step && !other_click) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

void install_drop_guard(WebKitWebView* view, const std::string& app_origin) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), new std::string(app_origin),
                          [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
                          GConnectFlags(0));
}

}  // namespace cdm::gtk
