#include "app/shell/page_extension_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace tavro::shell {
namespace {

namespace fs = std::filesystem;

ino_t inode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PageExtensionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "tavro-page-ext-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    root = t;
    // The app's data folder and the web view's folder in it, as the program makes them.
    fs::create_directories(app_data() / "webview");
    for (const auto& dir : {app_data(), app_data() / "webview"}) fs::permissions(dir, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path app_data() const { return root / "dev.tavro.app"; }
  WebviewFolder folder() const { return {app_data(), app_data() / "webview"}; }
  fs::path module_file() const { return app_data() / "webview" / "extension" / "libtavro-page.so"; }

  fs::path root;
};

TEST_F(PageExtensionFile, WritesTheModuleIntoAPrivateFolderAndReplacesAnOlderOne) {
  auto dir = install_page_extension(folder(), std::string("one\0bytes", 9));
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, app_data() / "webview" / "extension");
  EXPECT_EQ(read(module_file()), std::string("one\0bytes", 9));
  struct stat st {};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // The same bytes leave the file as it is; others replace it.
  ino_t first = inode(module_file());
  ASSERT_TRUE(install_page_extension(folder(), std::string("one\0bytes", 9)));
  EXPECT_EQ(inode(module_file()), first);
  ASSERT_TRUE(install_page_extension(folder(), "two"));
  EXPECT_EQ(read(module_file()), "two");
}

// WebKit loads the module by its name: a folder on the way from the app's
// data folder that someone else owns or may write to, or a link in it,
// could put other code there, so the page goes without the extension.
TEST_F(PageExtensionFile, OnlyWhenEveryFolderFromTheAppDataFolderDownIsOurs) {
  auto open_to = [](fs::perms others) {
    return [others](const fs::path& dir) { fs::permissions(dir, fs::perms::owner_all | others); };
  };
  auto owned_by_another = [](const fs::path& dir) { ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0); };
  auto linked = [this](const fs::path& dir) {
    fs::path elsewhere = root / ("elsewhere-" + dir.filename().string());
    fs::rename(dir, elsewhere);
    fs::create_directory_symlink(elsewhere, dir);
  };
  struct Case {
    const char* name;
    const char* dir;  // under the app's data folder
    std::function<void(const fs::path&)> change;
    bool needs_root;
  };
  const Case cases[] = {
      {"the app's data folder is writable by others", ".", open_to(fs::perms::others_all), false},
      {"the app's data folder is writable by its group", ".", open_to(fs::perms::group_all), false},
      {"the web view's folder is writable by others", "webview",
       open_to(fs::perms::others_write | fs::perms::others_exec), false},
      {"the extension's folder is writable by its group", "webview/extension", open_to(fs::perms::group_write), false},
      {"the web view's folder is a link", "webview", linked, false},
      {"the extension's folder is a link", "webview/extension", linked, false},
      {"the app's data folder belongs to another user", ".", owned_by_another, true},
      {"the web view's folder belongs to another user", "webview", owned_by_another, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) continue;  // only root can give a folder away
    TearDown();
    SetUp();
    const fs::path extension = app_data() / "webview" / "extension";
    fs::create_directory(extension);
    fs::permissions(extension, fs::perms::owner_all);
    c.change((app_data() / c.dir).lexically_normal());
    EXPECT_FALSE(install_page_extension(folder(), "module"));
    EXPECT_FALSE(fs::exists(module_file()));
  }

  // The app's data folder itself may be a link to a folder of ours.
  TearDown();
  SetUp();
  linked(app_data());
  EXPECT_TRUE(install_page_extension(folder(), "module"));
  EXPECT_EQ(read(module_file()), "module");
}

// Environment variables set for one test and put back after it.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* was = std::getenv(name);
      saved_[name] = was ? std::optional<std::string>(was) : std::nullopt;
    }
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(PageExtensionFile, TheWebViewFolderIsTheAppsOrAPrivateTemporaryOneNeverOneThatWasRefused) {
  ScopedEnv env;
  env.set("XDG_DATA_HOME", (root / "xdg").c_str());
  auto found = webview_data_folder();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->app_data, root / "xdg" / "dev.tavro.app");
  EXPECT_EQ(found->dir, root / "xdg" / "dev.tavro.app" / "webview");
  EXPECT_TRUE(fs::is_directory(found->dir));

  // No app data folder: the temporary folder's shared name, unless that is
  // not ours alone; then a fresh one.
  env.set("XDG_DATA_HOME", nullptr);
  env.set("HOME", "");
  fs::create_directory(root / "tmp");
  env.set("TMPDIR", (root / "tmp").c_str());
  const fs::path shared = root / "tmp" / ("dev.tavro.app-webview-" + std::to_string(::getuid()));
  found = webview_data_folder();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->dir, shared);
  EXPECT_EQ(found->app_data, shared);

  fs::remove(shared);
  fs::create_directory_symlink(root, shared);
  found = webview_data_folder();
  ASSERT_TRUE(found);
  EXPECT_NE(found->dir, shared);
  EXPECT_EQ(found->dir.parent_path(), root / "tmp");
  EXPECT_EQ(found->app_data, found->dir);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(found->dir)));

  // Nowhere to make one: none, not the name that was just refused.
  std::ofstream(root / "not-a-folder") << "x";
  env.set("TMPDIR", (root / "not-a-folder").c_str());
  EXPECT_FALSE(webview_data_folder());
}

}  // namespace
}  // namespace tavro::shell
