#include "mcp/preflight.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/platform/process.h"

namespace tavro::mcp {
namespace {
namespace fs = std::filesystem;

// A scratch folder with real repositories made by `git`.
class Preflight : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tavro-preflight-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    // The repository is reached through a link, so canonical roots show.
    repo_real_ = base_ / "real";
    fs::create_directories(repo_real_);
    fs::create_directory_symlink(repo_real_, base_ / "link");
    repo_ = base_ / "link";
    init(repo_real_);
    write(repo_real_ / "a.txt", "one\n");
    write(repo_real_ / "b.txt", "two\n");
    write(repo_real_ / ".gitignore", "*.log\n");
    git(repo_real_, {"add", "."});
    git(repo_real_, {"commit", "-qm", "first"});
    first_ = git(repo_real_, {"rev-parse", "HEAD"});
    write(repo_real_ / "a.txt", "one more\n");
    write(repo_real_ / "c.txt", "three\n");
    git(repo_real_, {"add", "."});
    git(repo_real_, {"commit", "-qm", "second"});
    second_ = git(repo_real_, {"rev-parse", "HEAD"});
  }
  void TearDown() override { fs::remove_all(base_); }

  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

  static std::string git(const fs::path& dir, std::vector<std::string> args) {
    process::Command cmd;
    cmd.program = "git";
    cmd.args = {"-C", dir.string()};
    cmd.args.insert(cmd.args.end(), args.begin(), args.end());
    cmd.env = {{"GIT_AUTHOR_NAME", "T"}, {"GIT_AUTHOR_EMAIL", "t@example.com"},
               {"GIT_COMMITTER_NAME", "T"}, {"GIT_COMMITTER_EMAIL", "t@example.com"},
               {"GIT_CONFIG_GLOBAL", "/dev/null"}};
    auto out = process::run(cmd);
    EXPECT_TRUE(out && out->success()) << (out ? out->err : out.error());
    std::string s = out ? out->out : "";
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  static void init(const fs::path& dir, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"init", "-q", "-b", "main"};
    args.insert(args.end(), extra.begin(), extra.end());
    git(dir, args);
  }

  fs::path base_, repo_real_, repo_;
  std::string first_, second_;
};

TEST_F(Preflight, WorkingTreeCountsChangedAndUntrackedNotIgnored) {
  write(repo_real_ / "a.txt", "changed\n");
  write(repo_real_ / "new.txt", "new\n");
  write(repo_real_ / "debug.log", "ignored\n");
  fs::create_directories(repo_real_ / "sub");
  write(repo_real_ / "sub/file.txt", "x\n");
  auto r = git_preflight((repo_ / "sub/file.txt").string(), DiffSource::working_tree());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->repo_root, fs::canonical(repo_real_).string());
  EXPECT_EQ(r->resolved_source, DiffSource::working_tree());
  EXPECT_EQ(r->changed_files, 3u);  // a.txt, new.txt, sub/file.txt
}

TEST_F(Preflight, CommitAndRangeResolveToIds) {
  auto c = git_preflight(repo_.string(), DiffSource::commit("HEAD"));
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->resolved_source, DiffSource::commit(second_));
  EXPECT_EQ(c->changed_files, 2u);  // a.txt, c.txt

  auto root = git_preflight(repo_.string(), DiffSource::commit(first_.substr(0, 10)));
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(root->resolved_source.rev, first_);
  EXPECT_EQ(root->changed_files, 3u);  // the root commit lists everything

  auto range = git_preflight(repo_.string(), DiffSource::range("HEAD~1", "main"));
  ASSERT_TRUE(range) << range.error();
  EXPECT_EQ(range->resolved_source, DiffSource::range(first_, second_));
  EXPECT_EQ(range->changed_files, 2u);

  auto same = git_preflight(repo_.string(), DiffSource::range("main", "HEAD"));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->changed_files, 0u);
}

TEST_F(Preflight, BranchVsBaseJoinsRangeAndWorkingTree) {
  git(repo_real_, {"checkout", "-qb", "topic"});
  write(repo_real_ / "d.txt", "four\n");
  git(repo_real_, {"add", "d.txt"});
  git(repo_real_, {"commit", "-qm", "third"});
  write(repo_real_ / "d.txt", "four, edited\n");  // in both sets: counted once
  write(repo_real_ / "e.txt", "untracked\n");
  auto r = git_preflight(repo_.string(), DiffSource::branch_vs_base("main"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->resolved_source, DiffSource::branch_vs_base(second_));
  EXPECT_EQ(r->changed_files, 2u);

  auto missing = git_preflight(repo_.string(), DiffSource::branch_vs_base(std::nullopt));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "branchVsBase requires a base ref");
}

