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

// The settings of one window. Unset optionals keep the shell's default.
struct WindowSettings {
    std::string label;
    bool create_at_start = true;
    std::string page_path = "index.html";  // relative to the application's origin
    std::string title;
    int width = 800;  // inner size, logical pixels
    int height = 600;
    bool centred = false;
    std::optional<shell::Position> position;
    std::optional<int> min_width, min_height, max_width, max_height;
    std::optional<bool> keep_inside_monitor;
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
    bool transparent = false;
    bool shadow = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    std::optional<shell::Theme> theme;                             // unset: follow the system
    std::optional<std::array<std::uint8_t, 4>> background_colour;  // RGBA
    bool drag_and_drop = true;                                     // the host's own handling
    bool zoom_keys = false;
    bool private_browsing = false;
    std::optional<std::string> data_folder;  // unset: per-user folder named by the identifier
    std::optional<std::string> user_agent;
    std::optional<std::string> proxy_url;
    std::optional<std::string> additional_runtime_switches;  // unset: the host's defaults
    bool https_origin = false;
    bool scripts_disabled = false;
    bool browser_extensions = false;
    std::optional<bool> devtools;               // unset: platform default
    std::optional<bool> background_throttling;  // unset: platform default
};

// How an installer provides the web view runtime; only the fixed-runtime mode has
// an effect at start (the runtime folder next to the executable).
struct WebViewInstallMode {
    enum class Kind { download_bootstrapper, embed_bootstrapper, offline_installer, fixed_runtime, skip };
    Kind kind = Kind::download_bootstrapper;
    bool silent = true;
    std::string fixed_runtime_path;  // only for fixed_runtime
};

// The page's own background colour (its body's in ui/index.html), RGBA: the main
// window and its web view show it before the page first paints, so that the first
// frame is already the page's. A test keeps it equal to the page's.
inline constexpr std::array<std::uint8_t, 4> page_background_colour{0x06, 0x09, 0x0e, 0xff};

struct HostConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // reverse-domain; names the web view's data folder
    std::vector<WindowSettings> windows;
    std::string page_source_folder;             // relative to the host's project folder
    std::optional<std::string> dev_server_url;  // unset: the page comes from the asset map
    bool inject_global_bridge = false;
    std::optional<std::string> content_security_policy;
    bool freeze_prototype = false;
    std::vector<std::string> packaging_icons;  // used by packaging, never read at run time
    WebViewInstallMode webview_install_mode;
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
