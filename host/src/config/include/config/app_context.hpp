// Everything the host knows about itself before any window exists, compiled in.
//
// build_app_context() assembles it once at start-up (on the context thread); the
// rest of the host only reads it from then on.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_identity.hpp"
#include "base/icon.hpp"
#include "config/semver.hpp"
#include "page/asset_map.hpp"
#include "shell/colour_scheme.hpp"
#include "shell/window_placement.hpp"

namespace cdm::config {

// The settings of one window. Unset optionals keep the shell's default. Every field
// has its effect through the window's plan (spine/window_plan.hpp); a field one
// platform cannot honour is refused when that platform is built, unless it keeps its
// default (platform/*/window_settings.cpp). A literal type, so that the compiled-in
// windows are constant expressions: its texts are views of text that outlives it
// (the program's own literals).
struct WindowSettings {
    std::string_view label;  // names the window (its role on X11, a property on Windows)
    bool create_at_start = true;
    std::string_view page_path = "index.html";  // relative to the application's origin
    std::string_view title;
    int width = 800;  // inner size, logical pixels
    int height = 600;
    bool centred = false;                                             // on the primary monitor's work area
    std::optional<shell::Position> position;                          // logical pixels, of the frame; when not centred
    std::optional<int> min_width, min_height, max_width, max_height;  // inner size, logical pixels
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool visible = true;
    bool focused = true;
    bool focusable = true;
    bool decorations = true;
    bool shadow = true;  // of an undecorated window
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    std::optional<shell::Theme> theme;                             // unset: follow the system
    std::optional<std::array<std::uint8_t, 4>> background_colour;  // RGBA
    bool zoom_keys = false;
    bool private_browsing = false;
    std::optional<std::string_view> data_folder;  // unset: per-user folder named by the identifier
    std::optional<std::string_view> user_agent;
    std::optional<std::string_view> proxy_url;
    std::optional<std::string_view> additional_runtime_switches;  // unset: the host's defaults
    bool scripts_disabled = false;                                // the page's own scripts; the host's still run
    std::optional<bool> devtools;                                 // unset: off
    std::optional<bool> background_throttling;                    // unset: the engine's default (on)
};

// The page's own background colour (its body's in ui/index.html), RGBA: the main
// window and its web view show it before the page first paints, so that the first
// frame is already the page's. A test keeps it equal to the page's.
inline constexpr std::array<std::uint8_t, 4> page_background_colour{0x06, 0x09, 0x0e, 0xff};

// The application's one window. Compiled in, and a constant expression, so that each
// platform's build can refuse a setting it could not honour.
constexpr WindowSettings main_window_settings() {
    WindowSettings w;
    w.label = "main";
    w.create_at_start = true;
    w.page_path = "index.html";
    w.title = "Brelvanth CDM & Document Intelligence Studio";
    w.width = 1180;
    w.height = 760;
    w.centred = true;
    w.background_colour = page_background_colour;
    // Everything else keeps its default: resizable, maximizable, minimizable and
    // closable; visible and focused; decorated; no zoom keys; a persistent profile;
    // no developer tools; throttling at the engine's default.
    return w;
}

// Whether every window of the application satisfies `keeps` (a constant expression).
template <class Keeps>
constexpr bool every_app_window(Keeps keeps) {
    return keeps(main_window_settings());
}

struct HostConfig {
    std::string product_name;
    std::string version;     // the package's version is parsed from it
    std::string identifier;  // reverse-domain; names the web view's data folder
    std::vector<WindowSettings> windows;
    bool inject_global_bridge = false;
    std::optional<std::string> content_security_policy;  // sent with every reply of the page's origin
    bool freeze_prototype = false;                       // Object.prototype frozen before the page's scripts
};

struct PackageIdentity {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    HostConfig config;
    page::AssetMap assets;  // the embedded page table
    std::optional<base::RgbaImage> default_window_icon;
    PackageIdentity package;
};

// The package identity with its version parsed from version_text; an unparsable
// text is an error.
std::expected<PackageIdentity, std::string> make_package_identity(std::string_view version_text);

// Builds the context. The only error is a fatal one (the package version does not
// parse); start-up then exits with status 101. A missing icon only leaves the icon out.
std::expected<AppContext, std::string> build_app_context();

}  // namespace cdm::config
