#include "platform/linux/main_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/app_identity.hpp"
#include "platform/linux/context_menu.hpp"
#include "platform/linux/desktop_window.hpp"
#include "platform/linux/engine_settings.hpp"
#include "platform/linux/folder_chooser.hpp"
#include "platform/linux/glib_ptr.hpp"
#include "platform/linux/message_transport.hpp"
#include "platform/linux/page_guard.hpp"
#include "platform/linux/scheme_handlers.hpp"
#include "platform/linux/script_dialogs.hpp"
#include "platform/linux/view_primitives.hpp"
#include "platform/linux/web_process_watch.hpp"
#include "platform/linux/window_settings.hpp"
#include "shell/window_placement.hpp"
#include "spine/spine.hpp"

namespace cdm::gtk {

// What the window keeps for the rest of the process.
struct MainWindow {
    GtkWidget* window = nullptr;    // owned by GTK's list of toplevels
    WebKitWebView* view = nullptr;  // owned by the window
    ObjectRef<WebKitWebContext> context;
    std::shared_ptr<startup::HostCore> core;
    std::unique_ptr<spine::Spine> spine;
    std::unique_ptr<GtkPrimitives> primitives;
};

namespace {

using OwnedUserScript = Owned<WebKitUserScript, webkit_user_script_unref>;
using OwnedBytes = Owned<GBytes, g_bytes_unref>;
using OwnedApplicationInfo = Owned<WebKitApplicationInfo, webkit_application_info_unref>;

// The frame a decorated window adds, in physical pixels, when the platform tells it
// (a realised window the window manager has framed); zero otherwise.
shell::FrameExtents frame_extents(GtkWidget* window, int scale) {
    shell::FrameExtents extents;
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (!gdk_window) return extents;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    int x = 0, y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    const int width = gdk_window_get_width(gdk_window);
    const int height = gdk_window_get_height(gdk_window);
    extents.left = std::max(0, x - frame.x) * scale;
    extents.top = std::max(0, y - frame.y) * scale;
    extents.right = std::max(0, frame.x + frame.width - (x + width)) * scale;
    extents.bottom = std::max(0, frame.y + frame.height - (y + height)) * scale;
    return extents;
}

// Centres the window on the primary monitor's work area.
void centre(GtkWidget* window, const spine::WindowPlan& plan) {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor_at_point(display, 0, 0);
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    const shell::Rect physical{area.x * scale, area.y * scale, area.width * scale, area.height * scale};
    const auto position =
        shell::centre_window(physical, scale, plan.inner.width, plan.inner.height, frame_extents(window, scale));
    gtk_window_move(GTK_WINDOW(window), position.x, position.y);
}

void set_icon(GtkWidget* window, const std::optional<base::RgbaImage>& icon) {
    if (!icon || icon->width <= 0 || icon->height <= 0 ||
        icon->rgba.size() != static_cast<std::size_t>(icon->width) * icon->height * 4)
        return;
    OwnedBytes bytes(g_bytes_new(icon->rgba.data(), icon->rgba.size()));
    auto pixbuf = ObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                                        icon->width, icon->height, icon->width * 4));
    if (pixbuf) gtk_window_set_icon(GTK_WINDOW(window), pixbuf.get());
}

// Clears a string that held the call key before it is released.
void wipe(std::string& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

// Automation: the session's browsing context is the app's own web view.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<MainWindow*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* main = static_cast<MainWindow*>(data);
    OwnedApplicationInfo info(webkit_application_info_new());
    const auto& package = main->core->context.package;
    webkit_application_info_set_name(info.get(), package.name.c_str());
    webkit_application_info_set_version(info.get(), static_cast<guint64>(package.version.major),
                                        static_cast<guint64>(package.version.minor),
                                        static_cast<guint64>(package.version.patch));
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), main);
}

void on_view_close(WebKitWebView*, gpointer data) {
    auto* main = static_cast<MainWindow*>(data);
    if (main->window) gtk_widget_destroy(main->window);
}

void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* main = static_cast<MainWindow*>(data);
    main->window = nullptr;
    main->view = nullptr;
    if (main->primitives) main->primitives->forget_window();
    gtk_main_quit();  // the last window is gone: the loop ends, and with it the process
}

}  // namespace

void MainWindowDeleter::operator()(MainWindow* main) const {
    if (main && main->window) {
        // The window's signals point at this record: cut them before it goes.
        g_signal_handlers_disconnect_by_data(main->window, main);
        gtk_widget_destroy(main->window);
    }
    delete main;
}

