// The window's plan (spine/window_plan.hpp) carried out with GTK, GDK and WebKitGTK.
// On X11 each setting ends up in the window's properties and hints, where the window
// manager reads it; WebKit's own settings take the web view's part.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/linux/glib_ptr.hpp"
#include "spine/spine.hpp"
#include "spine/window_plan.hpp"

namespace cdm::gtk {

// The web view's profile: nothing kept for a private window; otherwise the plan's data
// folder, or <user data folder>/<identifier> with caches under the user cache folder.
// Nothing (the engine's default) when there is neither a folder nor an identifier.
ObjectRef<WebKitWebsiteDataManager> make_data_manager(const spine::WindowPlan& plan, const std::string& identifier);

// The plan's proxy for everything the view loads.
void apply_proxy(WebKitWebsiteDataManager* manager, const spine::WindowPlan& plan);

// User agent, the page's own scripts, the developer tools.
void apply_view_plan(WebKitSettings* settings, const spine::WindowPlan& plan);

// Everything the window says before it is first shown: its name, title, size and
// limits, frame, buttons, state, stacking, taskbar and focus. Leaves it unrealised.
void apply_window_plan(GtkWindow* window, const spine::WindowPlan& plan);

// What only a realised window can say (which of its functions the window manager
// offers); call once it is realised and before it is shown.
void apply_realised_window_plan(GtkWindow* window, const spine::WindowPlan& plan);

// Shows the window as the plan says (or leaves it hidden), focusing the view when the
// window takes the focus at start.
void show_window(GtkWindow* window, GtkWidget* view, const spine::WindowPlan& plan);

// Ctrl with + - 0 zooms the view when the window's zoom keys are on.
void install_zoom_keys(GtkWindow* window, WebKitWebView* view, const spine::Spine& spine);

}  // namespace cdm::gtk
