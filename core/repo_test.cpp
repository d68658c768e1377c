/*
 * Builds real repositories on disk with the git command line or libgit2, calls the core readers on
 * their paths, and compares the answers with git's own output or with literal text. Nearly every
 * call names its repository by path, so a test can change the repository with git between two
 * calls and expect the next one to see the change. Behind the paths sits a process-wide pool,
 * which one listing test opens to check that a walked order was kept. Steps within a test build on
 * one another, so their order matters, while each test makes its own repositories. Errors come
 * back as results, so a test checks ok() before it reads the value wherever a failure should be
 * reported clearly.
 */
#include "core/repo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "core/repo_pool.h"
#include "core/testing/git_fixture.h"

namespace tavro::core {
namespace {

using testing::GitRepo;

std::string message_of(const CoreError& e) { return core_error_message(e); }

TEST(RepoInfo, RootFromAnySubfolderAndExactJson) {
  GitRepo repo;
  repo.write("src/deep/a.txt", "a\n");
  std::string head = repo.commit_all("first");

  auto from_root = repo_info(repo.root());
  ASSERT_TRUE(from_root.ok()) << message_of(from_root.error());
  auto from_sub = repo_info((repo.dir() / "src/deep").string());
  ASSERT_TRUE(from_sub.ok());
  EXPECT_EQ(*from_sub, *from_root);
  // The dump is compared as text, so the order of the keys counts, and a missing upstream has to
  // appear as null rather than be left out.
  EXPECT_EQ(to_json(*from_root).dump(), "{\"root\":\"" + repo.root() +
                                            "\",\"name\":\"repo\",\"branch\":\"main\",\"head\":\"" + head +
                                            "\",\"isDirty\":false,\"aheadOfUpstream\":null}");
}

// repo_info searches upward from the path it gets, but the other three accept only the root
// itself: `sub` lies inside a good repository and still fails for them.
TEST(RepoInfo, PathsThatAreNoRepositoryFail) {
  GitRepo repo;
  repo.write("sub/a.txt", "a\n");
  repo.commit_all("first");
  GitRepo bare("bare.git", true);
  std::filesystem::create_directories(repo.sibling("plain"));
  const std::string sub = (repo.dir() / "sub").string();
  // The length of 2 keeps the NUL, where a plain literal would end at it. Code that read this path
  // as a C string would stop there, see the plain root and wrongly succeed.
  const std::string with_nul = repo.root() + std::string("\0x", 2);

  using Call = std::function<bool(const std::string&)>;
  // Generic because the four readers return results of different types. It also compares the
  // error, so a failure for another reason does not pass.
  auto fails = [](auto result) { return !result.ok() && result.error() == CoreError::not_a_repository(); };
  const Call info = [&](const std::string& p) { return fails(repo_info(p)); };
  const Call commits = [&](const std::string& p) { return fails(read_commits(p, 50, std::nullopt)); };
  const Call refs = [&](const std::string& p) { return fails(read_refs(p)); };
  const Call base = [&](const std::string& p) { return fails(find_base_branch(p)); };
  struct Case {
    const char* name;
    // Refers to one of the functions above, which outlive the table.
    const Call& call;
    std::string path;
  } cases[] = {
      {"repo_info on a bare repository", info, bare.dir().string()},
      {"repo_info outside any repository", info, repo.sibling("plain").string()},
      {"repo_info on a missing path", info, repo.sibling("missing").string()},
      {"repo_info on a path with a NUL", info, with_nul},
      {"read_commits on a sub-folder", commits, sub},
      {"read_refs on a sub-folder", refs, sub},
      {"find_base_branch on a sub-folder", base, sub},
      {"read_commits outside", commits, repo.sibling("plain").string()},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.call(c.path)) << c.name;
  EXPECT_EQ(message_of(read_refs(sub).error()), "not a git repository");
}

// Before the first commit HEAD already names main, though no such ref exists. So the branch is
// known while the head is not, and the listings succeed with nothing in them instead of failing.
TEST(RepoInfo, UnbornBranch) {
  GitRepo repo;
  auto info = repo_info(repo.root());
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->branch, "main");
  EXPECT_EQ(info->head, std::nullopt);
  EXPECT_EQ(info->ahead_of_upstream, std::nullopt);
  EXPECT_FALSE(info->is_dirty);

