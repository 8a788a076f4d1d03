// How the program and its window present themselves on a Linux desktop: program name
// and window class, the window's icons, and the web view's colour before the page
// has painted.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstdint>
#include <string>

namespace cdm::gtk {

// Program name and window class (WM_CLASS, both parts) become the application's
// identifier, the name of its desktop entry; the application name becomes the
// product name. Call before the first window is realised.
void apply_program_identity(const std::string& identifier, const std::string& product_name);

// Gives the window the application's icon at every size the build embeds (16 to
// 256 pixels). Returns false, leaving the window's icon as it was, when none loads.
bool set_window_icons(GtkWindow* window);

// The window and its web view show `rgba` (the page's own background colour) from
// their first frame, so that nothing light shows before the page paints.
void set_page_background(GtkWindow* window, WebKitWebView* view, const std::array<std::uint8_t, 4>& rgba);

}  // namespace cdm::gtk
