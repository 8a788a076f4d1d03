/*
 * Turns a window plan into GTK, GDK and WebKitGTK calls, and stops the build when an application
 * window asks for what they cannot do. The data manager is made first, because the proxy is set on
 * it. The window then goes through three steps in order: the plan's settings while it is
 * unrealised, the window functions once a GdkWindow exists, and showing. Zoom keys are a signal
 * handler on the window that asks the spine for each new zoom level.
 */
#include "platform/linux/window_settings.hpp"

#include <gdk/gdk.h>

#include "platform/linux/folder_chooser.hpp"

namespace cdm::gtk {
namespace {

// Settings a GTK window cannot honour: the application's windows keep their defaults.
// X11 has no protection of a window's content from capture.
static_assert(config::every_app_window([](const config::WindowSettings& w) { return !w.content_protected; }),
              "content_protected: X11 cannot keep a window out of screen captures; leave it false on Linux");
// The shadow of a window is its window manager's (or the compositor's) on X11.
static_assert(config::every_app_window([](const config::WindowSettings& w) { return w.shadow; }),
              "shadow: the window manager draws (or omits) a window's shadow on Linux; leave it true");
// WebKitGTK starts its processes with no command line of the host's.
static_assert(config::every_app_window([](const config::WindowSettings& w) {
                  // Any set value fails the build, even an empty one.
                  return !w.additional_runtime_switches.has_value();
              }),
              "additional_runtime_switches: WebKitGTK takes no runtime switches; leave it unset on Linux");
// WebKitGTK throttles a hidden page as it sees fit, with no setting to change it.
static_assert(config::every_app_window([](const config::WindowSettings& w) {
                  return !w.background_throttling.has_value();
              }),
              "background_throttling: WebKitGTK has no setting for it; leave it unset on Linux");

// The window manager functions the plan takes away (none: all of them).
GdkWMFunction functions(const spine::WindowPlan& plan) {
    // A window that only may not be resized gives taken = 2 and the result 3 (GDK_FUNC_ALL is 1),
    // read as everything but resizing.
    int taken = 0;
    if (!plan.resizable) taken |= GDK_FUNC_RESIZE;
    if (!plan.maximizable) taken |= GDK_FUNC_MAXIMIZE;
    if (!plan.minimizable) taken |= GDK_FUNC_MINIMIZE;
    if (!plan.closable) taken |= GDK_FUNC_CLOSE;
    // GDK_FUNC_ALL with others set means "all but these".
    return static_cast<GdkWMFunction>(taken ? (GDK_FUNC_ALL | taken) : GDK_FUNC_ALL);
}

// Lives on the heap because the handler runs long after install_zoom_keys returns. Both pointers
// are borrowed: the view and the spine must last as long as the handler can run.
struct ZoomKeys {
    WebKitWebView* view;  // the window's child
    const spine::Spine* spine;
};

// GLib calls this when it lets go of the handler's closure, which is the one place the ZoomKeys is
// freed.
void free_zoom_keys(gpointer data, GClosure*) { delete static_cast<ZoomKeys*>(data); }

gboolean on_zoom_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    const auto* zoom = static_cast<const ZoomKeys*>(data);
    // The spine works from the view's current level, so no zoom state is kept here. Without a
    // factor, FALSE lets the key travel on as usual.
    const auto factor = zoom->spine->zoom_after(key_press(event), webkit_web_view_get_zoom_level(zoom->view));
    if (!factor) return FALSE;
    webkit_web_view_set_zoom_level(zoom->view, *factor);
    return TRUE;  // the page does not see it
}

}  // namespace