  repo.write("new.txt", "x\n");
  // One untracked file is enough, even with no commit to compare the work tree with.
  EXPECT_TRUE(repo_info(repo.root())->is_dirty);
  auto commits = read_commits(repo.root(), 50, std::nullopt);
  ASSERT_TRUE(commits.ok());
  EXPECT_TRUE(commits->empty());
  auto refs = read_refs(repo.root());
  ASSERT_TRUE(refs.ok());
  EXPECT_EQ(*refs, Refs{});
  EXPECT_EQ(to_json(*refs).dump(), R"({"branches":[],"tags":[]})");
}

// The root is the work tree git reports, wherever the Git folder is; every
// later call on that root reads that repository, not the one around it.
TEST(RepoInfo, RootIsTheWorkTreeGitReports) {
  GitRepo outer;
  outer.write("outer.txt", "outer\n");
  // Read again at the end, to show that commits made in the other work trees leave the outer HEAD
  // where it was.
  const std::string outer_head = outer.commit_all("outer");
  struct Case {
    const char* name;
    std::filesystem::path work;
    std::vector<std::string> make;  // the git command that makes it, run in `outer`
  } cases[] = {
      {"a Git folder kept beside its work tree",
       outer.sibling("apart"),
       {"init", "-q", "-b", "main", "--separate-git-dir=" + outer.sibling("apart.git").string(),
        outer.sibling("apart").string()}},
      // libgit2 alone takes the Git folder's parent, the outer work tree.
      {"a Git folder inside another work tree",
       outer.sibling("inside"),
       {"init", "-q", "-b", "main", "--separate-git-dir=" + (outer.dir() / "inside.git").string(),
        outer.sibling("inside").string()}},
      {"a linked worktree",
       outer.sibling("linked"),
       {"worktree", "add", "-q", "-b", "linked", outer.sibling("linked").string()}},
  };
  // The cases share `outer` and run in turn, so each one meets the folders left by those before
  // it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outer.git(c.make);
    const std::string work = c.work.string();
    std::filesystem::create_directories(c.work / "sub");
    // The target lies outside the outer work tree, so its path is first made relative to that
    // folder, the form that write takes in these tests.
    outer.write((std::filesystem::relative(c.work, outer.dir()) / "mine.txt").string(), "mine\n");
    outer.git({"-C", work, "add", "mine.txt"});
    outer.git({"-C", work, "commit", "-q", "-m", "mine"});
    const std::string head = outer.git({"-C", work, "rev-parse", "HEAD"});
    // Edited after the commit, so the work tree differs from its HEAD and must count as dirty,
    // while the id read just before stays right.
    outer.write((std::filesystem::relative(c.work, outer.dir()) / "mine.txt").string(), "mine, edited\n");
    // git prints the top level without a closing slash, but libgit2 ends a work directory with
    // one, and the root follows libgit2.
    const std::string root = outer.git({"-C", work, "rev-parse", "--show-toplevel"}) + "/";

    // Both the top folder and a folder below it must lead to the same root, since discovery climbs
    // from wherever it starts.
    for (const std::string& from : {work, work + "/sub"}) {
      auto info = repo_info(from);
      ASSERT_TRUE(info.ok()) << from;
      EXPECT_EQ(info->root, root) << from;
      EXPECT_EQ(info->name, c.work.filename().string()) << from;
      EXPECT_EQ(info->head, head) << from;
      EXPECT_TRUE(info->is_dirty) << from;
      Repository found = discover_repo(from);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(git_repository_workdir(found.get()), root) << from;
    }
    auto commits = read_commits(root, 50, std::nullopt);
    ASSERT_TRUE(commits.ok()) << core_error_message(commits.error());
    ASSERT_FALSE(commits->empty());
    EXPECT_EQ(commits->front().id, head);
    EXPECT_TRUE(read_refs(root).ok());
    EXPECT_TRUE(find_base_branch(root).ok());
  }
  // The linked worktree shares its refs with the outer repository but commits on its own branch,
  // so main must not have moved.
  EXPECT_EQ(repo_info(outer.root())->head, outer_head);
}

