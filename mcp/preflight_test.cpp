/*
 * Runs the preflight functions against real git repositories and checks the resolved commit ids,
 * the file counts and the error texts. Before each fixture test, SetUp makes two commits and a
 * symbolic link to the repository. The tests then edit files, switch branches or change PATH, and
 * compare the result with the ids that SetUp saved. The last test uses no repository and feeds
 * strings straight to the line and set helpers.
 */
#include "mcp/preflight.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/testing/git_fixture.h"

namespace tavro::mcp {
namespace {
namespace fs = std::filesystem;

// A real repository with two commits, reached through a symbolic link so
// that canonical roots show.
class Preflight : public ::testing::Test {
 protected:
  // The first commit holds three files; the second edits a.txt and adds c.txt. The counts of 3 for
  // the root commit and 2 for HEAD in the tests below follow from this.
  void SetUp() override {
    repo_.write("a.txt", "one\n");
    repo_.write("b.txt", "two\n");
    repo_.write(".gitignore", "*.log\n");
    first_ = repo_.commit_all("first");
    repo_.write("a.txt", "one more\n");
    repo_.write("c.txt", "three\n");
    second_ = repo_.commit_all("second");
    // The link lies outside the repository; inside it, git would list the link itself as an
    // untracked path.
    link_ = repo_.sibling("link");
    fs::create_directory_symlink(repo_.dir(), link_);
  }

  testing::GitRepo repo_;
  fs::path link_;
  // Full ids as commit_all returned them, the expected values for every ref that must resolve.
  std::string first_, second_;
};

TEST_F(Preflight, WorkingTreeCountsChangedAndUntrackedNotIgnored) {
  repo_.write("a.txt", "changed\n");
  repo_.write("new.txt", "new\n");
  // Matches the *.log rule committed in SetUp, so it must not add to the count.
  repo_.write("debug.log", "ignored\n");
  repo_.write("sub/file.txt", "x\n");
  // The path names a file in a subfolder, reached through the link, yet the root must come back as
  // the real top folder.
  auto r = git_preflight((link_ / "sub/file.txt").string(), DiffSource::working_tree());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->repo_root, repo_.dir().string());
  EXPECT_EQ(r->resolved_source, DiffSource::working_tree());
  EXPECT_EQ(r->changed_files, 3u);  // a.txt, new.txt, sub/file.txt
}

TEST_F(Preflight, CommitAndRangeResolveToIds) {
  auto c = git_preflight(link_.string(), DiffSource::commit("HEAD"));
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->resolved_source, DiffSource::commit(second_));
  EXPECT_EQ(c->changed_files, 2u);  // a.txt, c.txt

  // Ten digits are an abbreviated id; the result must carry the full one. This commit has no
  // parent to compare with.
  auto root = git_preflight(link_.string(), DiffSource::commit(first_.substr(0, 10)));
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(root->resolved_source, DiffSource::commit(first_));
  EXPECT_EQ(root->changed_files, 3u);  // the root commit lists everything

  // HEAD~1 is the first commit and main the second, so a.txt and c.txt differ.
  auto range = git_preflight(link_.string(), DiffSource::range("HEAD~1", "main"));
  ASSERT_TRUE(range) << range.error();
  EXPECT_EQ(range->resolved_source, DiffSource::range(first_, second_));
  EXPECT_EQ(range->changed_files, 2u);

  // Both names lead to the same commit: an empty change is a success with zero files, not an
  // error.
  auto same = git_preflight(link_.string(), DiffSource::range("main", "HEAD"));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->changed_files, 0u);
}

TEST_F(Preflight, BranchVsBaseJoinsRangeAndWorkingTree) {
  // The topic branch leaves main at the second commit, which is why the base resolves to second_
  // below.
  repo_.git({"checkout", "-qb", "topic"});
  repo_.write("d.txt", "four\n");
  repo_.commit_all("third");
  repo_.write("d.txt", "four, edited\n");  // in both sets: counted once
  repo_.write("e.txt", "untracked\n");
  // The range from main gives d.txt, the working tree gives d.txt and e.txt; joined as a set that
  // makes 2, where adding the sizes would give 3.
  auto r = git_preflight(link_.string(), DiffSource::branch_vs_base("main"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->resolved_source, DiffSource::branch_vs_base(second_));
  EXPECT_EQ(r->changed_files, 2u);

  auto missing = git_preflight(link_.string(), DiffSource::branch_vs_base(std::nullopt));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "branchVsBase requires a base ref");
}

