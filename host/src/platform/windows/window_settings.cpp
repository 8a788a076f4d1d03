/*
 * Turns a window plan into Win32, DWM and WebView2 calls for the successive stages of a window's
 * life. The styles come first, because the placement is computed from them. apply_window_plan then
 * works on the created handle before show_window makes it visible, and limit_size answers when the
 * system asks for the size limits. For the web view, one function builds the runtime's command
 * line and another sets the view's own settings.
 */
#include "platform/windows/window_settings.hpp"

#include <dwmapi.h>

#include <cmath>

#include "os/windows/win32.hpp"
#include "platform/windows/com.hpp"
#include "platform/windows/webview_host.hpp"

namespace cdm::win {

using os::win32::widen;

// Every window setting has its effect on Windows: none is refused at build time here.

namespace {

// WDA_EXCLUDEFROMCAPTURE (Windows 10 2004 on): the window is left out of captures;
// older systems know only WDA_MONITOR, which shows it black in them.
constexpr DWORD exclude_from_capture = 0x11;

constexpr const wchar_t* label_property = L"cdm.label";

}  // namespace

WindowStyles window_styles(const spine::WindowPlan& plan) {
    WindowStyles s;
    // Without WS_THICKFRAME the user cannot drag the borders; a fullscreen window leaves it out
    // whatever the plan says.
    const DWORD frame = plan.resizable ? WS_THICKFRAME : 0;
    if (plan.state == spine::WindowPlan::State::fullscreen)
        s.style = WS_POPUP | WS_SYSMENU;
    else if (!plan.decorations)
        s.style = WS_POPUP | WS_SYSMENU | frame;
    else
        s.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | frame;  // with both boxes: WS_OVERLAPPEDWINDOW
    if (plan.maximizable) s.style |= WS_MAXIMIZEBOX;
    if (plan.minimizable) s.style |= WS_MINIMIZEBOX;
    if (plan.stacking == spine::WindowPlan::Stacking::above) s.ex_style |= WS_EX_TOPMOST;
    if (!plan.in_taskbar) s.ex_style |= WS_EX_TOOLWINDOW;
    if (!plan.focusable) s.ex_style |= WS_EX_NOACTIVATE;
    return s;
}

Placement plan_placement(const spine::WindowPlan& plan, const WindowStyles& styles) {
    // The centred result supplies the sizes and the scale for every case; the switch replaces only
    // x and y.
    Placement p = centred_placement(plan.inner.width, plan.inner.height, styles.style, styles.ex_style);
    switch (plan.placement) {
        case spine::WindowPlan::Placement::centred: break;
        case spine::WindowPlan::Placement::at:
            // From logical to physical pixels: x = 101 at scale 1.25 is 126.25, rounded to 126.
            p.x = static_cast<int>(std::lround(plan.position.x * p.scale));
            p.y = static_cast<int>(std::lround(plan.position.y * p.scale));
            break;
        case spine::WindowPlan::Placement::system: p.x = p.y = CW_USEDEFAULT; break;
    }
    // Fullscreen overrides whichever placement was chosen above. rcMonitor, unlike rcWork,
    // includes the taskbar's area, and outer equals client because the fullscreen style has no
    // frame. If the monitor query fails, the earlier placement stands.
    if (plan.state == spine::WindowPlan::State::fullscreen) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        if (GetMonitorInfoW(monitor, &info)) {
            p.x = info.rcMonitor.left;
            p.y = info.rcMonitor.top;
            p.outer_width = p.client_width = info.rcMonitor.right - info.rcMonitor.left;
            p.outer_height = p.client_height = info.rcMonitor.bottom - info.rcMonitor.top;
        }
    }
    return p;
}

