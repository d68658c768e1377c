#include "app/commands/watcher.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "app/commands/testing/recording_host.h"
#include "core/testing/git_fixture.h"
#include "core/testing/unprivileged.h"

namespace tavro::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough for an event that is due (250 ms quiet period) to arrive on a
// loaded machine; short enough to keep the suite fast.
constexpr auto kSettle = 700ms;

void touch(const fs::path& p, std::string_view text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::app) << text;
}

class WatcherTest : public ::testing::Test {
 protected:
  WatcherTest() {
    repo.write(".gitignore", "ignored.txt\nbuild/\nHEAD\nindex\n");
    repo.write("a.txt", "a\n");
    repo.commit_all("first");
  }

  // The events that arrive within kSettle after the last of them.
  std::vector<testing::RecordingHost::Event> settle() {
    std::size_t seen = host.events().size();
    for (;;) {
      auto now = host.wait_for(seen + 1, kSettle);
      if (now.size() == seen) return now;
      seen = now.size();
    }
  }

  testing::GitRepo repo;
  testing::RecordingHost host;
  WatcherRegistry registry;
};

TEST_F(WatcherTest, BurstGivesOneEventAfterTheQuietPeriodWithTheRootAsSent) {
  const std::string root = repo.root();  // ends in "/": the event keeps it
  ASSERT_TRUE(registry.watch(root, host));
  Clock::time_point last;
  for (int i = 0; i < 8; ++i) {
    touch(repo.dir() / "src" / ("f" + std::to_string(i)));
    last = Clock::now();
    std::this_thread::sleep_for(60ms);
  }
  auto events = settle();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "working-tree-changed");
  EXPECT_EQ(events[0].payload.dump(), host::Json({{"root", root}}).dump());
  EXPECT_GE(events[0].at - last, 240ms);

  // The watch goes on after an event, also in a folder made during the watch.
  host.clear();
  touch(repo.dir() / "src" / "f0", "more");
  EXPECT_EQ(settle().size(), 1u);
}

TEST_F(WatcherTest, FoldersPresentAtTheStartAreWatchedAtEveryDepth) {
  fs::create_directories(repo.dir() / "a" / "b" / "c" / "d");
  fs::create_directories(repo.dir() / "a" / "leaf");
  ASSERT_TRUE(registry.watch(repo.root(), host));
  for (const char* rel : {"a/b/c/d/f", "a/leaf/f", "a/b/f"}) {
    host.clear();
    touch(repo.dir() / rel);
    EXPECT_EQ(settle().size(), 1u) << rel;
  }
}

TEST_F(WatcherTest, IgnoredPathsAndGitInternalsGiveNoEvent) {
  ASSERT_TRUE(registry.watch(repo.root(), host));
  touch(repo.dir() / "ignored.txt");
  touch(repo.dir() / "build" / "deep" / "out.o");
  touch(repo.dir() / ".git" / "objects" / "ab" / "cd");
  touch(repo.dir() / ".git" / "refs" / "heads" / "other");
  touch(repo.dir() / ".git" / "config");
  fs::create_directories(repo.dir() / ".git" / "newdir");
  EXPECT_TRUE(settle().empty());
}

TEST_F(WatcherTest, HeadAndIndexInGitCountEvenWhenIgnoreRulesMatchThem) {
  ASSERT_TRUE(registry.watch(repo.root(), host));
  for (const char* name : {"HEAD", "index"}) {
    host.clear();
    touch(repo.dir() / ".git" / name, "\n");
    EXPECT_EQ(settle().size(), 1u) << name;
  }
  // A real commit: index and HEAD rewritten through renames.
  host.clear();
  repo.git({"checkout", "-q", "-b", "topic"});
  EXPECT_EQ(settle().size(), 1u);
}

