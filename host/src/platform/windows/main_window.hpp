// The "main" window: a standard overlapped window of the configured client size,
// centred on the primary monitor's work area, with the default window icon.
#pragma once

#include <windows.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/app_context.hpp"
#include "platform/windows/handles.hpp"
#include "spine/window_plan.hpp"

namespace cdm::win {

// Where a centred window goes, in physical pixels.
struct Placement {
    int x = 0, y = 0;  // outer top-left
    int outer_width = 0, outer_height = 0;
    int client_width = 0, client_height = 0;
    double scale = 1.0;  // of the primary monitor
};

// The primary monitor (the one holding 0,0), its scale factor and work area, and the
// frame of a window of these styles (by default a standard overlapped one) at its DPI.
Placement centred_placement(int logical_width, int logical_height, DWORD style = WS_OVERLAPPEDWINDOW,
                            DWORD ex_style = 0);

// Draws the window's title bar dark or light: as the window's theme setting says, or,
// with none, as the app mode is now. Done when the window is made and again when the
// app mode changes (WM_SETTINGCHANGE, "ImmersiveColorSet").
void follow_app_mode(HWND hwnd, std::optional<shell::Theme> setting);

class MainWindow {
public:
    // Registers the window class (once, its background the first window's colour, or
    // the system's window colour) and creates the window as the settings' plan says.
    static std::expected<std::unique_ptr<MainWindow>, std::string> create(const config::WindowSettings& settings,
                                                                          const std::optional<base::RgbaImage>& icon);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND hwnd() const { return window_.get(); }
    RECT client_rect() const;

    // After a dialog of the window closed: the keyboard focus back in the window, and
    // in its web view (on_focus) only once the key that closed the dialog (Enter,
    // Escape, Space) is up, or after a second at most. Its release would otherwise
    // reach the page, which would take it for a key of its own (a search run again).
    void focus_after_dialog();

    // UI thread: called on WM_SIZE (and after WM_DPICHANGED), WM_MOVE and WM_SETFOCUS.
    std::function<void()> on_resize;
    std::function<void()> on_move;
    std::function<void()> on_focus;

    static constexpr const wchar_t* class_name = L"BrelvanthCdmStudioWindow";

private:
    MainWindow() = default;
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    UniqueWindow window_;
    UniqueIcon icon_;
    UniqueIcon small_icon_;
    std::optional<shell::Theme> theme_;  // unset: follow the app mode
    spine::WindowPlan plan_;
    double scale_ = 1.0;  // of the monitor it was made on
};

}  // namespace cdm::win
