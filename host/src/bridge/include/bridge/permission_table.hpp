// The permission table the bridge applies to every call. A name of the form
// "plugin:<group>|<operation>" asks for a built-in operation of a window shell; this
// host offers none to the page, and the table refuses every such name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cdm::bridge {

// The permission data of one group of built-in operations ("plugin:<group>|...").
struct PermissionManifest {
    std::string group;                     // "app", "event", ...; "" for the umbrella manifest
    std::vector<std::string> default_set;  // permission identifiers
};

struct PermissionTable {
    std::vector<PermissionManifest> manifests;
    std::vector<std::string> grants;     // granted permission identifiers: empty
    bool app_declares_manifest = false;  // when false, application commands skip the check

    // Whether the permission check lets a call with this command name through.
    // "plugin:<group>|<operation>" passes only with the grant
    // "<group>:allow-<operation>" ('_' written as '-') for a known group; no
    // grants exist, so every such call is refused. Other names are the
    // application's own commands, which pass unless the application declares a
    // manifest of its own.
    bool allows(std::string_view command) const;
};

// The application's table: one manifest per built-in group and the umbrella
// manifest of their defaults; no grants, no manifest of the application's own.
PermissionTable app_permission_table();

}  // namespace cdm::bridge
