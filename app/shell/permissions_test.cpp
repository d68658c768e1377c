#include "app/shell/permissions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavro::shell {
namespace {

TEST(Permissions, TableHas105DistinctPluginKeys) {
  auto keys = permission_keys();
  EXPECT_EQ(keys.size(), 105u);
  std::set<std::string_view> unique(keys.begin(), keys.end());
  EXPECT_EQ(unique.size(), keys.size());
  for (auto k : keys) {
    EXPECT_TRUE(is_plugin_command(k)) << k;
    EXPECT_NE(k.find('|'), std::string_view::npos) << k;
  }
}

TEST(Permissions, TheTenKeysTheFrontEndUsesAreBuiltTheRestAreNotSupported) {
  const std::set<std::string_view> used = {
      "plugin:event|listen",   "plugin:event|unlisten",     "plugin:dialog|open",
      "plugin:dialog|message", "plugin:opener|open_url",    "plugin:updater|check",
      "plugin:updater|download_and_install", "plugin:process|restart",
      "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize"};
  int granted = 0;
  for (auto k : permission_keys()) {
    auto p = check_permission(k);
    EXPECT_EQ(p == Permission::granted, used.count(k) == 1) << k;
    EXPECT_NE(p, Permission::refused) << k;
    granted += p == Permission::granted;
  }
  EXPECT_EQ(granted, 10);
}

TEST(Permissions, KeysOutsideTheTableAreRefused) {
  for (std::string_view k : {"plugin:window|set_title", "plugin:fs|read_file", "plugin:shell|execute",
                             "plugin:event|LISTEN", "plugin:event|listen ", "plugin:event", "plugin:"})
    EXPECT_EQ(check_permission(k), Permission::refused) << k;
  EXPECT_EQ(check_permission("plugin:app|framework_version"), Permission::not_supported);
  EXPECT_EQ(check_permission("plugin:window|close"), Permission::not_supported);
}

}  // namespace
}  // namespace tavro::shell
