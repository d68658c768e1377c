/*
 * Checks the folder rules by setting and unsetting real environment variables, and the private
 * folder against the real file system. The variables are not put back afterwards, so a test must
 * set the ones its result depends on.
 */
#include "core/platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace tavro::folders;

namespace {

struct EnvCase {
  // nullptr unsets the variable, which differs from an empty value.
  const char* home;
  const char* userprofile;
  std::string want;
  bool fallback;
};

TEST(Folders, HomeRules) {
  const EnvCase cases[] = {
      {"/h", "/u", "/h", false},
      {"", "/u", "", false},  // HOME set but empty still wins
      {nullptr, "/u", "/u", false},
      {nullptr, nullptr, "/tmp", true},
  };
  for (const auto& c : cases) {
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    c.userprofile ? setenv("USERPROFILE", c.userprofile, 1) : unsetenv("USERPROFILE");
    // Without TMPDIR the fallback is /tmp whatever the surrounding environment says.
    unsetenv("TMPDIR");
    Home h = home();
    EXPECT_EQ(h.path.string(), c.want);
    EXPECT_EQ(h.is_temp_fallback, c.fallback);
  }
  setenv("TMPDIR", "relative", 1);
  unsetenv("HOME");
  unsetenv("USERPROFILE");
  EXPECT_EQ(temp_folder(), fs::path("/tmp"));
  setenv("TMPDIR", "/var/tmp", 1);
  // With both home variables unset, the data folder moves under TMPDIR.
  EXPECT_EQ(data_folder(), fs::path("/var/tmp/.tavro"));
}

TEST(Folders, AppDataFolderRules) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"/x", "/h", "/x/dev.tavro.app"},
      {"relative", "/h", "/h/.local/share/dev.tavro.app"},  // XDG_DATA_HOME must be absolute
      {"", "/h", "/h/.local/share/dev.tavro.app"},
      {nullptr, "/h", "/h/.local/share/dev.tavro.app"},
      {nullptr, "", std::nullopt},  // an empty HOME does not count here
      {nullptr, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    auto got = app_data_folder();
    // Also guards *c.want below: past this line `got` and `want` are both set or both empty.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << (c.xdg ? c.xdg : "(unset)");
    if (got) {
      EXPECT_EQ(got->string(), *c.want);
    }
  }
}

TEST(Folders, PrivateDirIsCreated0700AndLinksRefusedWhenStrict) {
  // The process id keeps runs at the same time apart; remove_all clears what an earlier run with
  // that id left.
  fs::path base = fs::temp_directory_path() / ("tavro-folders-" + std::to_string(::getpid()));
  fs::remove_all(base);
  ASSERT_TRUE(ensure_private_dir(base / "x" / ".tavro", false));
  struct stat st {};
  ASSERT_EQ(::stat((base / "x" / ".tavro").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::create_directory_symlink(base / "x" / ".tavro", base / "link");
  EXPECT_TRUE(ensure_private_dir(base / "link", false));
  // The link leads to a folder that is private, so only its being a link can cause the refusal.
  EXPECT_FALSE(ensure_private_dir(base / "link", true));
  fs::remove_all(base);
}

}  // namespace