// Where `.git` is a file (a linked worktree, a separate git folder, a
// submodule) or a folder: a commit, a reset or a checkout that leaves every
// file of the tree alone still changes what the diff shows, through HEAD,
// the index or the checked-out branch's ref in the common folder. Moving
// another branch, and git's other files, give no event.
TEST_F(WatcherTest, TheRepositorysOwnGitFolderIsFollowedWhereverGitPoints) {
  struct Shape {
    std::string name;
    fs::path root;
    fs::path common = {}, own = {};  // the common git folder, and the worktree's own
  };
  std::vector<Shape> shapes;
  shapes.push_back({"plain", repo.dir()});
  repo.git({"worktree", "add", "-q", "-b", "topic", repo.sibling("linked").string()});
  shapes.push_back({"linked worktree", repo.sibling("linked")});
  repo.git({"init", "-q", "-b", "main", "--separate-git-dir", repo.sibling("separate.git").string(),
            repo.sibling("separate").string()});
  repo.git({"-C", repo.sibling("separate").string(), "commit", "-q", "--allow-empty", "-m", "first"});
  shapes.push_back({"separate git folder", repo.sibling("separate")});
  repo.git({"init", "-q", "-b", "main", repo.sibling("super").string()});
  repo.git({"-C", repo.sibling("super").string(), "-c", "protocol.file.allow=always", "submodule", "add", "-q",
            repo.dir().string(), "sub"});
  shapes.push_back({"submodule", repo.sibling("super") / "sub"});

  // Each step is taken in every shape at once, each with branches of its own
  // (two of them share a repository); "%" stands for the shape's number.
  auto git = [&](std::size_t n, std::vector<std::string> args) {
    for (auto& arg : args)
      if (auto at = arg.find('%'); at != std::string::npos) arg.replace(at, 1, std::to_string(n));
    args.insert(args.begin(), {"-C", shapes[n].root.string()});
    return repo.git(args);
  };
  for (std::size_t n = 0; n < shapes.size(); ++n) {
    shapes[n].common = git(n, {"rev-parse", "--path-format=absolute", "--git-common-dir"});
    shapes[n].own = git(n, {"rev-parse", "--path-format=absolute", "--git-dir"});
    git(n, {"checkout", "-q", "-B", "work%"});
    touch(shapes[n].root / "staged.txt");
    git(n, {"add", "staged.txt"});
    ASSERT_TRUE(registry.watch(shapes[n].root.string(), host));
  }
  settle();
  // The shapes that gave an event after `act` ran in each.
  auto changed_after = [&](const std::function<void(std::size_t)>& act) {
    host.clear();
    for (std::size_t n = 0; n < shapes.size(); ++n) act(n);
    std::multiset<std::string> got;
    for (const auto& event : settle()) {
      for (const Shape& shape : shapes)
        if (event.payload["root"] == shape.root.string()) got.insert(shape.name);
    }
    return got;
  };
  std::multiset<std::string> all;
  for (const Shape& shape : shapes) all.insert(shape.name);

  struct Step {
    std::vector<std::string> git;
    bool counts;
  };
  const Step steps[] = {
      {{"commit", "-q", "-m", "staged"}, true},
      {{"reset", "-q", "--soft", "HEAD~1"}, true},       // the branch's ref alone
      {{"branch", "-q", "-f", "other%", "HEAD"}, false},  // another branch
      {{"symbolic-ref", "HEAD", "refs/heads/other%"}, true},  // HEAD alone
      {{"commit", "-q", "-m", "on other"}, true},
      {{"reset", "-q", "--soft", "HEAD~1"}, true},  // the ref now followed is other's
      {{"update-ref", "refs/heads/work%", "HEAD"}, false},
      {{"update-index", "--chmod=+x", "staged.txt"}, true},  // the index alone
      // HEAD names a branch yet to be made, in a folder yet to be made.
      {{"symbolic-ref", "HEAD", "refs/heads/feature%/deep"}, true},
      {{"commit", "-q", "-m", "deep"}, true},
  };
  for (const Step& step : steps)
    EXPECT_EQ(changed_after([&](std::size_t n) { git(n, step.git); }), step.counts ? all : std::multiset<std::string>{})
        << "git " << step.git[0] << " " << step.git.back();

  EXPECT_EQ(changed_after([&](std::size_t n) { touch(shapes[n].common / "info" / "exclude", "\nnothing-here/\n"); }),
            all)
      << "info/exclude";
  EXPECT_EQ(changed_after([&](std::size_t n) {
              touch(shapes[n].common / "objects" / "zz" / "object");
              touch(shapes[n].own / "logs" / "HEAD", "\n");
              touch(shapes[n].common / "config", "\n");
            }),
            std::multiset<std::string>{})
      << "git's other files";
}

TEST_F(WatcherTest, OnlyTheTopLevelGitFolderIsFiltered) {
  // Outside any repository, so no ignore rules (libgit2's own rules ignore
  // every .git folder) decide: a nested .git folder counts.
  const fs::path plain = repo.sibling("plain");
  fs::create_directories(plain / "vendor" / "lib" / ".git");
  fs::create_directories(plain / ".git");
  ASSERT_TRUE(registry.watch(plain.string(), host));
  touch(plain / "vendor" / "lib" / ".git" / "config");
  EXPECT_EQ(settle().size(), 1u);
  host.clear();
  touch(plain / ".git" / "config");
  EXPECT_TRUE(settle().empty());
}

