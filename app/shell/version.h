#pragma once
// Semantic versions as release records carry them ("1.2.3", "v1.2.3-beta.1").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::shell {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
  std::string text;              // as given, without a leading "v"
};

// The program's version, as the build's project version gives it.
std::string_view app_version();

// nullopt when `text` is not MAJOR.MINOR.PATCH with optional pre-release and
// build parts.
std::optional<Version> parse_version(std::string_view text);

// <0, 0 or >0 by semantic-version precedence (build metadata ignored).
int compare_versions(const Version& a, const Version& b);

}  // namespace tavro::shell
