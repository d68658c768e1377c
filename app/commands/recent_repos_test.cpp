#include "app/commands/recent_repos.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "app/commands/repo_commands.h"
#include "core/testing/git_fixture.h"

namespace tavro::commands {
namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// HOME and XDG_DATA_HOME in a temporary folder for the whole test.
class RecentTest : public ::testing::Test {
 protected:
  RecentTest() {
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  }
  fs::path dir() const { return home.path() / "data" / "dev.tavro.app"; }
  fs::path file() const { return dir() / "recent-repos.json"; }

  testing::TempDir home;
};

TEST(RecentList, PushPutsTheRootFirstDropsItsTwinAndKeepsTwenty) {
  struct Case {
    List before;
    std::string root;
    List after;
  };
  List twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back("/r" + std::to_string(i) + "/");
  List pushed_out{"/new/"};
  pushed_out.insert(pushed_out.end(), twenty.begin(), twenty.end() - 1);
  List moved{"/r5/"};
  for (const auto& r : twenty)
    if (r != "/r5/") moved.push_back(r);
  const Case cases[] = {
      {{}, "/a/", {"/a/"}},
      {{"/a/", "/b/"}, "/b/", {"/b/", "/a/"}},
      {{"/a/", "/b/"}, "/c/", {"/c/", "/a/", "/b/"}},
      {{"/A/"}, "/a/", {"/a/", "/A/"}},  // byte for byte: case matters
      {twenty, "/new/", pushed_out},     // the oldest goes
      {twenty, "/r5/", moved},           // already listed: moved, none lost
  };
  for (const auto& c : cases) EXPECT_EQ(push_recent_repo(c.before, c.root), c.after) << c.root;
}

TEST(RecentList, FileTextIsTwoSpacePrettyWithoutFinalLineBreak) {
  EXPECT_EQ(format_recent_repos({"/a/"}), "[\n  \"/a/\"\n]");
  EXPECT_EQ(format_recent_repos({"/b/ü \"q\"", "C:\\x"}),
            "[\n  \"/b/ü \\\"q\\\"\",\n  \"C:\\\\x\"\n]");
}

TEST_F(RecentTest, ReadingAcceptsOnlyOneArrayOfStrings) {
  struct Case {
    const char* text;
    List want;
  };
  const Case cases[] = {
      {"[\"/a/\", \"/b/\"]", {"/a/", "/b/"}},
      {" \t\r\n[\"/a/\"]\n\n", {"/a/"}},
      {"[]", {}},
      {"[\"/a/\"] trailing", {}},
      {"[\"/a/\"][\"/b/\"]", {}},
      {"[\"/a/\", 3, \"/b/\"]", {}},  // empty as a whole, not in part
      {"\xEF\xBB\xBF[\"/a/\"]", {}},  // a byte-order mark is not white space
      {"{\"a\": 1}", {}},
      {"\"/a/\"", {}},
      {"[\"/a/\", null]", {}},
      {"", {}},
      {"[\"\xff\"]", {}},
  };
  for (const auto& c : cases) {
    spit(file(), c.text);
    EXPECT_EQ(load_recent_repos(dir()), c.want) << c.text;
  }
  fs::remove(file());
  EXPECT_EQ(load_recent_repos(dir()), List{});
}

// Something other than a regular file in the list's place reads as no list
// at once (a FIFO used to hang the command), and the next open replaces it.
TEST_F(RecentTest, APathThatIsNotARegularFileReadsAsEmptyWithoutBlocking) {
  testing::GitRepo repo;
  spit(dir() / "elsewhere.json", "[\"/a/\"]");
  const std::function<void()> makers[] = {
      [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); },
      [&] { fs::create_directory_symlink("elsewhere.json", file()); },
      [&] { fs::create_directories(file() / "sub"); },
  };
  for (const auto& make : makers) {
    fs::remove_all(file());
    make();
    auto listing = std::make_shared<std::promise<std::size_t>>();
    std::thread([listing] {
      auto listed = list_recent_repos();
      listing->set_value(listed ? listed->size() : 99);
    }).detach();
    auto got = listing->get_future();
    if (got.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      int unblock = ::open(file().c_str(), O_WRONLY | O_NONBLOCK);  // let the reader go before failing
      ::close(unblock);
      FAIL() << "list_recent_repos blocked on " << file();
    }
    EXPECT_EQ(got.get(), 0u);
  }
  fs::remove_all(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  ASSERT_TRUE(open_repo(repo.root()));
  EXPECT_EQ(load_recent_repos(dir()), List{repo.root()});
}

TEST_F(RecentTest, SaveReplacesTheFileWholeSoReadersNeverSeeHalfAList) {
  const List a{"/a/", "/b/", "/c/"};
  const List b{"/d/", "/e/"};
  ASSERT_TRUE(save_recent_repos(dir(), a));
  EXPECT_EQ(slurp(file()), format_recent_repos(a));

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      auto got = load_recent_repos(dir());
      if (got != a && got != b) ++torn;
    }
  });
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(save_recent_repos(dir(), i % 2 ? a : b));
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  // Nothing but the list is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"recent-repos.json"});
}

