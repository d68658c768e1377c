/*
 * Checks the URI filter through its public function, first one URI at a time from a table of
 * accepted and refused forms, then with a mixed list for order.
 */
#include "app/shell/dropped_paths.h"

#include <gtest/gtest.h>

namespace tavro::shell {
namespace {

TEST(DroppedPaths, KeepsLocalFilesDecodedAndLeavesTheRestOut) {
  struct Case {
    const char* uri;
    const char* path;  // nullptr: left out
  };
  const Case cases[] = {
      {"file:///home/me/code/app", "/home/me/code/app"},
      {"file://localhost/home/me/app", "/home/me/app"},
      {"FILE:///srv/x", "/srv/x"},
      {"file:///home/me/my%20repo/", "/home/me/my repo/"},
      {"file:///home/me/caf%C3%A9", "/home/me/caf\xC3\xA9"},
      {"file:///home/me/a%23b", "/home/me/a#b"},
      {"file:///tmp/x?query", "/tmp/x"},
      {"file://otherhost/home/me/app", nullptr},
      {"https://example.com/x", nullptr},
      {"file:/home/me/app", nullptr},
      {"file:///bad%2", nullptr},
      {"file:///bad%zz", nullptr},
      {"file:///nul%00byte", nullptr},
      {"file:///latin1%E9", nullptr},
  };
  // Each URI goes in alone, so a refused one must give an empty result.
  for (const auto& c : cases) {
    auto got = local_paths_from_uris({c.uri});
    if (c.path) {
      // Stops the test here on a wrong count, since got[0] needs an element.
      ASSERT_EQ(got.size(), 1u) << c.uri;
      EXPECT_EQ(got[0], c.path) << c.uri;
    } else {
      EXPECT_TRUE(got.empty()) << c.uri;
    }
  }
}

TEST(DroppedPaths, KeepsTheDropsOrder) {
  // The refused URI in the middle leaves no gap, and "/b" before "/a" rules out sorting.
  EXPECT_EQ(local_paths_from_uris({"file:///b", "http://x/", "file:///a"}), (std::vector<std::string>{"/b", "/a"}));
}

}  // namespace
}  // namespace tavro::shell
