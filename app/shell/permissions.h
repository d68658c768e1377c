#pragma once
// The framework commands the page in window `main` may call. Keys have the
// form `plugin:<plugin>|<command>`; the program's own commands are not gated.
#include <span>
#include <string_view>

namespace tavro::shell {

enum class Permission {
  granted,        // in the table and built here
  not_supported,  // in the table, but this platform does not build it
  refused,        // not in the table: refused, nothing runs
};

Permission check_permission(std::string_view key);

// Every key of the table, in table order (105 keys).
std::span<const std::string_view> permission_keys();

// True for names addressed to a framework plugin (`plugin:` prefix).
inline bool is_plugin_command(std::string_view name) { return name.starts_with("plugin:"); }

}  // namespace tavro::shell