TEST(RepoInfo, DetachedHead) {
  GitRepo repo;
  std::string first = repo.commit_all("one");
  repo.commit_all("two");
  // HEAD now holds a commit id and no branch name. The id is still reported, but with no branch
  // there can be no upstream to count against.
  repo.git({"checkout", "-q", "--detach", first});
  auto info = repo_info(repo.root());
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->branch, std::nullopt);
  EXPECT_EQ(info->head, first);
  EXPECT_EQ(info->ahead_of_upstream, std::nullopt);
}

TEST(RepoInfo, DirtyCountsUntrackedButNotIgnored) {
  GitRepo repo;
  repo.write(".gitignore", "*.log\n");
  repo.commit_all("ignore logs");
  // Matches the committed *.log rule, so this file alone must leave the repository undirtied.
  repo.write("debug.log", "noise\n");
  EXPECT_FALSE(repo_info(repo.root())->is_dirty);
  // The file lies three new folders down, so untracked folders must count as well as files at the
  // top.
  repo.write("a/b/c/deep.txt", "x\n");
  EXPECT_TRUE(repo_info(repo.root())->is_dirty);
}

TEST(RepoInfo, AheadOfUpstream) {
  GitRepo upstream("upstream");
  upstream.commit_all("base");
  GitRepo clone = upstream.clone();
  clone.commit_all("local 1");
  clone.commit_all("local 2");
  // Gives the remote a commit of its own, so the two sides diverge. The expected count is 2, the
  // local commits only, not 3 for both sides.
  upstream.commit_all("remote 1");
  // Fetching moves origin/main but leaves the local main where it is.
  clone.git({"fetch", "-q"});
  EXPECT_EQ(repo_info(clone.root())->ahead_of_upstream, 2u);

  // A branch started from a local one gets no upstream by default, and that must read as null, not
  // as 0.
  clone.git({"checkout", "-q", "-b", "topic"});
  EXPECT_EQ(repo_info(clone.root())->ahead_of_upstream, std::nullopt) << "no upstream";

  clone.git({"checkout", "-q", "main"});
  // Removes only the ref: the configuration still names origin/main as upstream. The count must
  // then be null, and the call must not fail.
  clone.git({"update-ref", "-d", "refs/remotes/origin/main"});
  EXPECT_EQ(repo_info(clone.root())->ahead_of_upstream, std::nullopt) << "upstream ref missing";
}