TEST_F(WatcherTest, UnwatchDuringABurstGivesNoEventAndWatchingAgainWorks) {
  ASSERT_TRUE(registry.watch(repo.root(), host));
  ASSERT_TRUE(registry.watch(repo.root(), host));  // the second is a no-op
  touch(repo.dir() / "a.txt");
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(registry.unwatch(repo.root()));
  EXPECT_FALSE(registry.is_watched(repo.root()));
  touch(repo.dir() / "a.txt");
  EXPECT_TRUE(settle().empty());

  ASSERT_TRUE(registry.unwatch(repo.root()));          // not watched: still fine
  ASSERT_TRUE(registry.unwatch("/never/watched"));
  ASSERT_TRUE(registry.watch(repo.root(), host));
  touch(repo.dir() / "a.txt");
  EXPECT_EQ(settle().size(), 1u);
}

TEST_F(WatcherTest, ARootThatIsALinkIsFollowedLinksBelowItAreNot) {
  const fs::path link = repo.sibling("link");
  fs::create_directory_symlink(repo.dir(), link);
  const fs::path outside = repo.sibling("outside");
  fs::create_directories(outside / "sub");
  fs::create_directory_symlink(outside, repo.dir() / "to-outside");
  fs::create_directories(repo.dir() / "sub");
  ASSERT_TRUE(registry.watch(link.string(), host));
  touch(repo.dir() / "sub" / "f");
  auto events = settle();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["root"], link.string());
  host.clear();
  touch(outside / "sub" / "f");
  EXPECT_TRUE(settle().empty());
}

// The diff shows tracked files whatever the ignore rules say: a committed
// build output, a file added with `git add -f`, also one added during the
// watch in a folder that was left out until then.
TEST_F(WatcherTest, TrackedFilesCountWhereIgnoreRulesMatchThem) {
  repo.write("build/keep/app.js", "v1\n");
  repo.write("ignored.txt", "tracked anyway\n");
  repo.git({"add", "-f", "build/keep/app.js", "ignored.txt"});
  repo.commit_all("tracked under ignore rules");
  fs::create_directories(repo.dir() / "build" / "gen");
  fs::create_directories(repo.dir() / "build" / "other");
  ASSERT_TRUE(registry.watch(repo.root(), host));

  struct Case {
    const char* rel;
    std::size_t events;
  };
  for (const Case& c : {Case{"build/keep/app.js", 1}, Case{"ignored.txt", 1}, Case{"build/keep/scratch.o", 0},
                        Case{"build/other/out.o", 0}, Case{"build/gen/new.js", 0}}) {
    host.clear();
    touch(repo.dir() / c.rel);
    EXPECT_EQ(settle().size(), c.events) << c.rel;
  }

  host.clear();
  repo.git({"add", "-f", "build/gen/new.js"});
  EXPECT_EQ(settle().size(), 1u) << "the index changed";
  host.clear();
  touch(repo.dir() / "build" / "gen" / "new.js");
  EXPECT_EQ(settle().size(), 1u) << "a file tracked since the watch began";
}

// Anchored rules ("/out/") hold from the top of the work tree, also when the
// root is given through a link to it.
TEST_F(WatcherTest, AnchoredRulesHoldThroughALinkedRoot) {
  repo.write(".gitignore", "/out/\n");
  repo.commit_all("anchored");
  fs::create_directories(repo.dir() / "out" / "deep");
  fs::create_directories(repo.dir() / "src" / "out");
  const fs::path link = repo.sibling("link");
  fs::create_directory_symlink(repo.dir(), link);
  ASSERT_TRUE(registry.watch(link.string(), host));
  struct Case {
    const char* rel;
    std::size_t events;
  };
  for (const Case& c : {Case{"out/deep/x", 0}, Case{"out/y", 0}, Case{"src/out/z", 1}}) {
    host.clear();
    touch(repo.dir() / c.rel);
    EXPECT_EQ(settle().size(), c.events) << c.rel;
  }
}

