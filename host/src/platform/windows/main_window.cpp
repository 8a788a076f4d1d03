#include "platform/windows/main_window.hpp"

#include <shellscalingapi.h>

#include <cmath>
#include <utility>

#include "config/window_placement.hpp"
#include "platform/windows/wide.hpp"
#include "platform/windows/window_icon.hpp"

namespace cdm::win {

Placement centred_placement(int logical_width, int logical_height) {
    Placement p;
    const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0)
        dpi_x = USER_DEFAULT_SCREEN_DPI;
    p.scale = static_cast<double>(dpi_x) / USER_DEFAULT_SCREEN_DPI;

    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(monitor, &info)) work = info.rcWork;

    // The frame of a standard overlapped window without menu, for an empty client area.
    RECT frame_rect{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame_rect, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi_x);
    const config::FrameExtents frame{-frame_rect.left, frame_rect.right, -frame_rect.top, frame_rect.bottom};

    const config::Size inner = config::physical_inner_size(p.scale, logical_width, logical_height);
    const config::Position logical = config::centre_window(
        config::Rect{work.left, work.top, work.right - work.left, work.bottom - work.top}, p.scale, logical_width,
        logical_height, frame);
    p.x = static_cast<int>(std::lround(logical.x * p.scale));
    p.y = static_cast<int>(std::lround(logical.y * p.scale));
    p.client_width = inner.width;
    p.client_height = inner.height;
    p.outer_width = inner.width + frame.left + frame.right;
    p.outer_height = inner.height + frame.top + frame.bottom;
    return p;
}

std::expected<std::unique_ptr<MainWindow>, std::string> MainWindow::create(
    const config::WindowSettings& settings, const std::optional<config::RgbaImage>& icon) {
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
        cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        cls.lpszClassName = class_name;
        if (!RegisterClassExW(&cls)) return std::unexpected("cannot register the window class: " + describe_error(GetLastError()));
    }

    std::unique_ptr<MainWindow> self(new MainWindow());
    const Placement place = centred_placement(settings.width, settings.height);
    const std::wstring title = widen(settings.title);
    HWND hwnd = CreateWindowExW(0, class_name, title.c_str(), WS_OVERLAPPEDWINDOW, place.x, place.y, place.outer_width,
                                place.outer_height, nullptr, nullptr, instance, self.get());
    if (!hwnd) return std::unexpected("cannot create the window: " + describe_error(GetLastError()));
    self->window_.reset(hwnd);

    if (icon) {
        self->icon_ = icon_from_rgba(*icon);
        if (self->icon_) {
            SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(self->icon_.get()));
            SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->icon_.get()));
        }
    }
    if (settings.visible) {
        ShowWindow(hwnd, SW_SHOWNORMAL);
        UpdateWindow(hwnd);
        if (settings.focused) SetForegroundWindow(hwnd);
    }
    return self;
}

MainWindow::~MainWindow() {
    if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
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
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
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
    default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

}  // namespace cdm::win