TEST(ReadCommits, PagesWithACursor) {
  GitRepo repo;
  for (int i = 1; i <= 60; ++i) repo.commit_index("commit " + std::to_string(i));
  std::vector<std::string> log;
  std::string all = repo.git({"log", "--topo-order", "--format=%H"});
  // Each line is 40 hex digits and a newline, so ids start 41 apart. The last one starts at 59 *
  // 41 = 2419, and substr does not need a newline after it.
  for (size_t pos = 0; pos < all.size(); pos += 41) log.push_back(all.substr(pos, 40));
  ASSERT_EQ(log.size(), 60u);

  auto ids = [](const std::vector<CommitInfo>& commits) {
    std::vector<std::string> out;
    for (const auto& c : commits) out.push_back(c.id);
    return out;
  };
  auto page1 = read_commits(repo.root(), 50, std::nullopt);
  ASSERT_TRUE(page1.ok());
  EXPECT_EQ(ids(*page1), std::vector<std::string>(log.begin(), log.begin() + 50));
  // The cursor itself is not repeated: it is the 50th commit, so the second page starts at the
  // 51st and holds the remaining 10.
  auto page2 = read_commits(repo.root(), 50, page1->back().id);
  ASSERT_TRUE(page2.ok());
  EXPECT_EQ(ids(*page2), std::vector<std::string>(log.begin() + 50, log.end()));

  std::string upper = log[10];
  // toupper is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A cursor has to equal a full lower-case id. Anything else gives a good but empty page, the
  // same answer as a cursor at the last commit, so a caller cannot tell an unknown cursor from the
  // end.
  struct Case {
    const char* name;
    size_t limit;
    std::optional<std::string> cursor;
    size_t count;
  } cases[] = {
      {"limit 1", 1, std::nullopt, 1},
      {"limit 0", 0, std::nullopt, 0},
      {"limit past the end", 500, std::nullopt, 60},
      {"short cursor", 50, log[10].substr(0, 7), 0},
      {"upper-case cursor", 50, upper, 0},
      {"cursor never met", 50, std::string(40, '0'), 0},
      {"cursor at the last commit", 50, log.back(), 0},
  };
  for (const auto& c : cases) {
    // The view points into the string held by the case, which outlives the call.
    auto got = read_commits(repo.root(), c.limit, c.cursor ? std::optional<std::string_view>(*c.cursor) : std::nullopt);
    ASSERT_TRUE(got.ok()) << c.name;
    EXPECT_EQ(got->size(), c.count) << c.name;
  }
}

// A history of branches and merges whose commits share their times, made
// with libgit2 so the times can be equal: which of two commits of one time
// comes first is left to the walk.
class BranchyHistory {
 public:
  // Writes the index as it stands into the one tree that all commits here share, so files must be
  // added to the index before this object is made.
  explicit BranchyHistory(const GitRepo& repo) {
    git_repository* raw_repo = nullptr;
    // EXPECT is used here because a fatal assertion returns from its function without a value,
    // which neither a constructor nor the methods below that return something allow.
    EXPECT_EQ(git_repository_open(&raw_repo, repo.root().c_str()), 0);
    repo_.reset(raw_repo);
    git_index* raw_index = nullptr;
    EXPECT_EQ(git_repository_index(&raw_index, repo_.get()), 0);
    Index index(raw_index);
    EXPECT_EQ(git_index_write_tree(&tree_id_, index.get()), 0);
  }

  // A commit of the given parents at `time`, HEAD (detached) moved to it.
  git_oid commit(const std::vector<git_oid>& parents, int64_t time, const std::string& message) {
    git_tree* raw_tree = nullptr;
    EXPECT_EQ(git_tree_lookup(&raw_tree, repo_.get(), &tree_id_), 0);
    Tree tree(raw_tree);
    // Owns the parents until the commit has been written; cparents only holds the bare pointers
    // that libgit2 asks for.
    std::vector<Commit> parent_commits;
    std::vector<const git_commit*> cparents;
    for (const git_oid& parent : parents) {
      git_commit* raw = nullptr;
      EXPECT_EQ(git_commit_lookup(&raw, repo_.get(), &parent), 0);
      parent_commits.emplace_back(raw);
      cparents.push_back(raw);
    }
    git_signature* sig = nullptr;
    EXPECT_EQ(git_signature_new(&sig, "Test", "test@example.com", time, 0), 0);
    git_oid id;
    // The null ref name means no ref is moved. With a name, libgit2 demands that the first parent
    // be that ref's tip, which fails for forks that start from an older commit.
    EXPECT_EQ(git_commit_create(&id, repo_.get(), nullptr, sig, sig, nullptr, message.c_str(), tree.get(),
                                cparents.size(), cparents.data()),
              0);
    // HEAD follows every commit, so a walk from HEAD starts at the last one made, whichever line
    // it belongs to.
    EXPECT_EQ(git_repository_set_head_detached(repo_.get(), &id), 0);
    git_signature_free(sig);
    return id;
  }

