#pragma once
// Paths of the files dropped on the window, from the drag's URI list.
#include <string>
#include <string_view>
#include <vector>

namespace tavro::shell {

// The local paths among `uris` (file: URIs without a host, or with
// "localhost"), percent-decoded. Other schemes, remote hosts, and paths that
// are not UTF-8 or hold a NUL are left out: the page could not open them.
std::vector<std::string> local_paths_from_uris(const std::vector<std::string>& uris);

}  // namespace tavro::shell
