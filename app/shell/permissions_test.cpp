/*
 * Holds the permission lookup to a second copy of the key table, spelled out below plugin by
 * plugin. One test compares the two as sets, one fixes which keys are granted, and one tries near
 * misses that must be refused. The tests share no changing state, so their order does not matter.
 * A change to the table needs the matching change here, including the counts 105 and 10.
 */
#include "app/shell/permissions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavro::shell {
namespace {

// The manifest's permission table, plugin by plugin, as the page may call it.
const std::vector<std::pair<std::string, std::vector<std::string>>> kManifest = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
             "supports_multiple_windows", "version", "framework_version"}},
    {"dialog", {"message", "open"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"restart"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position",
                "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
                "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
                "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize",
                "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
                "scene_identifier", "start_dragging", "theme", "title", "toggle_maximize"}},
};

TEST(Permissions, TableHoldsExactlyTheManifestsKeys) {
  std::set<std::string> want;
  for (const auto& [plugin, commands] : kManifest)
    for (const auto& c : commands) want.insert("plugin:" + plugin + "|" + c);
  // The set drops duplicates, so a key written twice in kManifest in place of another shows up
  // here as 104. The later checks would then compare against a wrong list, hence ASSERT, which
  // ends the test.
  ASSERT_EQ(want.size(), 105u);
  auto keys = permission_keys();
  // Counted on the span itself: a duplicate in the table would vanish in the set built next and
  // leave that comparison equal.
  EXPECT_EQ(keys.size(), 105u);
  std::set<std::string> have(keys.begin(), keys.end());
  EXPECT_EQ(have, want);
  for (const auto& k : want) EXPECT_NE(check_permission(k), Permission::refused) << k;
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
    // Compares two truths, so it fails both when a used key is not granted and when an unused key
    // is.
    EXPECT_EQ(p == Permission::granted, used.count(k) == 1) << k;
    EXPECT_NE(p, Permission::refused) << k;
    granted += p == Permission::granted;
  }
  // The loop walks the table, so a name in `used` that the table lacks is not looked at there. It
  // would leave the count at 9 and fail here.
  EXPECT_EQ(granted, 10);
}

TEST(Permissions, KeysOutsideTheTableAreRefused) {
  // Plugin and command must match together: set_title exists for tray but not for window. A change
  // of case, a trailing space or a missing command is also enough for a refusal.
  for (std::string_view k : {"plugin:window|set_title", "plugin:fs|read_file", "plugin:shell|execute",
                             "plugin:event|LISTEN", "plugin:event|listen ", "plugin:event", "plugin:"})
    EXPECT_EQ(check_permission(k), Permission::refused) << k;
  EXPECT_EQ(check_permission("plugin:app|framework_version"), Permission::not_supported);
  EXPECT_EQ(check_permission("plugin:window|close"), Permission::not_supported);
}

}  // namespace
}  // namespace tavro::shell