  // A root at time 1000, then `rounds` times `forks` lines of work of one to
  // three commits forking from the main line and merged back in one commit;
  // the n-th commit after the root at time(n). Gives the main line's tips.
  std::vector<git_oid> grow(int rounds, int forks, const std::function<int64_t(int)>& time) {
    std::vector<git_oid> tips{commit({}, 1000, "root")};
    int n = 0;
    for (int round = 0; round < rounds; ++round) {
      std::vector<git_oid> lines;
      for (int b = 0; b < forks; ++b) {
        git_oid tip = tips.back();
        // A line gets (round + b) % 3 + 1 commits: in round 1 with three forks that is 2, 3 and 1.
        // The running n in the message keeps ids apart, since commits with equal tree, parent,
        // time and message would be one object.
        for (int k = 0; k <= (round + b) % 3; ++k, ++n) tip = commit({tip}, time(n), "work " + std::to_string(n));
        lines.push_back(tip);
      }
      // The merge takes the tip of each line as a parent, in fork order, so three forks make a
      // merge of three parents.
      tips.push_back(commit(lines, time(n), "merge " + std::to_string(round)));
      ++n;
    }
    return tips;
  }

  // The ids a fresh walk from HEAD gives, topologically and by time.
  std::vector<std::string> walk() {
    git_revwalk* raw = nullptr;
    EXPECT_EQ(git_revwalk_new(&raw, repo_.get()), 0);
    Revwalk walk(raw);
    EXPECT_EQ(git_revwalk_push_head(walk.get()), 0);
    EXPECT_EQ(git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME), 0);
    std::vector<std::string> ids;
    // Stops at the first non-zero result, which is how libgit2 reports the end of a walk.
    for (git_oid id; git_revwalk_next(&id, walk.get()) == 0;) {
      // One byte more than the digits, for the closing NUL that git_oid_tostr writes.
      char hex[GIT_OID_HEXSZ + 1];
      ids.push_back(git_oid_tostr(hex, sizeof hex, &id));
    }
    return ids;
  }

 private:
  Repository repo_;
  git_oid tree_id_;
};

// The pages of a listing, each resuming after the last id of the one before,
// equal one walk of the whole history; after HEAD moves, they follow it.
TEST(ReadCommits, PagesEqualOneWalkOfAHistoryWithMergesAndEqualTimes) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  // Must come before the history is made, as its constructor reads the index.
  repo.git({"add", "-A"});
  BranchyHistory history(repo);
  // Every fourth commit at the time of the one before it.
  const std::vector<git_oid> tips = history.grow(12, 3, [](int n) { return 1000 + n - n % 4; });

  // Reads until an empty page, which is the only sign of the end: a full last page looks like any
  // other. A failed page also ends the loop, with the ids read so far.
  auto pages = [&](size_t limit) {
    std::vector<std::string> ids;
    std::optional<std::string> cursor;
    for (;;) {
      auto page = read_commits(repo.root(), limit, cursor ? std::optional<std::string_view>(*cursor) : std::nullopt);
      EXPECT_TRUE(page.ok());
      if (!page.ok() || page->empty()) return ids;
      EXPECT_LE(page->size(), limit);
      for (const auto& c : *page) ids.push_back(c.id);
      cursor = page->back().id;
    }
  };
  const std::vector<std::string> walk = history.walk();
  // With three forks a round makes 6 commits of work and a merge, so 12 rounds and the root give
  // 12 * 7 + 1 = 85.
  ASSERT_GT(walk.size(), 80u);
  // For 85 commits, a limit of 1 breaks after each commit, 7 leaves a last page of one, 50 splits
  // them 50 and 35, and 1000 takes them all at once.
  for (size_t limit : {1, 7, 50, 1000}) EXPECT_EQ(pages(limit), walk) << "pages of " << limit;
  {
    // Later pages look their place up in the order the first one walked.
    auto lease = shared_repo_pool().lease(repo.root());
    ASSERT_TRUE(lease.ok());
    git_oid head;
    ASSERT_EQ(git_reference_name_to_id(&head, lease->get(), "HEAD"), 0);
    // An order is found by repository and HEAD commit together, so one walked for an earlier HEAD
    // is not taken for the present one. It must cover the whole history, not just the pages
    // served.
    auto kept = shared_repo_pool().find_order(lease->identity(), head);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->ids.size(), walk.size());
  }

  // The time 1000 is older than that of its parent, the last merge, at 1080. The new commit still
  // has to come first, because a child precedes its parents whatever their times.
  history.commit({tips.back()}, 1000, "after the pages");
  const std::vector<std::string> moved = history.walk();
  ASSERT_EQ(moved.size(), walk.size() + 1);
  EXPECT_EQ(pages(7), moved) << "HEAD moved: the new history";
  auto resumed = read_commits(repo.root(), 3, walk[10]);
  ASSERT_TRUE(resumed.ok());
  // The place of the old cursor in the new order, since positions shift once a commit is added on
  // top.
  const auto at = std::find(moved.begin(), moved.end(), walk[10]) - moved.begin();
  ASSERT_EQ(resumed->size(), 3u);
  EXPECT_EQ(resumed->front().id, moved[at + 1]) << "a cursor of the old pages resumes in the new order";
}

