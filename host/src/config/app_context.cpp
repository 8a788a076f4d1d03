#include "config/app_context.hpp"

#include <algorithm>

#include "config/embedded_data.hpp"

namespace cdm::config {
namespace {

constexpr std::string_view product_name = "Brelvanth CDM Studio";
constexpr std::string_view product_version = "1.0.0";
constexpr std::string_view identifier = "com.taverlund.cdm.studio";

// The window shell's built-in operation groups.
constexpr std::array<std::string_view, 9> builtin_groups = {
    "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"};

WindowSettings main_window() {
    WindowSettings w;
    w.label = "main";
    w.create_at_start = true;
    w.page_path = "index.html";
    w.title = "Brelvanth CDM & Document Intelligence Studio";
    w.width = 1180;
    w.height = 760;
    w.centred = true;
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
    c.packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
    c.webview_install_mode = {WebViewInstallMode::Kind::download_bootstrapper, true, {}};
    return c;
}

PermissionTable permission_table() {
    PermissionTable t;
    PermissionManifest umbrella;
    for (std::string_view g : builtin_groups) {
        t.manifests.push_back({std::string(g), {std::string(g) + ":default"}});
        umbrella.default_set.push_back(std::string(g) + ":default");
    }
    t.manifests.push_back(std::move(umbrella));
    return t;  // no grants, no manifest of the application's own
}

}  // namespace

bool PermissionTable::allows(std::string_view command) const {
    constexpr std::string_view builtin_prefix = "plugin:";
    if (!command.starts_with(builtin_prefix)) return !app_declares_manifest;

    const std::string_view rest = command.substr(builtin_prefix.size());
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return false;
    const std::string_view group = rest.substr(0, bar);
    const bool known = std::ranges::any_of(
        manifests, [&](const PermissionManifest& m) { return !group.empty() && m.group == group; });
    if (!known) return false;

    std::string permission = std::string(group) + ":allow-";
    for (char c : rest.substr(bar + 1)) permission += (c == '_') ? '-' : c;
    return std::ranges::find(grants, permission) != grants.end();
}

std::string_view bridge_script_template() {
    return {reinterpret_cast<const char*>(embedded::bridge_script_js), embedded::bridge_script_js_size};
}

std::string render_bridge_script(std::string_view tmpl, std::string_view key) {
    std::string out;
    out.reserve(tmpl.size() + key.size());
    for (;;) {
        const std::size_t at = tmpl.find(call_key_token);
        out.append(tmpl.substr(0, at));
        if (at == std::string_view::npos) return out;
        out.append(key);
        tmpl.remove_prefix(at + call_key_token.size());
    }
}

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
    ctx.assets = embedded_assets();
    // This platform reports no large-icon metric: 0 stands for "not reported".
    ctx.default_window_icon = load_default_window_icon(0, 0);
    ctx.package = std::move(*package);
    ctx.permissions = permission_table();
    if (ctx.config.inject_global_bridge) ctx.injected_scripts.emplace_back(bridge_script_template());
    return ctx;
}

}  // namespace cdm::config
