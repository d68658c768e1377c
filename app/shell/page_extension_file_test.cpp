#include "app/shell/page_extension_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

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
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(PageExtensionFile, WritesTheModuleIntoAPrivateFolderAndReplacesAnOlderOne) {
  auto dir = install_page_extension(root, std::string("one\0bytes", 9));
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, root / "extension");
  EXPECT_EQ(read(*dir / "libtavro-page.so"), std::string("one\0bytes", 9));
  struct stat st {};
  ASSERT_EQ(::stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // The same bytes leave the file as it is; others replace it.
  ino_t first = inode(*dir / "libtavro-page.so");
  ASSERT_TRUE(install_page_extension(root, std::string("one\0bytes", 9)));
  EXPECT_EQ(inode(*dir / "libtavro-page.so"), first);
  ASSERT_TRUE(install_page_extension(root, "two"));
  EXPECT_EQ(read(*dir / "libtavro-page.so"), "two");
}

TEST_F(PageExtensionFile, RefusesAFolderThatIsALinkOrOpenToOthers) {
  fs::create_directory(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", root / "extension");
  EXPECT_FALSE(install_page_extension(root, "module"));
  EXPECT_FALSE(fs::exists(root / "elsewhere" / "libtavro-page.so"));

  fs::remove(root / "extension");
  fs::create_directory(root / "extension");
  fs::permissions(root / "extension", fs::perms::all);
  EXPECT_FALSE(install_page_extension(root, "module"));
  EXPECT_FALSE(fs::exists(root / "extension" / "libtavro-page.so"));
}

}  // namespace
}  // namespace tavro::shell