// A shallow clone lacks the parents of its oldest commits: the listing is
// the full history's, cut to the commits the clone has, and those at the
// boundary have no parents, as git lists them.
TEST(ReadCommits, AShallowCloneListsTheCommitsItHas) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.git({"add", "-A"});
  BranchyHistory history(repo);
  // Each commit gets a second of its own, from 1001 upward, so here no two of them tie on time.
  history.grow(6, 2, [](int n) { return 1001 + n; });
  // The history leaves HEAD detached. -B puts main on that commit, giving the clones a branch to
  // check out.
  repo.git({"checkout", "-q", "-B", "main"});
  const std::vector<std::string> full = history.walk();

  auto listed = [&](const std::string& root, size_t limit) {
    std::vector<CommitInfo> commits;
    std::optional<std::string> cursor;
    for (;;) {
      auto page = read_commits(root, limit, cursor ? std::optional<std::string_view>(*cursor) : std::nullopt);
      EXPECT_TRUE(page.ok()) << (page.ok() ? "" : core_error_message(page.error()));
      if (!page.ok() || page->empty()) return commits;
      commits.insert(commits.end(), page->begin(), page->end());
      cursor = page->back().id;
    }
  };
  // What git says the clone has, each id with its parents.
  auto git_parents = [&](const std::string& work) {
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream lines(repo.git({"-C", work, "rev-list", "--parents", "HEAD"}));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string id, parent;
      words >> id;
      // Makes the entry even when no parent follows. Without it a boundary commit would be missing
      // from the map, and the check below would drop it from the expected list.
      auto& parents = out[id];
      while (words >> parent) parents.push_back(parent);
    }
    return out;
  };
  // The expected list is the full order with the commits the clone lacks taken out, so it tests
  // the order as well as the set.
  auto check = [&](const std::string& work) {
    const auto parents = git_parents(work);
    std::vector<std::string> expected;
    for (const std::string& id : full)
      if (parents.contains(id)) expected.push_back(id);
    ASSERT_LT(expected.size(), full.size()) << "the clone is shallow";
    for (size_t limit : {1, 7, 1000}) {
      SCOPED_TRACE("pages of " + std::to_string(limit));
      const std::vector<CommitInfo> commits = listed(work + "/", limit);
      std::vector<std::string> ids;
      for (const CommitInfo& c : commits) {
        ids.push_back(c.id);
        // at() throws for an id that git does not list, so a commit the clone should not show also
        // fails the test.
        EXPECT_EQ(c.parent_ids, parents.at(c.id)) << c.id;
      }
      EXPECT_EQ(ids, expected);
    }
  };
  // Even the shortest way from the tip passes 6 merges and 8 commits of work before the root, so a
  // depth of 8 still cuts the history.
  for (int depth : {1, 3, 8}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    const std::string work = repo.sibling("depth-" + std::to_string(depth)).string();
    repo.git({"clone", "-q", "--depth", std::to_string(depth), "file://" + repo.dir().string(), work});
    check(work);
    if (depth == 3) {
      SCOPED_TRACE("deepened");
      // Listing first lets an order be kept for the present depth. Deepening then adds older
      // commits while HEAD stays the same, so an answer that relied on HEAD alone would be too
      // short.
      listed(work + "/", 5);
      repo.git({"-C", work, "fetch", "-q", "--deepen", "2"});
      check(work);
    }
  }
}

