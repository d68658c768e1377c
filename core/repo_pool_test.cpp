#include "core/repo_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/diff.h"
#include "core/testing/diff_models.h"
#include "core/testing/git_fixture.h"

namespace tavro::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GitRepo;

class FakeClock final : public PoolClock {
 public:
  TimePoint now() const override { return now_; }
  void advance(std::chrono::steady_clock::duration d) { now_ += d; }

 private:
  TimePoint now_{};
};

std::vector<std::string> paths(const CoreResult<DiffModel>& model) {
  std::vector<std::string> out;
  if (!model) {
    ADD_FAILURE() << core_error_message(model.error());
    return out;
  }
  for (const auto& f : model->files) out.push_back(f.path);
  return out;
}

// The lines of this process's memory map that name a file under `dir`.
std::vector<std::string> mappings_under(const fs::path& dir) {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> out;
  for (std::string line; std::getline(maps, line);)
    if (line.find(dir.string()) != std::string::npos) out.push_back(line);
  return out;
}

// A repository whose objects lie in a pack, as a cloned one's do.
GitRepo packed_repo() {
  GitRepo repo;
  repo.write("a.txt", "packed\n");
  repo.commit_all("base");
  repo.git({"repack", "-adq"});
  return repo;
}

// Reads HEAD's tree through the handle, which maps the pack.
void read_head_tree(git_repository* repo) {
  git_object* raw = nullptr;
  ASSERT_EQ(git_revparse_single(&raw, repo, "HEAD^{tree}"), 0);
  Object tree(raw);
}

TEST(RepoPool, LinkPointedAtAnotherRepositoryAnswersFromIt) {
  GitRepo first("first"), second("second");
  first.write("only-in-first.txt", "1\n");
  second.write("only-in-second.txt", "2\n");
  const fs::path link = first.sibling("current");
  fs::create_directory_symlink(first.dir(), link);
  const std::string root = link.string() + "/";

  EXPECT_EQ(paths(diff_working_tree(root)), std::vector<std::string>{"only-in-first.txt"});
  fs::remove(link);
  fs::create_directory_symlink(second.dir(), link);
  EXPECT_EQ(paths(diff_working_tree(root)), std::vector<std::string>{"only-in-second.txt"});
  // And the first repository, by its own path, still answers as itself.
  EXPECT_EQ(paths(diff_working_tree(first.root())), std::vector<std::string>{"only-in-first.txt"});
}

TEST(RepoPool, EveryHandleRetiresAfterItsLifeAndIdleOnesExpire) {
  GitRepo repo;
  FakeClock clock;
  RepoPool pool(clock, PoolLimits{}, /*timer=*/false);
  auto use = [&] {
    auto lease = pool.lease(repo.root());
    ASSERT_TRUE(lease.ok());
  };
  use();
  EXPECT_EQ(pool.opened_count(), 1u);
  // Used every 9 s: lent again and again, but never past 60 s of life.
  for (int i = 0; i < 6; ++i) {
    clock.advance(9s);
    use();
  }
  EXPECT_EQ(pool.opened_count(), 1u) << "54 s old and busy: still the first handle";
  clock.advance(9s);
  use();
  EXPECT_EQ(pool.opened_count(), 2u) << "63 s old: retired, however busy";
  EXPECT_EQ(pool.idle_count(), 1u);

  clock.advance(9s);
  pool.sweep();
  EXPECT_EQ(pool.idle_count(), 1u);
  clock.advance(2s);
  pool.sweep();
  EXPECT_EQ(pool.idle_count(), 0u) << "idle for 11 s: freed without another call";

  // A lease that outlives the handle's life is not kept when it ends.
  {
    auto lease = pool.lease(repo.root());
    ASSERT_TRUE(lease.ok());
    clock.advance(61s);
  }
  EXPECT_EQ(pool.idle_count(), 0u);
}