ObjectRef<WebKitWebsiteDataManager> make_data_manager(const spine::WindowPlan& plan, const std::string& identifier) {
    // Private browsing is tested first, so it wins even when the plan also names a data folder.
    if (plan.private_browsing)
        return ObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
    if (plan.data_folder) {
        OwnedString cache(g_build_filename(plan.data_folder->c_str(), "cache", nullptr));
        return ObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", plan.data_folder->c_str(), "base-cache-directory", cache.get(), nullptr));
    }
    // Joined with an empty identifier, the paths below would be the user's shared data and cache
    // folders themselves.
    if (identifier.empty()) return {};
    OwnedString data(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
    OwnedString cache(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
    return ObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
}

void apply_proxy(WebKitWebsiteDataManager* manager, const spine::WindowPlan& plan) {
    if (!manager || !plan.proxy_url) return;
    // The null list of ignored hosts means no host bypasses the proxy. The manager keeps its own
    // copy of the settings, so they are freed here.
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(plan.proxy_url->c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
}

void apply_view_plan(WebKitSettings* settings, const spine::WindowPlan& plan) {
    if (!settings) return;
    if (plan.user_agent) webkit_settings_set_user_agent(settings, plan.user_agent->c_str());
    // The page's own scripts stop; the host's (the bridge, its own scripts) still run.
    webkit_settings_set_enable_javascript_markup(settings, plan.page_scripts);
    webkit_settings_set_enable_developer_extras(settings, plan.devtools);
}

void apply_window_plan(GtkWindow* window, const spine::WindowPlan& plan) {
    // The role is for the window manager and the widget name for CSS selectors; an unlabelled
    // window keeps GTK's defaults for both.
    if (!plan.label.empty()) {
        gtk_window_set_role(window, plan.label.c_str());
        gtk_widget_set_name(GTK_WIDGET(window), plan.label.c_str());
    }
    gtk_window_set_title(window, plan.title.c_str());
    gtk_window_set_default_size(window, plan.inner.width, plan.inner.height);
    gtk_window_set_resizable(window, plan.resizable);
    if (plan.min_inner || plan.max_inner) {
        // GDK reads only the limits whose hint bit is set. With a minimum of 400 by 300 and no
        // maximum, the maximum stays 0 by 0 but is ignored, since GDK_HINT_MAX_SIZE is missing.
        GdkGeometry limits{};
        int hints = 0;
        if (plan.min_inner) {
            limits.min_width = plan.min_inner->width;
            limits.min_height = plan.min_inner->height;
            hints |= GDK_HINT_MIN_SIZE;
        }
        if (plan.max_inner) {
            limits.max_width = plan.max_inner->width;
            limits.max_height = plan.max_inner->height;
            hints |= GDK_HINT_MAX_SIZE;
        }
        gtk_window_set_geometry_hints(window, nullptr, &limits, static_cast<GdkWindowHints>(hints));
    }
    gtk_window_set_decorated(window, plan.decorations);
    gtk_window_set_deletable(window, plan.closable);
    if (plan.placement == spine::WindowPlan::Placement::at) gtk_window_move(window, plan.position.x, plan.position.y);
    // The window is not on screen yet: GTK remembers either request and applies it when the window
    // is mapped.
    if (plan.state == spine::WindowPlan::State::fullscreen) gtk_window_fullscreen(window);
    if (plan.state == spine::WindowPlan::State::maximized) gtk_window_maximize(window);
    // Stacking holds one value, so at most one of these two calls passes true; any other value
    // clears both.
    gtk_window_set_keep_above(window, plan.stacking == spine::WindowPlan::Stacking::above);
    gtk_window_set_keep_below(window, plan.stacking == spine::WindowPlan::Stacking::below);
    gtk_window_set_skip_taskbar_hint(window, !plan.in_taskbar);
    // This governs whether the window takes the focus at all, the next call only whether it does
    // on appearing.
    gtk_window_set_accept_focus(window, plan.focusable);
    gtk_window_set_focus_on_map(window, plan.focus_at_start);
}

void apply_realised_window_plan(GtkWindow* window, const spine::WindowPlan& plan) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    // An unrealised window has no GdkWindow yet, so calling this too early changes nothing.
    if (!gdk_window) return;
    const GdkWMFunction offered = functions(plan);
    if (offered != GDK_FUNC_ALL) gdk_window_set_functions(gdk_window, offered);
}

void show_window(GtkWindow* window, GtkWidget* view, const spine::WindowPlan& plan) {
    if (!plan.visible) {
        // Showing the child alone maps nothing while its window is hidden; later only the window
        // itself needs showing.
        gtk_widget_show_all(view);  // the window stays hidden, its content is ready
        return;
    }
    gtk_widget_show_all(GTK_WIDGET(window));
    if (!plan.focus_at_start) return;
    // Presenting raises the window and asks for the focus; the grab then sends key presses to the
    // view.
    gtk_window_present(window);
    gtk_widget_grab_focus(view);
}

void install_zoom_keys(GtkWindow* window, WebKitWebView* view, const spine::Spine& spine) {
    if (!spine.plan().zoom_keys) return;
    // Connected handlers run before the window's own key handling, which passes keys to the
    // focused widget; that is why TRUE in on_zoom_key keeps a key from the page.
    g_signal_connect_data(window, "key-press-event", G_CALLBACK(on_zoom_key), new ZoomKeys{view, &spine},
                          free_zoom_keys, GConnectFlags{});
}

}  // namespace cdm::gtk
