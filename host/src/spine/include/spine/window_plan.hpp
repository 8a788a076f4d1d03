// What a window and its web view are made with, decided once for every platform from
// the window's settings: the platform shells only carry it out, each with its own
// primitives (platform/*/window_settings.cpp).
//
// The plan settles what the settings leave open or could say twice: a fullscreen
// window is not also maximized, a window kept above others is not also kept below
// them, a window that cannot take the focus or is not shown does not take it at
// creation, a size limit never crosses the other, and a window that cannot be resized
// neither maximizes nor goes fullscreen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "config/app_context.hpp"
#include "shell/colour_scheme.hpp"
#include "shell/window_placement.hpp"

namespace cdm::spine {

struct WindowPlan {
    enum class Placement { system, centred, at };  // at: `position`
    enum class State { normal, maximized, fullscreen };
    enum class Stacking { normal, above, below };

    std::string label;
    std::string title;
    shell::Size inner;  // logical pixels
    Placement placement = Placement::system;
    shell::Position position;                         // logical pixels; for Placement::at
    std::optional<shell::Size> min_inner, max_inner;  // logical pixels; a missing side is 0 (min) or unlimited (max)
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    State state = State::normal;
    bool visible = true;
    bool focus_at_start = true;
    bool focusable = true;
    bool decorations = true;
    bool shadow = true;  // drawn around an undecorated window
    Stacking stacking = Stacking::normal;
    bool in_taskbar = true;
    bool content_protected = false;
    std::optional<shell::Theme> theme;
    std::optional<std::array<std::uint8_t, 4>> background_colour;

    // The web view.
    bool zoom_keys = false;
    bool private_browsing = false;
    std::optional<std::string> data_folder;  // unset: the shell's per-user folder
    std::optional<std::string> user_agent;
    std::optional<std::string> proxy_url;
    std::optional<std::string> runtime_switches;  // unset: the shell's defaults
    bool page_scripts = true;
    bool devtools = false;
    bool background_throttling = true;
};

// The largest length a size limit can state: no limit.
inline constexpr int unlimited_length = 1 << 15;

WindowPlan plan_window(const config::WindowSettings& settings);

}  // namespace cdm::spine