TEST_F(RecentTest, ConcurrentOpensLoseNoRoot) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([i] {
      for (int j = 0; j < 2; ++j) remember_recent_repo("/t" + std::to_string(i) + "-" + std::to_string(j) + "/");
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(load_recent_repos(dir()).size(), 16u);
}

TEST_F(RecentTest, DataFolderFollowsXdgThenHomeElseUnknownPath) {
  EXPECT_EQ(*recent_repos_dir(), dir());
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(*recent_repos_dir(), home.path() / ".local" / "share" / "dev.tavro.app");
  setenv("HOME", "", 1);
  ASSERT_FALSE(recent_repos_dir());
  EXPECT_EQ(recent_repos_dir().error(), "unknown path");
}

TEST_F(RecentTest, OpenRepoStoresTheRootAndListingReadsFreshFacts) {
  testing::GitRepo one("one"), two("two");
  one.write("a.txt", "a\n");
  one.commit_all("first");
  two.commit_all("first");

  // No file yet: an empty list, no error.
  ASSERT_TRUE(list_recent_repos());
  EXPECT_TRUE(list_recent_repos()->empty());

  // A sub-folder finds its repository; the root is stored, not the path.
  fs::create_directories(one.dir() / "sub" / "deeper");
  auto opened = open_repo((one.dir() / "sub" / "deeper").string());
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->root, one.root());
  ASSERT_TRUE(open_repo(two.root()));
  ASSERT_TRUE(open_repo(one.root()));  // again: moved to the front, once
  EXPECT_EQ(load_recent_repos(dir()), (List{one.root(), two.root()}));
  EXPECT_EQ(slurp(file()), format_recent_repos({one.root(), two.root()}));

  // Not a repository: fails and leaves the list alone.
  auto outside = open_repo(one.sibling("nowhere").string());
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "not a git repository");
  EXPECT_EQ(load_recent_repos(dir()).size(), 2u);

  // Listing reads each root afresh: the dirty flag follows the work tree.
  one.write("a.txt", "changed\n");
  auto listed = list_recent_repos();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].root, one.root());
  EXPECT_TRUE((*listed)[0].is_dirty);

  // A stored repository that is gone is left out but stays in the file.
  fs::remove_all(two.dir());
  listed = list_recent_repos();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(load_recent_repos(dir()).size(), 2u);
}

// The page opens its repository again at every change of the tree: the file
// is written only when the list changes (each write renames a new file in).
TEST_F(RecentTest, AnOpenThatLeavesTheListAsItWasWritesNothing) {
  testing::GitRepo one("one"), two("two");
  auto inode = [&] {
    struct stat st {};
    return ::stat(file().c_str(), &st) == 0 ? st.st_ino : 0;
  };
  ASSERT_TRUE(open_repo(one.root()));
  const auto first = inode();
  ASSERT_NE(first, 0u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(open_repo((one.dir() / "").string()));
  EXPECT_EQ(inode(), first) << "already first: left alone";

  ASSERT_TRUE(open_repo(two.root()));
  const auto second = inode();
  EXPECT_NE(second, first);
  ASSERT_TRUE(open_repo(one.root()));  // moved to the front: a change
  EXPECT_NE(inode(), second);
  EXPECT_EQ(load_recent_repos(dir()), (List{one.root(), two.root()}));

  // A list written by someone else in another layout is the same list.
  spit(file(), "[\"" + one.root() + "\"]");
  const auto theirs = inode();
  ASSERT_TRUE(open_repo(one.root()));
  EXPECT_EQ(inode(), theirs);
  EXPECT_EQ(slurp(file()), "[\"" + one.root() + "\"]");
}

TEST_F(RecentTest, TwentyOneOpensKeepTheTwentyNewest) {
  std::vector<std::unique_ptr<testing::GitRepo>> repos;
  for (int i = 0; i < 21; ++i) {
    repos.push_back(std::make_unique<testing::GitRepo>("r" + std::to_string(i)));
    ASSERT_TRUE(open_repo(repos.back()->root()));
  }
  List stored = load_recent_repos(dir());
  ASSERT_EQ(stored.size(), 20u);
  EXPECT_EQ(stored.front(), repos[20]->root());
  EXPECT_EQ(stored.back(), repos[1]->root());

  // Listed side by side, the repositories still come in the stored order,
  // each with its own facts.
  repos[7]->write("a.txt", "changed\n");
  auto listed = list_recent_repos();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ((*listed)[i].root, stored[i]);
    EXPECT_EQ((*listed)[i].is_dirty, stored[i] == repos[7]->root()) << stored[i];
  }
}

TEST_F(RecentTest, AnUnwritableOrUnknownDataFolderDoesNotFailTheOpen) {
  testing::GitRepo repo, other("other");
  // The data folder's place is taken by a file: nothing can be written.
  spit(dir(), "not a folder");
  ASSERT_TRUE(open_repo(repo.root()));
  EXPECT_EQ(slurp(dir()), "not a folder");
  fs::remove(dir());

  ASSERT_TRUE(open_repo(repo.root()));
  if (::geteuid() != 0) {  // permissions do not stop root
    ASSERT_EQ(::chmod(dir().c_str(), 0500), 0);
    ASSERT_TRUE(open_repo(other.root()));
    ::chmod(dir().c_str(), 0700);
    auto listed = list_recent_repos();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].root, repo.root());
  }

  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "", 1);
  ASSERT_TRUE(open_repo(other.root()));
  ASSERT_FALSE(list_recent_repos());
  EXPECT_EQ(list_recent_repos().error(), "unknown path");
}

}  // namespace
}  // namespace tavro::commands