TEST(ReadCommits, CommitRecordAndJson) {
  GitRepo repo;
  std::string root_commit = repo.commit_all("root commit\n\nwith a body");
  repo.git({"checkout", "-q", "-b", "side"});
  std::string side = repo.commit_all("side work");
  repo.git({"checkout", "-q", "main"});
  std::string main_tip = repo.commit_all("main work");
  // Both branches have a commit of their own, so this makes a real merge. Its parents are the tip
  // merged into, then the tip merged, and the record must keep that order.
  repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  std::string merge = repo.git({"rev-parse", "HEAD"});

  auto commits = read_commits(repo.root(), 50, std::nullopt);
  ASSERT_TRUE(commits.ok());
  ASSERT_EQ(commits->size(), 4u);
  const CommitInfo& top = commits->front();
  EXPECT_EQ(top.id, merge);
  EXPECT_EQ(top.parent_ids, (std::vector<std::string>{main_tip, side}));
  const CommitInfo& first = commits->back();
  // The root is an ancestor of all the others, so it must be last. Its body text must not reach
  // the summary.
  EXPECT_EQ(first.id, root_commit);
  EXPECT_EQ(to_json(first).dump(), "{\"id\":\"" + root_commit + "\",\"shortId\":\"" + root_commit.substr(0, 7) +
                                       "\",\"summary\":\"root commit\",\"authorName\":\"Ada\",\"authorEmail\":"
                                       "\"ada@example.com\",\"timestamp\":1700000001,\"parentIds\":[]}");
}

TEST(ReadCommits, InvalidUtf8TextsBecomeEmpty) {
  GitRepo repo;
  // Written as a raw object: git itself would re-encode these bytes.
  std::string tree = repo.git({"write-tree"});
  // Goes beside the repository, not into it. The committer is valid and only the author and the
  // message hold the byte 0xFF, so the empty strings expected below must come from the author's
  // fields.
  repo.write("../raw-commit", "tree " + tree +
                                  "\nauthor B\xFFob <b\xFF@example.com> 1700000000 +0000\n"
                                  "committer Ada <ada@example.com> 1700000000 +0000\n\nbad \xFF summary\n");
  // --literally turns off the format checks that could refuse such an object.
  std::string id = repo.git({"hash-object", "-t", "commit", "-w", "--literally", "../raw-commit"});
  repo.git({"update-ref", "refs/heads/main", id});
  auto commits = read_commits(repo.root(), 1, std::nullopt);
  ASSERT_TRUE(commits.ok());
  ASSERT_EQ(commits->size(), 1u);
  EXPECT_EQ(commits->front().summary, "");
  EXPECT_EQ(commits->front().author_name, "");
  EXPECT_EQ(commits->front().author_email, "");
  // The JSON library throws when it dumps a string that is not valid UTF-8, so a bad byte left in
  // any field would show here.
  EXPECT_NO_THROW(to_json(commits->front()).dump());
}

