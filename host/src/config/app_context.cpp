#include "config/app_context.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "os/window_icon.hpp"

namespace cdm::config {
namespace {

constexpr std::string_view product_name = "Brelvanth CDM Studio";
// The version project() gives in the top-level CMakeLists.txt.
constexpr std::string_view product_version = CDM_VERSION;
constexpr std::string_view identifier = "com.taverlund.cdm.studio";

WindowSettings main_window() {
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
    // closable; visible and focused; decorated with a shadow; no zoom keys; a
    // persistent profile; developer tools and throttling at the platform default.
    return w;
}

HostConfig host_config() {
    HostConfig c;
    c.product_name = product_name;
    c.version = product_version;
    c.identifier = identifier;
    c.windows = {main_window()};
    c.page_source_folder = "../ui";
    c.inject_global_bridge = true;
    c.freeze_prototype = false;
    c.packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
    c.webview_install_mode = {WebViewInstallMode::Kind::download_bootstrapper, true, {}};
    return c;
}

}  // namespace

std::expected<PackageIdentity, std::string> make_package_identity(std::string_view version_text) {
    auto version = parse_semver(version_text);
    if (!version) return std::unexpected("package version: " + version.error());
    PackageIdentity p;
    p.name = product_name;
    p.version = std::move(*version);
    p.authors = "";
    p.description = "Brelvanth Document Intelligence & CDM Studio (GTK + WebKitGTK desktop shell)";
    p.package_name = "brelvanth_cdm_studio";
    return p;
}

std::expected<AppContext, std::string> build_app_context() {
    auto package = make_package_identity(product_version);
    if (!package) return std::unexpected(package.error());

    AppContext ctx;
    ctx.config = host_config();
    ctx.assets = page::embedded_assets();
    ctx.default_window_icon = os::load_default_window_icon();
    ctx.package = std::move(*package);
    return ctx;
}

}  // namespace cdm::config
