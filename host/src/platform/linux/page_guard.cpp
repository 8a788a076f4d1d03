#include "platform/linux/page_guard.hpp"

#include <gtk/gtk.h>

#include "platform/linux/glib_ptr.hpp"
#include "shell/page_guard.hpp"

namespace cdm::gtk {
namespace {

// A drag that may not end in the view: one that another program (a file manager, a
// browser, an editor) started. Drags the page starts itself (selected text moved into
// a field) have the view as source.
bool from_elsewhere(GtkWidget* view, GdkDragContext* context) {
    return spine::Spine::drop(gtk_drag_get_source_widget(context) == view, false) == shell::DropOutcome::refuse;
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

void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData*, guint, guint time,
                           gpointer) {
    if (!from_elsewhere(view, context)) return;
    gtk_drag_finish(context, FALSE, FALSE, time);
    g_signal_stop_emission_by_name(view, "drag-data-received");
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const auto& spine = *static_cast<const spine::Spine*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A middle or modified click on a link, target="_blank", window.open.
        if (spine::Spine::may_open_window()) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    // What started it, as the core's rule tells causes apart: a history step (keys,
    // mouse side buttons, the context menu), a link followed with the middle button or
    // a modifier, or else the page's own doing (a plain click, a script, a reload).
    const auto kind = webkit_navigation_action_get_navigation_type(action);
    auto cause = shell::NavigationCause::page;
    if (kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD)
        cause = shell::NavigationCause::history_step;
    else if (kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
             (webkit_navigation_action_get_mouse_button(action) > 1 ||
              (webkit_navigation_action_get_modifiers(action) &
               (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) != 0))
        cause = shell::NavigationCause::other_click;
    const char* uri = webkit_uri_request_get_uri(request);
    if (spine.may_navigate(uri ? uri : "", cause)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

void install_page_guard(WebKitWebView* view, const spine::Spine& spine) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), const_cast<spine::Spine*>(&spine));
}

}  // namespace cdm::gtk
