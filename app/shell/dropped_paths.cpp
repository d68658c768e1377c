/*
 * Turns dropped URIs into local paths, one at a time and in order. Each URI is checked for scheme
 * and host, cut at its query or fragment, percent-decoded, and checked again as a path; a failure
 * at any step drops that URI alone.
 */
#include "app/shell/dropped_paths.h"

#include <cctype>
#include <optional>

#include "core/platform/utf8.h"

namespace tavro::shell {
namespace {

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: in "a%2" i is 1 and 3 >= 3 refuses it, while "a%20" has size 4 and
    // passes.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = utf8::hex_digit(text[i + 1]), lo = utf8::hex_digit(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<std::string> local_path(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return std::nullopt;
  uri.remove_prefix(scheme.size());
  std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string_view path = uri.substr(slash);
  // Cut before decoding, so an escaped "%23" stays in the name as '#' while a bare '#' ends the
  // path.
  path = path.substr(0, path.find_first_of("?#"));
  auto decoded = percent_decoded(path);
  if (!decoded || decoded->find('\0') != std::string::npos || !utf8::valid(*decoded)) return std::nullopt;
  return decoded;
}

}  // namespace

std::vector<std::string> local_paths_from_uris(const std::vector<std::string>& uris) {
  std::vector<std::string> out;
  for (const auto& uri : uris)
    if (auto path = local_path(uri)) out.push_back(std::move(*path));
  return out;
}

}  // namespace tavro::shell