// A clone has a ref origin/HEAD, which only points to another branch and must not be listed. Local
// and remote branches share one sorted list; zeta appears only as origin/zeta, since cloning makes
// a local branch for main alone.
TEST(ReadRefs, SortedBranchesWithoutRemoteHeadAndTags) {
  GitRepo upstream("upstream");
  upstream.commit_all("base");
  upstream.git({"branch", "zeta"});
  GitRepo clone = upstream.clone();
  clone.git({"branch", "alpha"});
  clone.git({"tag", "release-2"});
  clone.git({"tag", "-a", "-m", "annotated", "release-10"});
  clone.git({"tag", "beta"});

  auto refs = read_refs(clone.root());
  ASSERT_TRUE(refs.ok());
  EXPECT_EQ(refs->branches, (std::vector<std::string>{"alpha", "main", "origin/main", "origin/zeta"}));
  // Sorted as plain text, so release-10 precedes release-2 because '1' is less than '2'. An
  // annotated tag is listed by its name like the others.
  EXPECT_EQ(refs->tags, (std::vector<std::string>{"beta", "release-10", "release-2"}));
  EXPECT_EQ(to_json(*refs).dump(),
            R"({"branches":["alpha","main","origin/main","origin/zeta"],"tags":["beta","release-10","release-2"]})");
}

TEST(FindBaseBranch, FromOriginHead) {
  GitRepo upstream("upstream");
  upstream.commit_all("base");
  upstream.git({"branch", "develop"});
  GitRepo clone = upstream.clone();
  // The star opens the result, and what is inside is again optional: no base branch is a good
  // answer, not an error. Cloning sets origin/HEAD to the branch the upstream has checked out.
  EXPECT_EQ(*find_base_branch(clone.root()), std::optional<std::string>("origin/main"));

  clone.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/develop"});
  EXPECT_EQ(*find_base_branch(clone.root()), std::optional<std::string>("origin/develop"));

  // main exists locally, so the ref resolves; it is the place of its target that rules it out.
  clone.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/heads/main"});
  EXPECT_EQ(*find_base_branch(clone.root()), std::nullopt) << "target outside refs/remotes/";

  clone.git({"symbolic-ref", "-d", "refs/remotes/origin/HEAD"});
  EXPECT_EQ(*find_base_branch(clone.root()), std::nullopt) << "missing origin/HEAD";
}

TEST(DiscoverRepo, FindsTheRepositoryAndAnswersIgnoreRules) {
  GitRepo repo;
  repo.write(".gitignore", "build/\n*.tmp\n");
  repo.write("src/main.c", "int main;\n");
  repo.commit_all("first");
  std::filesystem::create_directories(repo.sibling("outside"));

  // Starts from a file, not a folder, so the search has to climb from the file's path.
  Repository handle = discover_repo((repo.dir() / "src/main.c").string());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(std::string(git_repository_workdir(handle.get())), repo.root());
  EXPECT_EQ(discover_repo(repo.sibling("outside").string()), nullptr);

  // The build output and the .tmp file are not on disk: the rules are applied to the path alone. A
  // relative path is read from the top of the work tree.
  struct Case {
    std::string path;
    bool ignored;
  } cases[] = {
      {(repo.dir() / "build/out.o").string(), true},
      {(repo.dir() / "src/x.tmp").string(), true},
      {(repo.dir() / "src/main.c").string(), false},
      {"src/x.tmp", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_path_ignored(handle.get(), c.path), c.ignored) << c.path;
  // With no repository there are no rules, so even a name that matched above is not ignored.
  EXPECT_FALSE(is_path_ignored(nullptr, "x.tmp"));
}

}  // namespace
}  // namespace tavro::core

namespace tavro::core {
namespace {

// The engine runs on many threads at once; libgit2 must be built for that.
TEST(Libgit2, IsThreadSafe) {
  ensure_libgit2();
  EXPECT_TRUE(git_libgit2_features() & GIT_FEATURE_THREADS);
}

}  // namespace
}  // namespace tavro::core
