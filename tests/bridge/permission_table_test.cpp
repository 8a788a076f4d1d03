// The permission table the registry builds for itself: no built-in operation is
// granted, and a grant would allow exactly its own operation.
#include "bridge/permission_table.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace cdm::bridge {
namespace {

TEST(PermissionTable, TheApplicationsTableGrantsNoBuiltInOperation) {
    const PermissionTable t = app_permission_table();
    EXPECT_TRUE(t.grants.empty());
    EXPECT_FALSE(t.app_declares_manifest);
    ASSERT_EQ(t.manifests.size(), 10u);  // nine groups and the umbrella
    EXPECT_EQ(t.manifests.back().group, "");
    EXPECT_EQ(t.manifests.back().default_set.size(), 9u);

    for (std::string_view name :
         {"plugin:window|set_title", "plugin:app|version", "plugin:event|listen", "plugin:webview|print",
          "plugin:path|resolve_directory", "plugin:unknown|x", "plugin:", "plugin:|", "plugin:window"})
        EXPECT_FALSE(t.allows(name)) << name;
    for (std::string_view name : {"ingest_documents_folder", "query_cdm_matrix", "anything"})
        EXPECT_TRUE(t.allows(name)) << name;
}

TEST(PermissionTable, AGrantAllowsExactlyItsOperation) {
    PermissionTable t;
    t.manifests = {{"window", {"window:default"}}, {"app", {"app:default"}}};
    t.grants = {"window:allow-set-title"};
    EXPECT_TRUE(t.allows("plugin:window|set_title"));
    EXPECT_FALSE(t.allows("plugin:window|close"));
    EXPECT_FALSE(t.allows("plugin:app|set_title"));
    EXPECT_FALSE(t.allows("plugin:tray|set_title"));  // no manifest for the group
    t.app_declares_manifest = true;
    EXPECT_FALSE(t.allows("query_cdm_matrix"));
}

}  // namespace
}  // namespace cdm::bridge