TEST_F(Preflight, ErrorTexts) {
  fs::path outside = repo_.sibling("plain");
  fs::create_directories(outside);
  std::ofstream(outside / "f.txt") << "x";
  // Used as the expected canonical form, so sibling() has to return a path free of symbolic links.
  std::string canon_outside = outside.string();

  struct Case {
    std::string path;
    DiffSource source;
    std::string error;
  };
  // HEAD^{tree} and HEAD:a.txt name objects that exist but are not commits, and --all must be read
  // as a ref, not as an option. In the range with a good base, the message must name the head that
  // failed.
  const Case cases[] = {
      {(outside / "nope").string(), DiffSource::working_tree(),
       "could not resolve path " + (outside / "nope").string() + ": No such file or directory"},
      {(outside / "f.txt").string(), DiffSource::working_tree(), canon_outside + "/f.txt is not inside a Git repository"},
      // The repository is checked before the missing base.
      {outside.string(), DiffSource::branch_vs_base(std::nullopt), canon_outside + " is not inside a Git repository"},
      {link_.string(), DiffSource::commit("no-such-ref"), "could not resolve ref no-such-ref to a commit"},
      {link_.string(), DiffSource::commit("HEAD^{tree}"), "could not resolve ref HEAD^{tree} to a commit"},
      {link_.string(), DiffSource::commit("HEAD:a.txt"), "could not resolve ref HEAD:a.txt to a commit"},
      {link_.string(), DiffSource::commit("--all"), "could not resolve ref --all to a commit"},
      {link_.string(), DiffSource::commit(""), "could not resolve ref  to a commit"},
      {link_.string(), DiffSource::range("main", "nope"), "could not resolve ref nope to a commit"},
      {link_.string(), DiffSource::branch_vs_base("nope"), "could not resolve ref nope to a commit"},
  };
  // An empty path cannot be canonicalised either; the cause is the system's.
  auto empty = git_preflight("", DiffSource::working_tree());
  ASSERT_FALSE(empty);
  // The prefix is exactly 25 characters long, so a size above 25 shows that a cause follows it
  // without fixing its wording.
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
  testing::GitRepo empty;
  auto r = git_preflight(empty.dir().string(), DiffSource::working_tree());
  ASSERT_FALSE(r);
  // rfind with position 0 matches only at the start, so this is a prefix check.
  EXPECT_EQ(r.error().rfind("fatal: ", 0), 0u) << r.error();
  EXPECT_NE(r.error().find("HEAD"), std::string::npos);
  EXPECT_NE(r.error().back(), '\n');

  // Unrelated histories have no merge base for the three-dot diff.
  repo_.git({"checkout", "-q", "--orphan", "other"});
  repo_.commit_all("alone");
  // The orphan branch begins a history without a parent, so main and other share no ancestor.
  auto unrelated = git_preflight(link_.string(), DiffSource::range("main", "other"));
  ASSERT_FALSE(unrelated);
  EXPECT_NE(unrelated.error().find("merge base"), std::string::npos) << unrelated.error();
}

TEST_F(Preflight, SixtyFourDigitIdsAreRefused) {
  testing::GitRepo repo;
  // The fixture's repository is dropped and created again, because the object format is chosen at
  // init time.
  fs::remove_all(repo.dir() / ".git");
  repo.git({"init", "-q", "--object-format=sha256"});
  repo.write("a", "a");
  repo.commit_all("one");
  auto r = git_preflight(repo.dir().string(), DiffSource::commit("HEAD"));
  ASSERT_FALSE(r);
  // Git itself resolves HEAD here; the refusal comes from the length, as SHA-256 ids have 64
  // digits and 40 are required.
  EXPECT_EQ(r.error(), "git resolved HEAD to an invalid commit id");
}

TEST_F(Preflight, WithoutGitThePathIsNotInARepository) {
  const char* old = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("PATH", "/nonexistent", 1);
  // Both calls run before PATH is restored and are checked only afterwards: a failed ASSERT
  // returns from the test at once and would leave PATH broken for later tests.
  auto r = git_preflight(link_.string(), DiffSource::working_tree());
  auto direct = run_git(repo_.dir(), {"status"});
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), repo_.dir().string() + " is not inside a Git repository");
  ASSERT_FALSE(direct);
  // run_git reports why git did not start, while git_preflight turns the same failure into its
  // repository message.
  EXPECT_EQ(direct.error(), "could not run git: No such file or directory");
}

TEST(PreflightLines, SplitTrimAndMerge) {
  EXPECT_EQ(output_lines("b\r\na\n\nc"), (PathSet{"a", "b", "c"}));
  EXPECT_EQ(output_lines("a\nb\n"), output_lines("a\r\nb"));
  // Only the CR is dropped: blanks at either end belong to the path and stay. A line holding just
  // a CR becomes empty and is left out.
  EXPECT_EQ(output_lines(" sp \n\r\n"), (PathSet{" sp "}));
  EXPECT_TRUE(output_lines("").empty());
  PathSet target{"a", "c"};
  // "c" is in both sets and must appear once in the target.
  collect_paths(target, PathSet{"b", "c"});
  EXPECT_EQ(target, (PathSet{"a", "b", "c"}));
}

}  // namespace
}  // namespace tavro::mcp