void apply_window_plan(HWND hwnd, const spine::WindowPlan& plan) {
    if (!plan.label.empty()) {
        // The atom lives as long as the session's atom table: one per label, whatever
        // the number of windows that carry it.
        const ATOM label = GlobalAddAtomW(widen(plan.label).c_str());
        // The property holds the atom's number, not a pointer; a reader gets the text back with
        // GlobalGetAtomNameW.
        if (label) SetPropW(hwnd, label_property, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(label)));
    }
    if (!plan.closable) {
        // The close button and Alt+F4 follow the system menu's Close.
        if (HMENU menu = GetSystemMenu(hwnd, FALSE)) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    }
    if (plan.content_protected && !SetWindowDisplayAffinity(hwnd, exclude_from_capture))
        SetWindowDisplayAffinity(hwnd, WDA_MONITOR);
    if (!plan.decorations && plan.shadow) {
        // DWM draws its shadow around a window whose frame reaches into the client area.
        const MARGINS margins{1, 1, 1, 1};
        DwmExtendFrameIntoClientArea(hwnd, &margins);
    }
}

void show_window(HWND hwnd, const spine::WindowPlan& plan) {
    if (!plan.visible) return;
    int command = plan.focus_at_start ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
    // Win32 has no command that maximizes without activating.
    if (plan.state == spine::WindowPlan::State::maximized) command = SW_SHOWMAXIMIZED;
    ShowWindow(hwnd, command);
    UpdateWindow(hwnd);
    // Done after ShowWindow, which can bring the window to the top; the flags leave position, size
    // and activation alone.
    if (plan.stacking == spine::WindowPlan::Stacking::below)
        SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (plan.focus_at_start) SetForegroundWindow(hwnd);
}

void limit_size(HWND hwnd, const spine::WindowPlan& plan, double scale, MINMAXINFO* info) {
    if (!info || (!plan.min_inner && !plan.max_inner)) return;
    RECT outer{}, client{};
    GetWindowRect(hwnd, &outer);
    GetClientRect(hwnd, &client);
    // A client rectangle starts at 0,0, so right and bottom are its size. With 816 outer and 800
    // client the frame is 16 wide; a minimum of 400 at scale 1.5 then becomes 600 + 16 = 616.
    const int frame_width = (outer.right - outer.left) - client.right;
    const int frame_height = (outer.bottom - outer.top) - client.bottom;
    const auto physical = [scale](int logical) { return static_cast<LONG>(std::lround(logical * scale)); };
    if (plan.min_inner) {
        info->ptMinTrackSize.x = physical(plan.min_inner->width) + frame_width;
        info->ptMinTrackSize.y = physical(plan.min_inner->height) + frame_height;
    }
    if (plan.max_inner) {
        // Each axis is limited on its own; one at unlimited_length or above keeps the value
        // already in the structure.
        if (plan.max_inner->width < spine::unlimited_length)
            info->ptMaxTrackSize.x = info->ptMaxSize.x = physical(plan.max_inner->width) + frame_width;
        if (plan.max_inner->height < spine::unlimited_length)
            info->ptMaxTrackSize.y = info->ptMaxSize.y = physical(plan.max_inner->height) + frame_height;
    }
}

std::wstring browser_arguments(const spine::WindowPlan& plan) {
    // Configured switches replace the defaults instead of adding to them; the proxy and throttling
    // switches are appended in either case.
    std::wstring arguments = widen(plan.runtime_switches.value_or(default_browser_arguments));
    if (plan.proxy_url) arguments += L" --proxy-server=" + widen(*plan.proxy_url);
    if (!plan.background_throttling)
        arguments +=
            L" --disable-background-timer-throttling --disable-renderer-backgrounding"
            L" --disable-backgrounding-occluded-windows";
    return arguments;
}

void apply_view_plan(ICoreWebView2Settings* settings, const spine::WindowPlan& plan) {
    if (!settings) return;
    settings->put_IsZoomControlEnabled(plan.zoom_keys ? TRUE : FALSE);
    settings->put_AreDevToolsEnabled(plan.devtools ? TRUE : FALSE);
    // The document's own scripts; the host's scripts run whatever this says.
    if (!plan.page_scripts) settings->put_IsScriptEnabled(FALSE);
    if (plan.user_agent) {
        // The user agent is set through the Settings2 interface, which older runtimes lack; the
        // query then gives null and the runtime's own agent stays.
        if (auto agent = ComPtr<ICoreWebView2Settings>::share(settings).query<ICoreWebView2Settings2>())
            agent->put_UserAgent(widen(*plan.user_agent).c_str());
    }
}

}  // namespace cdm::win
