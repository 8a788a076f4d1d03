#include "platform/windows/main_window.hpp"

#include <dwmapi.h>
#include <shellscalingapi.h>

#include <cmath>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <utility>

#include "os/windows/win32.hpp"
#include "platform/windows/system_library.hpp"
#include "platform/windows/window_icon.hpp"
#include "platform/windows/window_settings.hpp"
#include "shell/colour_scheme.hpp"
#include "shell/window_placement.hpp"

namespace cdm::win {

using os::win32::describe_with_code;
using os::win32::narrow;
using os::win32::widen;
namespace {

// The effective DPI of a monitor: GetDpiForMonitor (Windows 8.1 on), else the
// screen's, which is the one DPI a system without it knows.
UINT monitor_dpi(HMONITOR monitor) {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
    static const auto get_dpi = shcore_library().find<GetDpiForMonitorFn>("GetDpiForMonitor");
    UINT dpi_x = 0, dpi_y = 0;
    if (get_dpi && SUCCEEDED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x != 0) return dpi_x;
    WindowDc screen(nullptr);
    const int logical = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
    return logical > 0 ? static_cast<UINT>(logical) : USER_DEFAULT_SCREEN_DPI;
}

// The frame around an empty client area of a window of `style` without menu at `dpi`:
// AdjustWindowRectExForDpi (Windows 10 1607 on), else AdjustWindowRectEx, whose
// metrics are the system DPI's, the only one such a system scales frames for.
RECT frame_at_dpi(DWORD style, DWORD ex_style, UINT dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust_for_dpi = user32_library().find<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, 0, 0};
    if (adjust_for_dpi && adjust_for_dpi(&frame, style, FALSE, ex_style, dpi)) return frame;
    frame = RECT{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    return frame;
}

// Per-monitor (v1) awareness scales the frame with the monitor only when the window
// asks, as it is made (Windows 10 1607 on); per-monitor v2 always does.
void scale_frame_with_monitor(HWND hwnd) {
    using EnableFn = BOOL(WINAPI*)(HWND);
    static const auto enable = user32_library().find<EnableFn>("EnableNonClientDpiScaling");
    if (enable) enable(hwnd);
}

// The app mode the user chose (Settings, Personalisation, Colours): the DWORD
// AppsUseLightTheme under HKCU's Personalize key, if it is there.
std::optional<std::uint32_t> apps_use_light_theme() {
    DWORD light = 1;
    DWORD size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return light;
}

// DWMWA_USE_IMMERSIVE_DARK_MODE from Windows 10 20H1 on; builds 1809 to 1909 knew the
// same attribute under 19. Older systems have neither, and draw a light title bar.
constexpr DWORD dark_mode_attribute = 20;
constexpr DWORD dark_mode_attribute_before_20h1 = 19;

}  // namespace

void follow_app_mode(HWND hwnd, std::optional<shell::Theme> setting) {
    const shell::Theme theme = shell::window_theme(setting, shell::colour_scheme_from_windows(apps_use_light_theme()));
    const BOOL dark = theme == shell::Theme::dark ? TRUE : FALSE;
    // A system that knows neither attribute keeps its title bar: nothing to do then.
    if (FAILED(DwmSetWindowAttribute(hwnd, dark_mode_attribute, &dark, sizeof dark)))
        DwmSetWindowAttribute(hwnd, dark_mode_attribute_before_20h1, &dark, sizeof dark);
}

Placement centred_placement(int logical_width, int logical_height, DWORD style, DWORD ex_style) {
    Placement p;
    const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const UINT dpi = monitor_dpi(monitor);
    p.scale = static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;

    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(monitor, &info)) work = info.rcWork;

    // The frame of the window (a standard overlapped one for the application's) without
    // menu, for an empty client area.
    const RECT frame_rect = frame_at_dpi(style, ex_style, dpi);
    const shell::FrameExtents frame{-frame_rect.left, frame_rect.right, -frame_rect.top, frame_rect.bottom};

    const shell::Size inner = shell::physical_inner_size(p.scale, logical_width, logical_height);
    const shell::Position logical =
        shell::centre_window(shell::Rect{work.left, work.top, work.right - work.left, work.bottom - work.top}, p.scale,
                             logical_width, logical_height, frame);
    p.x = static_cast<int>(std::lround(logical.x * p.scale));
    p.y = static_cast<int>(std::lround(logical.y * p.scale));
    p.client_width = inner.width;
    p.client_height = inner.height;
    p.outer_width = inner.width + frame.left + frame.right;
    p.outer_height = inner.height + frame.top + frame.bottom;
    return p;
}

