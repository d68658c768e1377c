/*
 * Sorts a command name into one of three answers by looking it up in two fixed tables. The larger
 * table decides whether the page may name the command at all, and the smaller one whether the
 * bridge implements it. Both are compile-time constants, so lookups share no mutable state and
 * need no set-up or locking. A command becomes usable only when it stands in both tables.
 */
#include "app/shell/permissions.h"

#include <algorithm>
#include <array>

namespace tavro::shell {
namespace {

// The size is spelled out, so it must change with the list: one entry too many does not compile,
// while one too few leaves a default, empty view at the end that an empty key would match. The
// entries are grouped by plugin and not fully sorted (`version` comes before `framework_version`),
// so a binary search would miss some.
constexpr std::array<std::string_view, 105> kKeys = {
    // app
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name",
    "plugin:app|register_listener", "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows", "plugin:app|version", "plugin:app|framework_version",
    // dialog
    "plugin:dialog|message", "plugin:dialog|open",
    // event
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    // image
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
    "plugin:image|size",
    // menu
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
    "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    // opener
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
    // path
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve",
    "plugin:path|resolve_directory",
    // process, resources
    "plugin:process|restart", "plugin:resources|close",
    // tray
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu", "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path", "plugin:tray|set_title", "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    // updater
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|download_and_install",
    "plugin:updater|install",
    // webview
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position", "plugin:webview|webview_size",
    // window
    "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|close",
    "plugin:window|current_monitor", "plugin:window|cursor_position",
    "plugin:window|get_all_windows", "plugin:window|inner_position", "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|minimize",
    "plugin:window|monitor_from_point", "plugin:window|outer_position",
    "plugin:window|outer_size", "plugin:window|primary_monitor", "plugin:window|scale_factor",
    "plugin:window|scene_identifier", "plugin:window|start_dragging", "plugin:window|theme",
    "plugin:window|title", "plugin:window|toggle_maximize",
};

// The ones the front end uses; the bridge implements exactly these.
constexpr std::array<std::string_view, 10> kBuilt = {
    "plugin:event|listen",          "plugin:event|unlisten",
    "plugin:dialog|open",           "plugin:dialog|message",
    "plugin:opener|open_url",       "plugin:updater|check",
    "plugin:updater|download_and_install", "plugin:process|restart",
    "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
};

}  // namespace

// Matches the whole key exactly, case included, with no wildcard or prefix rule.
Permission check_permission(std::string_view key) {
  // This test comes first, so a name found only in `kBuilt` would still be refused.
  // `plugin:dialog|save`, for example, is in neither table and stops here.
  if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) return Permission::refused;
  // `plugin:window|toggle_maximize` ends here, being listed but not built, while
  // `plugin:window|internal_toggle_maximize` passes on to the grant.
  if (std::find(kBuilt.begin(), kBuilt.end(), key) == kBuilt.end()) return Permission::not_supported;
  return Permission::granted;
}

// The span views the static table without copying it, so it stays valid for the whole run. It
// includes keys that `check_permission` answers with `not_supported`, so being listed here does
// not mean being granted.
std::span<const std::string_view> permission_keys() { return kKeys; }

}  // namespace tavro::shell