// The file of ignore rules outside the tree (core.excludesFile) is followed:
// a folder it stops ignoring is watched from then on, and the change itself
// gives an event (what the diff shows has changed).
TEST_F(WatcherTest, TheGlobalIgnoreFileIsFollowed) {
  const fs::path rules = repo.sibling("config") / "ignore";
  fs::create_directories(rules.parent_path());
  std::ofstream(rules) << "gen/\n";
  repo.git({"config", "core.excludesFile", rules.string()});
  fs::create_directories(repo.dir() / "gen" / "sub");
  ASSERT_TRUE(registry.watch(repo.root(), host));
  touch(repo.dir() / "gen" / "sub" / "x");
  EXPECT_TRUE(settle().empty());

  // Rewritten as editors do: a new file renamed over the old one.
  std::ofstream(rules.string() + ".new") << "# nothing ignored\n";
  fs::rename(rules.string() + ".new", rules);
  EXPECT_EQ(settle().size(), 1u) << "the rules changed";
  host.clear();
  touch(repo.dir() / "gen" / "sub" / "x");
  EXPECT_EQ(settle().size(), 1u) << "no longer ignored";

  // Written in place, ignoring it again.
  host.clear();
  std::ofstream(rules, std::ios::trunc) << "gen/\n";
  EXPECT_EQ(settle().size(), 1u);
  host.clear();
  touch(repo.dir() / "gen" / "sub" / "x");
  EXPECT_TRUE(settle().empty());
}

// Watches of one root set up and ended from several threads at once: the
// registry stays whole, and the last unwatch leaves nothing behind.
TEST_F(WatcherTest, WatchAndUnwatchFromSeveralThreadsAtOnce) {
  for (int i = 0; i < 200; ++i) fs::create_directories(repo.dir() / "tree" / std::to_string(i % 20) / std::to_string(i));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        if (!(t % 2 ? registry.unwatch(repo.root()) : registry.watch(repo.root(), host))) ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  ASSERT_TRUE(registry.unwatch(repo.root()));
  EXPECT_FALSE(registry.is_watched(repo.root()));
  ASSERT_TRUE(registry.watch(repo.root(), host));
  touch(repo.dir() / "tree" / "3" / "3" / "f");
  EXPECT_EQ(settle().size(), 1u);
}

TEST_F(WatcherTest, TwoTextsForOneFolderAreTwoWatches) {
  const std::string with_slash = repo.root();
  const std::string without = repo.dir().string();
  ASSERT_TRUE(registry.watch(with_slash, host));
  ASSERT_TRUE(registry.watch(without, host));
  touch(repo.dir() / "a.txt");
  auto events = settle();
  ASSERT_EQ(events.size(), 2u);
  std::set<std::string> roots{events[0].payload["root"].get<std::string>(),
                              events[1].payload["root"].get<std::string>()};
  EXPECT_EQ(roots, (std::set<std::string>{with_slash, without}));
}

TEST_F(WatcherTest, MissingFolderFailsAndRegistersNothingUntilItExists) {
  const fs::path later = repo.sibling("later");
  auto r = registry.watch(later.string(), host);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "could not watch " + later.string() + ": No such file or directory");
  EXPECT_FALSE(registry.is_watched(later.string()));

  fs::create_directories(later);
  ASSERT_TRUE(registry.watch(later.string(), host));
  // No repository: no ignore rules, every change counts but the .git rule.
  touch(later / "ignored.txt");
  EXPECT_EQ(settle().size(), 1u);
  host.clear();
  touch(later / ".git" / "objects" / "x");
  EXPECT_TRUE(settle().empty());
}

TEST_F(WatcherTest, FoldersMadeOrMovedDuringTheWatchAreWatched) {
  ASSERT_TRUE(registry.watch(repo.root(), host));
  fs::create_directories(repo.dir() / "new" / "deeper");
  settle();
  host.clear();
  touch(repo.dir() / "new" / "deeper" / "f");
  EXPECT_EQ(settle().size(), 1u);

  // A folder moved in from outside, and one moved within the tree.
  const fs::path outside = repo.sibling("outside");
  fs::create_directories(outside / "sub");
  fs::rename(outside, repo.dir() / "moved-in");
  fs::rename(repo.dir() / "new", repo.dir() / "renamed");
  settle();
  host.clear();
  touch(repo.dir() / "moved-in" / "sub" / "f");
  EXPECT_EQ(settle().size(), 1u);
  host.clear();
  touch(repo.dir() / "renamed" / "deeper" / "g");
  EXPECT_EQ(settle().size(), 1u);
}

// Runs `body` in a child process inside a user namespace of its own, whose
// inotify watch limit is `limit`; the child's text ("" for success) comes back.
std::optional<std::string> with_watch_limit(int limit, const std::function<std::string()>& body) {
  return testing::in_child([&]() -> std::optional<std::string> {
    if (::unshare(CLONE_NEWUSER) != 0) return std::nullopt;
    std::ofstream f("/proc/sys/user/max_inotify_watches");
    f << limit;
    f.close();
    if (!f) return std::nullopt;
    return body();
  });
}

