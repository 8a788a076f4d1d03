/*
 * Translates the window's settings into a WindowPlan, field by field, settling contradictions on
 * the way. Order matters in places: the minimum size is fixed before the maximum, which is held
 * against it, and maximizable before the state that depends on it. The function has no side
 * effects, and the strings in the plan are its own copies.
 */
#include "spine/window_plan.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace cdm::spine {
namespace {

// Copies the viewed text so that the plan does not depend on the settings' storage; an unset value
// stays unset, distinct from an empty string.
std::optional<std::string> text(std::optional<std::string_view> view) {
    if (!view) return std::nullopt;
    return std::string(*view);
}

}  // namespace

WindowPlan plan_window(const config::WindowSettings& s) {
    WindowPlan p;
    p.label = std::string(s.label);
    p.title = std::string(s.title);
    // A zero or negative length becomes 1, so the window has an area.
    p.inner = {std::max(1, s.width), std::max(1, s.height)};
    if (s.centred)
        p.placement = WindowPlan::Placement::centred;
    else if (s.position) {
        p.placement = WindowPlan::Placement::at;
        p.position = *s.position;
    }

    // One given side is enough to set a limit; the other is then 0, which restricts nothing.
    if (s.min_width || s.min_height)
        p.min_inner = shell::Size{std::clamp(s.min_width.value_or(0), 0, unlimited_length),
                                  std::clamp(s.min_height.value_or(0), 0, unlimited_length)};
    if (s.max_width || s.max_height) {
        // A maximum below the minimum is raised to it: minimum width 800 with maximum 600 gives
        // 800. The minimum was already capped at unlimited_length, so the lower bound passed to
        // std::clamp cannot exceed the upper one, as it requires.
        const shell::Size floor = p.min_inner.value_or(shell::Size{1, 1});
        p.max_inner = shell::Size{
            std::clamp(s.max_width.value_or(unlimited_length), std::max(1, floor.width), unlimited_length),
            std::clamp(s.max_height.value_or(unlimited_length), std::max(1, floor.height), unlimited_length)};
    }

    p.resizable = s.resizable;
    p.maximizable = s.maximizable && s.resizable;
    p.minimizable = s.minimizable;
    p.closable = s.closable;
    if (s.fullscreen)
        p.state = WindowPlan::State::fullscreen;
    else if (s.maximized && p.maximizable)
        p.state = WindowPlan::State::maximized;
    p.visible = s.visible;
    p.focusable = s.focusable;
    p.focus_at_start = s.focused && s.focusable && s.visible;
    p.decorations = s.decorations;
    p.shadow = s.shadow;
    if (s.always_on_top)
        p.stacking = WindowPlan::Stacking::above;
    else if (s.always_on_bottom)
        p.stacking = WindowPlan::Stacking::below;
    p.in_taskbar = !s.skip_taskbar;
    p.content_protected = s.content_protected;
    p.theme = s.theme;
    p.background_colour = s.background_colour;

    p.zoom_keys = s.zoom_keys;
    p.private_browsing = s.private_browsing;
    // A private window keeps nothing, so it has no folder to keep it in.
    if (!s.private_browsing) p.data_folder = text(s.data_folder);
    p.user_agent = text(s.user_agent);
    p.proxy_url = text(s.proxy_url);
    p.runtime_switches = text(s.additional_runtime_switches);
    p.page_scripts = !s.scripts_disabled;
    // Left unset, the developer tools are off and background throttling is on.
    p.devtools = s.devtools.value_or(false);
    p.background_throttling = s.background_throttling.value_or(true);
    return p;
}

}  // namespace cdm::spine