std::expected<std::unique_ptr<MainWindow>, std::string> MainWindow::create(const config::WindowSettings& settings,
                                                                           const std::optional<base::RgbaImage>& icon) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    if (!GetClassInfoExW(instance, class_name, &cls)) {
        cls = WNDCLASSEXW{};
        cls.cbSize = sizeof cls;
        cls.style = CS_HREDRAW | CS_VREDRAW;
        cls.lpfnWndProc = window_proc;
        cls.hInstance = instance;
        cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The page's colour where the web view has not painted yet. The class keeps the
        // brush for as long as the process runs.
        if (const auto& colour = settings.background_colour)
            cls.hbrBackground = CreateSolidBrush(RGB((*colour)[0], (*colour)[1], (*colour)[2]));
        if (!cls.hbrBackground) cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        cls.lpszClassName = class_name;
        if (!RegisterClassExW(&cls))
            return std::unexpected("cannot register the window class: " + describe_with_code(GetLastError()));
    }

    std::unique_ptr<MainWindow> self(new MainWindow());
    self->plan_ = spine::plan_window(settings);
    const WindowStyles styles = window_styles(self->plan_);
    const Placement place = plan_placement(self->plan_, styles);
    self->scale_ = place.scale;
    const std::wstring title = widen(self->plan_.title);
    HWND hwnd = CreateWindowExW(styles.ex_style, class_name, title.c_str(), styles.style, place.x, place.y,
                                place.outer_width, place.outer_height, nullptr, nullptr, instance, self.get());
    if (!hwnd) return std::unexpected("cannot create the window: " + describe_with_code(GetLastError()));
    self->window_.reset(hwnd);
    self->theme_ = self->plan_.theme;
    apply_window_plan(hwnd, self->plan_);
    follow_app_mode(hwnd, self->theme_);

    if (icon) {
        self->icon_ = icon_from_rgba(*icon);
        if (self->icon_) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(self->icon_.get()));
    }
    // The title bar's icon from the group's small image, not the large one shrunk.
    self->small_icon_ = small_program_icon();
    if (HICON small = self->small_icon_ ? self->small_icon_.get() : self->icon_.get())
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    show_window(hwnd, self->plan_);
    return self;
}

MainWindow::~MainWindow() {
    if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

void MainWindow::focus_after_dialog() {
    if (!window_) return;
    SetFocus(window_.get());
    for (int waited = 0; waited < 1000; waited += 10) {
        const bool held =
            (GetAsyncKeyState(VK_RETURN) | GetAsyncKeyState(VK_ESCAPE) | GetAsyncKeyState(VK_SPACE)) & 0x8000;
        if (!held) break;
        Sleep(10);
    }
    if (on_focus) on_focus();
}

RECT MainWindow::client_rect() const {
    RECT r{};
    GetClientRect(window_.get(), &r);
    return r;
}

LRESULT CALLBACK MainWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        scale_frame_with_monitor(hwnd);
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
        case WM_DPICHANGED:
            // Another scale (the window went to another monitor, or the user changed it):
            // the window takes the rectangle the system suggests, which keeps its size in
            // logical pixels; the resulting WM_SIZE fits the web view to the new client
            // area, and so does the call after it, when the client's size stayed.
            if (const auto* suggested = reinterpret_cast<const RECT*>(lparam)) {
                SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                             suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            }
            if (self && self->on_resize) self->on_resize();
            return 0;
        case WM_SETTINGCHANGE:
            // The user switched between the light and dark app modes.
            if (lparam && std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0) {
                if (self) follow_app_mode(hwnd, self->theme_);
                return 0;
            }
            return DefWindowProcW(hwnd, message, wparam, lparam);
        case WM_GETMINMAXINFO:
            if (self) limit_size(hwnd, self->plan_, self->scale_, reinterpret_cast<MINMAXINFO*>(lparam));
            return 0;
        case WM_SIZE:
            if (self && self->on_resize) self->on_resize();
            return 0;
        case WM_MOVE:
            if (self && self->on_move) self->on_move();
            return 0;
        case WM_SETFOCUS:
            if (self && self->on_focus) self->on_focus();
            return 0;
        case WM_CLOSE:
            // Closing the last window ends the loop with status 0 at once; nothing vetoes
            // it. The process ends right after, which takes the window with it, so it is
            // not destroyed first (hiding and destroying a window waits for the window
            // system: two seconds under wine without a window manager).
            PostQuitMessage(0);
            return 0;
        case WM_DESTROY:
            // Gone some other way: the same.
            if (self) (void)self->window_.release();
            PostQuitMessage(0);
            return 0;
        default: return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

}  // namespace cdm::win
