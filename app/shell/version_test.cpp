/*
 * Checks version ordering and the refusal of malformed text through the public functions, and
 * compares the version in the UI's package files with the one built into the program.
 */
#include "app/shell/version.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

namespace tavro::shell {
namespace {

TEST(Version, ComparesByPrecedence) {
  struct Case {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"0.14.0", "0.14.0", 0},       {"0.14.1", "0.14.0", 1},          {"0.15.0", "0.14.9", 1},
      {"1.0.0", "0.99.99", 1},       {"0.10.0", "0.9.0", 1},           {"v0.15.0", "0.14.0", 1},
      {"1.0.0-alpha", "1.0.0", -1},  {"1.0.0-alpha.1", "1.0.0-alpha", 1}, {"1.0.0-alpha.2", "1.0.0-alpha.10", -1},
      {"1.0.0-1", "1.0.0-alpha", -1}, {"1.0.0+build.7", "1.0.0", 0},  {"1.0.0-rc.1", "1.0.0-beta.11", 1},
  };
  for (auto& c : cases) {
    auto a = parse_version(c.a), b = parse_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    int got = compare_versions(*a, *b);
    // The comparison promises just a sign, so the result is reduced to -1, 0 or 1 before it is
    // compared.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(Version, RejectsMalformedText) {
  // Includes an empty part after '-' or '+', leading zeros, a leading space, and a "v" with
  // nothing behind it.
  for (const char* t : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+", " 1.2.3", "v"})
    EXPECT_FALSE(parse_version(t)) << t;
}

// The UI carries its own copy of the version (package.json, which its build
// reads, and the lock file npm writes from it); CMake's project version is
// the one the program reports.
TEST(Version, TheUiPackageCarriesTheProgramsVersion) {
  auto read = [](const char* name) {
    std::ifstream in(std::string(TAVRO_SOURCE_DIR) + "/ui/" + name);
    // With exceptions off, a missing or broken file yields a discarded value, which the is_object
    // check then catches.
    return nlohmann::json::parse(in, nullptr, false);
  };
  nlohmann::json package = read("package.json"), lock = read("package-lock.json");
  ASSERT_TRUE(package.is_object() && lock.is_object());
  EXPECT_EQ(package.value("version", ""), app_version());
  EXPECT_EQ(lock.value("version", ""), app_version());
  // The lock file states the version twice: at the top and in the root package's entry, whose key
  // is empty.
  EXPECT_EQ(lock["packages"][""].value("version", ""), app_version());
  EXPECT_TRUE(parse_version(app_version()));
}

}  // namespace
}  // namespace tavro::shell