// An idle handle of a repository that is then deleted is freed by the
// pool's timer, with no further call: its pack is no longer mapped.
TEST(RepoPool, TimerFreesIdleHandlesOfADeletedRepository) {
  PoolLimits limits;
  limits.idle = 300ms;
  limits.sweep_every = 20ms;
  RepoPool pool(steady_pool_clock(), limits);
  GitRepo repo = packed_repo();
  {
    auto lease = pool.lease(repo.root());
    ASSERT_TRUE(lease.ok());
    read_head_tree(lease->get());
  }
  ASSERT_EQ(pool.idle_count(), 1u);
  ASSERT_FALSE(mappings_under(repo.dir() / ".git" / "objects" / "pack").empty()) << "the pack is mapped";
  fs::remove_all(repo.dir());

  // The timer takes the handle out of the pool, then frees it.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!mappings_under(repo.dir()).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(mappings_under(repo.dir()), std::vector<std::string>{});
  EXPECT_EQ(pool.idle_count(), 0u);
}

TEST(RepoPool, CommitOrdersAreKeptPerRepositoryAndHead) {
  FakeClock clock;
  PoolLimits limits;
  limits.max_walks = 2;
  RepoPool pool(clock, limits, /*timer=*/false);
  git_oid h1, h2;
  git_oid_fromstr(&h1, "1111111111111111111111111111111111111111");
  git_oid_fromstr(&h2, "2222222222222222222222222222222222222222");
  const RepoIdentity a{1, 10}, b{1, 11};
  auto order = std::make_shared<CommitOrder>();
  pool.keep_order(a, h1, order);
  EXPECT_EQ(pool.find_order(a, h1), order);
  EXPECT_EQ(pool.find_order(a, h2), nullptr) << "another HEAD";
  EXPECT_EQ(pool.find_order(b, h1), nullptr) << "another repository";

  pool.keep_order(b, h1, std::make_shared<CommitOrder>());
  clock.advance(30s);
  EXPECT_NE(pool.find_order(a, h1), nullptr);  // now the most recently used
  pool.keep_order(a, h2, std::make_shared<CommitOrder>());
  EXPECT_EQ(pool.find_order(b, h1), nullptr) << "the least recently used gives way";
  EXPECT_NE(pool.find_order(a, h1), nullptr);

  clock.advance(61s);
  pool.sweep();
  EXPECT_EQ(pool.find_order(a, h1), nullptr) << "unused for a minute";
}

TEST(RepoPool, CommitDiffsAreKeptPerRepositoryCommitAndConfigurationWithinABudget) {
  FakeClock clock;
  PoolLimits limits;
  limits.max_diff_bytes = 10;
  RepoPool pool(clock, limits, /*timer=*/false);
  GitRepo first("first"), second("second");
  git_oid c1, c2;
  git_oid_fromstr(&c1, "1111111111111111111111111111111111111111");
  git_oid_fromstr(&c2, "2222222222222222222222222222222222222222");
  auto diff = [](std::string json) { return std::make_shared<KeptDiff>(KeptDiff{std::move(json), {}, {}, {}}); };
  auto lease = [&](const GitRepo& repo) {
    auto l = pool.lease(repo.root());
    EXPECT_TRUE(l.ok());
    return std::move(l).value();
  };

  auto kept = diff("12345");
  {
    auto a = lease(first);
    pool.keep_diff(a, c1, kept);
    EXPECT_EQ(pool.find_diff(a, c1), kept);
    EXPECT_EQ(pool.find_diff(a, c2), nullptr) << "another commit";
    EXPECT_EQ(pool.find_diff(lease(second), c1), nullptr) << "another repository";
    pool.keep_diff(a, c2, diff("1234"));
    EXPECT_EQ(pool.find_diff(a, c1), kept) << "both fit: now the most recently used";
    pool.keep_diff(a, c2, diff("123456"));
    EXPECT_EQ(pool.find_diff(a, c2)->json, "123456") << "kept anew in place of the older";
    EXPECT_EQ(pool.find_diff(a, c1), nullptr) << "the least recently used gave way to the budget";
    pool.keep_diff(a, c1, diff("12345678901"));
    EXPECT_EQ(pool.find_diff(a, c1), nullptr) << "over the budget alone";
    pool.keep_diff(a, c1, kept);
  }
  first.git({"config", "diff.context", "5"});
  EXPECT_EQ(pool.find_diff(lease(first), c1), nullptr) << "made under another configuration";

  first.git({"config", "--unset", "diff.context"});
  {
    auto a = lease(first);
    pool.keep_diff(a, c1, kept);
    clock.advance(59s);
    EXPECT_EQ(pool.find_diff(a, c1), kept);
    clock.advance(1s);
    EXPECT_EQ(pool.find_diff(a, c1), nullptr) << "a minute old, however often used";
  }
}