std::expected<MainWindowPtr, std::string> create_window(const config::WindowSettings& settings,
                                                        const std::shared_ptr<startup::HostCore>& core,
                                                        const WindowOptions& options, transport::UiDispatcher& ui) {
    MainWindowPtr owned(new MainWindow);
    MainWindow& main = *owned;
    main.core = core;
    main.spine = std::make_unique<spine::Spine>(core, ui, settings);
    spine::Spine& spine = *main.spine;
    const spine::WindowPlan& plan = spine.plan();

    // The web context: the plan's profile (by default a persistent one in the
    // identifier's folder), the host's schemes.
    // The automation build keeps WebKit's defaults: WebKit's automation (WebKitGTK 2.50)
    // never delivers a screenshot of a view painted without acceleration or without the
    // DMA-BUF renderer.
    if (!options.allow_automation) prepare_engine_environment();
    auto data_manager = make_data_manager(plan, core->context.config.identifier);
    main.context =
        data_manager
            ? ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()))
            : ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new());
    if (!main.context) return std::unexpected("could not create the web context");
    apply_proxy(webkit_web_context_get_website_data_manager(main.context.get()), plan);
    // Bridge calls: over the web process's messages through the application's own
    // extension, when it passes the checks and gives the document its function; over
    // requests of the transport scheme otherwise (the bridge script falls back at once),
    // or when asked for.
    BridgeExtension* extension = nullptr;
    if (bridge_transport_from_environment() == BridgeTransport::messages) {
        if (auto folder = web_extension_folder())
            extension = load_bridge_extension(main.context.get(), *folder);
        else
            g_printerr("%s; bridge calls use the transport scheme\n", folder.error().c_str());
    }
    register_host_schemes(main.context.get(), spine);
    if (options.allow_automation) {
        webkit_web_context_set_automation_allowed(main.context.get(), TRUE);
        g_signal_connect(main.context.get(), "automation-started", G_CALLBACK(on_automation_started), &main);
    }

    // Scripts for every page and frame, before the page's own.
    auto content = ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (std::string& source : spine.document_scripts(bridge_transport_part())) {
        OwnedUserScript script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        wipe(source);
        webkit_user_content_manager_add_script(content.get(), script.get());
    }

    // Ctrl with + - 0 and Ctrl with the wheel reach the page: WebKitGTK binds
    // neither to zoom (measured on 2.50), which keeps the zoom keys off unless the
    // plan turns them on (install_zoom_keys below).

    // Media may start without a user gesture.
    auto policies = ObjectRef<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

    GtkWidget* view_widget =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", main.context.get(), "user-content-manager",
                                content.get(), "website-policies", policies.get(), "is-controlled-by-automation",
                                options.allow_automation ? TRUE : FALSE, nullptr));
    if (!view_widget) return std::unexpected("could not create the web view");
    main.view = WEBKIT_WEB_VIEW(view_widget);
    guard_bridge_extension(main.view, extension);
    carry_messages(main.view, spine);
    if (!options.allow_automation) apply_engine_settings(webkit_web_view_get_settings(main.view));
    apply_view_plan(webkit_web_view_get_settings(main.view), plan);

    main.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!main.window) return std::unexpected("could not create the window");
    GtkWindow* window = GTK_WINDOW(main.window);
    // Desktop behaviour: the folder field's chooser and folder drops (before the page
    // guard, which refuses every other drop and keeps navigation on the page), context
    // menus, alerts, a dead web process.
    main.primitives = std::make_unique<GtkPrimitives>(window, main.view, options.end_program);
    spine.attach(main.primitives.get());
    guard_stray_key_releases(window);
    FolderField* folder_field = install_folder_field(window, main.view, spine);
    install_page_guard(main.view, spine);
    install_context_menu(main.view, folder_field);
    if (options.native_dialogs) install_script_dialogs(window, main.view, spine);
    install_web_process_watch(main.view, spine);
    install_zoom_keys(window, main.view, spine);
    apply_window_plan(window, plan);
    if (!set_window_icons(window)) set_icon(main.window, core->context.default_window_icon);
    if (const auto colour = spine.background_colour()) set_page_background(window, main.view, *colour);
    gtk_container_add(GTK_CONTAINER(window), view_widget);

    g_signal_connect(main.window, "destroy", G_CALLBACK(on_window_destroyed), &main);
    if (options.allow_automation) g_signal_connect(main.view, "close", G_CALLBACK(on_view_close), &main);

    gtk_widget_realize(main.window);
    apply_realised_window_plan(window, plan);
    if (plan.placement == spine::WindowPlan::Placement::centred) centre(main.window, plan);
    show_window(window, view_widget, plan);

    spine.open_page();
    return owned;
}

}  // namespace cdm::gtk