TEST_F(Preflight, ErrorTexts) {
  fs::path outside = base_ / "plain";
  fs::create_directories(outside);
  write(outside / "f.txt", "x");
  std::string canon_outside = fs::canonical(outside).string();

  struct Case {
    std::string path;
    DiffSource source;
    std::string error;
  };
  const Case cases[] = {
      {(base_ / "nope").string(), DiffSource::working_tree(),
       "could not resolve path " + (base_ / "nope").string() + ": No such file or directory"},
      {(outside / "f.txt").string(), DiffSource::working_tree(), canon_outside + "/f.txt is not inside a Git repository"},
      // The repository is checked before the missing base.
      {outside.string(), DiffSource::branch_vs_base(std::nullopt), canon_outside + " is not inside a Git repository"},
      {repo_.string(), DiffSource::commit("no-such-ref"), "could not resolve ref no-such-ref to a commit"},
      {repo_.string(), DiffSource::commit("HEAD^{tree}"), "could not resolve ref HEAD^{tree} to a commit"},
      {repo_.string(), DiffSource::commit("HEAD:a.txt"), "could not resolve ref HEAD:a.txt to a commit"},
      {repo_.string(), DiffSource::commit("--all"), "could not resolve ref --all to a commit"},
      {repo_.string(), DiffSource::commit(""), "could not resolve ref  to a commit"},
      {repo_.string(), DiffSource::range("main", "nope"), "could not resolve ref nope to a commit"},
      {repo_.string(), DiffSource::branch_vs_base("nope"), "could not resolve ref nope to a commit"},
  };
  // An empty path cannot be canonicalised either; the cause is the system's.
  auto empty = git_preflight("", DiffSource::working_tree());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().rfind("could not resolve path : ", 0), 0u) << empty.error();
  EXPECT_GT(empty.error().size(), 25u);

  for (const auto& c : cases) {
    auto r = git_preflight(c.path, c.source);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST_F(Preflight, GitsOwnErrorsPassThrough) {
  // No commit yet: `git diff HEAD` fails with its own words.
  fs::path empty = base_ / "empty";
  fs::create_directories(empty);
  init(empty);
  auto r = git_preflight(empty.string(), DiffSource::working_tree());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("fatal: ", 0), 0u) << r.error();
  EXPECT_NE(r.error().find("HEAD"), std::string::npos);
  EXPECT_NE(r.error().back(), '\n');

  // Unrelated histories have no merge base for the three-dot diff.
  git(repo_real_, {"checkout", "-q", "--orphan", "other"});
  git(repo_real_, {"commit", "-qm", "alone"});
  auto unrelated = git_preflight(repo_.string(), DiffSource::range("main", "other"));
  ASSERT_FALSE(unrelated);
  EXPECT_NE(unrelated.error().find("merge base"), std::string::npos) << unrelated.error();
}

TEST_F(Preflight, SixtyFourDigitIdsAreRefused) {
  fs::path repo = base_ / "sha256";
  fs::create_directories(repo);
  init(repo, {"--object-format=sha256"});
  write(repo / "a", "a");
  git(repo, {"add", "a"});
  git(repo, {"commit", "-qm", "one"});
  auto r = git_preflight(repo.string(), DiffSource::commit("HEAD"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "git resolved HEAD to an invalid commit id");
}

TEST_F(Preflight, WithoutGitThePathIsNotInARepository) {
  const char* old = std::getenv("PATH");
  std::string saved = old ? old : "";
  ::setenv("PATH", "/nonexistent", 1);
  auto r = git_preflight(repo_.string(), DiffSource::working_tree());
  auto direct = run_git(repo_, {"status"});
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), fs::canonical(repo_real_).string() + " is not inside a Git repository");
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error(), "could not run git: No such file or directory");
}

TEST(PreflightLines, SplitTrimAndMerge) {
  EXPECT_EQ(output_lines("b\r\na\n\nc"), (PathSet{"a", "b", "c"}));
  EXPECT_EQ(output_lines("a\nb\n"), output_lines("a\r\nb"));
  EXPECT_EQ(output_lines(" sp \n\r\n"), (PathSet{" sp "}));
  EXPECT_TRUE(output_lines("").empty());
  PathSet target{"a", "c"};
  collect_paths(target, PathSet{"b", "c"});
  EXPECT_EQ(target, (PathSet{"a", "b", "c"}));
}

}  // namespace
}  // namespace tavro::mcp
