// The window's plan (spine/window_plan.hpp) carried out with Win32, DWM and WebView2:
// window styles, the system menu, display affinity and the frame's shadow for the
// window; the runtime's switches and the web view's settings for its view.
#pragma once

#include <windows.h>

#include <string>

#include "platform/windows/main_window.hpp"
#include "platform/windows/webview2.hpp"
#include "spine/window_plan.hpp"

namespace cdm::win {

struct WindowStyles {
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD ex_style = 0;
};

// The styles a window of the plan is created with.
WindowStyles window_styles(const spine::WindowPlan& plan);

// Where the window goes and how large it is, in physical pixels: centred on the
// primary monitor's work area, at the plan's position, or where the system puts it
// (x and y CW_USEDEFAULT); a fullscreen window covers the primary monitor.
Placement plan_placement(const spine::WindowPlan& plan, const WindowStyles& styles);

// What the created window says before it is shown: its label (the window property
// "cdm.label", a global atom), its close command, its protection from capture and the
// shadow of an undecorated frame.
void apply_window_plan(HWND hwnd, const spine::WindowPlan& plan);

// Shows the window as the plan says: hidden, normal, maximized or fullscreen; taking
// the focus or not; at the bottom of the stack when asked.
void show_window(HWND hwnd, const spine::WindowPlan& plan);

// WM_GETMINMAXINFO: the plan's inner size limits, at `scale`, with the window's frame.
void limit_size(HWND hwnd, const spine::WindowPlan& plan, double scale, MINMAXINFO* info);

// The runtime's command line: the configured switches (or the host's defaults), the
// proxy, and the switches that stop throttling when the plan turns it off.
std::wstring browser_arguments(const spine::WindowPlan& plan);

// The web view's settings the plan decides: user agent, the page's scripts, zoom keys,
// developer tools.
void apply_view_plan(ICoreWebView2Settings* settings, const spine::WindowPlan& plan);

}  // namespace cdm::win