TEST(WatcherLimit, RunningOutOfWatchesFailsRemovesWhatWasAddedAndRegistersNothing) {
  testing::TempDir dir;
  for (int i = 0; i < 8; ++i) fs::create_directories(dir.path() / "big" / ("d" + std::to_string(i)));
  fs::create_directories(dir.path() / "small" / "d");
  const std::string big = (dir.path() / "big").string(), small = (dir.path() / "small").string();
  auto result = with_watch_limit(4, [&]() -> std::string {
    testing::RecordingHost host;
    WatcherRegistry registry;
    auto r = registry.watch(big, host);
    if (r) return "watching 9 folders with a limit of 4 succeeded";
    std::string want = "could not watch " + big +
                       ": the limit of inotify watches is reached (fs.inotify.max_user_watches)";
    if (r.error() != want) return "error text: " + r.error();
    if (registry.is_watched(big)) return "registered after the failure";
    // Only possible when the failed attempt gave its watches back.
    if (auto again = registry.watch(small, host); !again) return "then: " + again.error();
    return "";
  });
  if (!result) GTEST_SKIP() << "no user namespaces here";
  EXPECT_EQ(*result, "");
}

// A large ignored tree (node_modules) is neither watched nor entered, so a
// low watch limit still leaves room for the tracked folders; ignore rules
// that change are picked up.
TEST(WatcherLimit, IgnoredTreesAreNotWatchedAndChangedRulesAreFollowed) {
  testing::GitRepo repo;
  repo.write(".gitignore", "node_modules\nbuild/\nvendor/\n");  // plain and folder-only patterns
  repo.write("src/lib/a.txt", "a\n");
  repo.commit_all("first");
  for (int i = 0; i < 50; ++i) {
    fs::create_directories(repo.dir() / "node_modules" / ("p" + std::to_string(i)) / "lib");
    fs::create_directories(repo.dir() / "build" / ("o" + std::to_string(i)) / "deep");
  }
  fs::create_directories(repo.dir() / "vendor" / "x");
  fs::create_directories(repo.dir() / "local");
  fs::create_directories(repo.dir() / ".git" / "info");
  std::ofstream(repo.dir() / ".git" / "info" / "exclude") << "local/\n";
  const fs::path dir = repo.dir();

  auto result = with_watch_limit(16, [&]() -> std::string {
    testing::RecordingHost host;
    WatcherRegistry registry;
    auto settle = [&] {
      std::size_t seen = host.events().size();
      for (;;) {
        auto now = host.wait_for(seen + 1, kSettle);
        if (now.size() == seen) return now.size();
        seen = now.size();
      }
    };
    auto changes_after = [&](const fs::path& p) {
      host.clear();
      touch(p);
      return settle();
    };
    if (auto r = registry.watch(repo.root(), host); !r) return "watch: " + r.error();
    if (auto n = changes_after(dir / "src" / "lib" / "a.txt"); n != 1) return "tracked change: " + std::to_string(n);
    if (auto n = changes_after(dir / "vendor" / "x" / "f"); n != 0) return "ignored change: " + std::to_string(n);

    // Un-ignored through .gitignore: vendor is watched from now on.
    host.clear();
    std::ofstream(dir / ".gitignore", std::ios::trunc) << "node_modules\nbuild/\n";
    settle();
    if (auto n = changes_after(dir / "vendor" / "x" / "f"); n != 1) return "un-ignored vendor: " + std::to_string(n);
    // And through .git/info/exclude, written as editors do (a rename).
    if (auto n = changes_after(dir / "local" / "f"); n != 0) return "excluded change: " + std::to_string(n);
    std::ofstream(dir / ".git" / "info" / "exclude.new") << "# nothing\n";
    fs::rename(dir / ".git" / "info" / "exclude.new", dir / ".git" / "info" / "exclude");
    settle();
    if (auto n = changes_after(dir / "local" / "f"); n != 1) return "un-excluded local: " + std::to_string(n);
    return "";
  });
  if (!result) GTEST_SKIP() << "no user namespaces here";
  EXPECT_EQ(*result, "");
}

TEST_F(WatcherTest, RegistryEndsItsWatchesWhenDestroyed) {
  {
    WatcherRegistry local;
    ASSERT_TRUE(local.watch(repo.root(), host));
    touch(repo.dir() / "a.txt");
  }
  EXPECT_TRUE(settle().empty());
}

}  // namespace
}  // namespace tavro::commands
