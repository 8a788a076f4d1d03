/*
 * Assembles the start-up context from compiled-in values. The configuration comes first because
 * the package version is parsed from its text; that parse is the only step whose failure is
 * returned, and it runs before assets and icon are loaded. The product name and version constants
 * feed both the configuration and the package identity, so the two agree.
 */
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

HostConfig host_config() {
    HostConfig c;
    c.product_name = product_name;
    c.version = product_version;
    c.identifier = identifier;
    c.windows = {main_window_settings()};
    c.inject_global_bridge = true;
    // No content security policy and no frozen prototype.
    return c;
}

}  // namespace

std::expected<PackageIdentity, std::string> make_package_identity(std::string_view version_text) {
    auto version = parse_semver(version_text);
    // The prefix says which value failed to parse; build_app_context() passes the text on
    // unchanged.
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
    AppContext ctx;
    ctx.config = host_config();
    auto package = make_package_identity(ctx.config.version);
    if (!package) return std::unexpected(package.error());
    ctx.assets = page::embedded_assets();
    // An absent icon is stored as an empty optional and does not stop start-up.
    ctx.default_window_icon = os::load_default_window_icon();
    ctx.package = std::move(*package);
    return ctx;
}

}  // namespace cdm::config