// A handle misses changes of the global configuration (a diff driver set
// there), so what was made with it retires with it, however late in its
// life it was made.
TEST(RepoPool, AKeptCommitDiffRetiresWithTheHandleItWasMadeWith) {
  FakeClock clock;
  RepoPool pool(clock, PoolLimits{}, /*timer=*/false);
  GitRepo repo;
  git_oid c1;
  git_oid_fromstr(&c1, "1111111111111111111111111111111111111111");
  auto kept = std::make_shared<KeptDiff>(KeptDiff{"{}", {}, {}, {}});
  {
    auto lease = pool.lease(repo.root());
    ASSERT_TRUE(lease.ok());
    clock.advance(50s);
    pool.keep_diff(*lease, c1, kept);
    EXPECT_EQ(pool.find_diff(*lease, c1), kept);
  }
  clock.advance(9s);
  {
    auto lease = pool.lease(repo.root());
    ASSERT_TRUE(lease.ok());
    EXPECT_EQ(pool.opened_count(), 1u);
    EXPECT_EQ(pool.find_diff(*lease, c1), kept) << "59 s: its handle still lives";
  }
  clock.advance(2s);
  auto lease = pool.lease(repo.root());
  ASSERT_TRUE(lease.ok());
  EXPECT_EQ(pool.opened_count(), 2u) << "the first handle retired";
  EXPECT_EQ(pool.find_diff(*lease, c1), nullptr) << "and what was made with it";

  // Made with a lease already past that age: not kept at all.
  clock.advance(61s);
  pool.keep_diff(*lease, c1, kept);
  EXPECT_EQ(pool.find_diff(*lease, c1), nullptr);
}

// What the process's pool answers follows the repository at once: a fetch
// that deepens a shallow clone gives the oldest commit its parent, and a
// `.git` file rewritten to name another git folder names another repository.
TEST(RepoPool, AnswersFollowTheShallowListAndTheGitFolderThatDotGitNames) {
  auto json = [](const std::string& root, const char* rev) {
    auto out = commit_diff_wire(root, rev);
    EXPECT_TRUE(out.ok()) << (out.ok() ? "" : core_error_message(out.error()));
    return out.ok() ? out->text : std::string();
  };

  GitRepo source("source");
  source.write("a.txt", "one\n");
  source.commit_all("first");
  source.write("a.txt", "one\ntwo\n");
  source.commit_all("second");
  const fs::path clone = source.sibling("shallow");
  source.git({"clone", "-q", "--depth", "1", "file://" + source.dir().string(), clone.string()});
  const std::string clone_root = clone.string() + "/";
  EXPECT_NE(json(clone_root, "HEAD").find(R"("status":"added")"), std::string::npos) << "no parent yet";
  source.git({"-C", clone.string(), "fetch", "-q", "--unshallow"});
  const std::string deepened = json(clone_root, "HEAD");
  EXPECT_NE(deepened.find(R"("status":"modified")"), std::string::npos) << deepened;

  for (const char* name : {"one", "two"})
    source.git({"init", "-q", "--separate-git-dir", source.sibling(std::string(name) + ".git").string(),
                source.sibling(name).string()});
  for (const char* name : {"one", "two"}) {
    const fs::path work = source.sibling(name);
    std::ofstream(work / (std::string(name) + ".txt")) << name << "\n";
    source.git({"-C", work.string(), "add", "-A"});
    source.git({"-C", work.string(), "commit", "-q", "-m", name});
  }
  const std::string root = source.sibling("one").string() + "/";
  EXPECT_NE(json(root, "HEAD").find("one.txt"), std::string::npos);
  std::ofstream(source.sibling("one") / ".git", std::ios::trunc) << "gitdir: ../two.git\n";
  const std::string other = json(root, "HEAD");
  EXPECT_NE(other.find("two.txt"), std::string::npos) << other;
  std::ofstream(source.sibling("one") / ".git", std::ios::trunc) << "gitdir: " << source.sibling("one.git").string() << "\n";
  EXPECT_NE(json(root, "HEAD").find("one.txt"), std::string::npos);
}

}  // namespace
}  // namespace tavro::core
