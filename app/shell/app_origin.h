#pragma once
// The page's origin, shared by the bridge and the web-process extension.
#include <string_view>

namespace tavro::shell {

// Calls, scripts and the extension's call are given only to pages here.
inline constexpr std::string_view kAppOrigin = "tavro://localhost/";
inline bool is_app_uri(std::string_view uri) { return uri.starts_with(kAppOrigin); }

}  // namespace tavro::shell
