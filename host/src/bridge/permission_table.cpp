/*
 * Decides whether a command name may run. Names without the built-in prefix depend on one flag
 * alone; prefixed names need both a manifest for their group and an exact entry in the grants. The
 * start-up table fills the manifests and adds no grants, so through it prefixed commands are
 * refused.
 */
#include "bridge/permission_table.hpp"

#include <algorithm>
#include <array>

namespace cdm::bridge {
namespace {

// The window shell's built-in operation groups.
constexpr std::array<std::string_view, 9> builtin_groups = {"app",       "event", "image",   "menu",  "path",
                                                            "resources", "tray",  "webview", "window"};

}  // namespace

bool PermissionTable::allows(std::string_view command) const {
    constexpr std::string_view builtin_prefix = "plugin:";
    if (!command.starts_with(builtin_prefix)) return !app_declares_manifest;

    const std::string_view rest = command.substr(builtin_prefix.size());
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return false;
    const std::string_view group = rest.substr(0, bar);
    // The umbrella manifest is pushed without a group, so the emptiness test keeps "plugin:|x"
    // from matching it.
    const bool known =
        std::ranges::any_of(manifests, [&](const PermissionManifest& m) { return !group.empty() && m.group == group; });
    if (!known) return false;

    // "plugin:window|set_title" becomes "window:allow-set-title"; underscores in the group itself
    // are kept.
    std::string permission = std::string(group) + ":allow-";
    for (char c : rest.substr(bar + 1)) permission += (c == '_') ? '-' : c;
    return std::ranges::find(grants, permission) != grants.end();
}

PermissionTable app_permission_table() {
    PermissionTable t;
    PermissionManifest umbrella;
    for (std::string_view g : builtin_groups) {
        t.manifests.push_back({std::string(g), {std::string(g) + ":default"}});
        umbrella.default_set.push_back(std::string(g) + ":default");
    }
    t.manifests.push_back(std::move(umbrella));
    return t;  // no grants, no manifest of the application's own
}

}  // namespace cdm::bridge
