/*
 * Checks that a working-tree diff answered with the help of kept files gives the same JSON as one
 * built from nothing. For each way of sharing the work and each kind of change, a new repository
 * is filled, diffed once, changed, then diffed afresh and reloaded twice. The first streamed diff
 * must run before the change, or the reload would have no older text to reuse by mistake.
 */
#include "core/built_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "core/diff.h"
#include "core/diff_plan.h"
#include "core/testing/diff_models.h"
#include "core/testing/git_fixture.h"

namespace tavro::core {
namespace {

using testing::GitRepo;

// A failed diff is recorded without ending the test and gives an empty text, so the caller's
// comparison still runs.
std::string streamed(const GitRepo& repo) {
  auto json = working_tree_diff_wire(repo.root());
  if (!json.ok()) ADD_FAILURE() << core_error_message(json.error());
  return json.ok() ? json->text : std::string();
}

std::string built_afresh(const GitRepo& repo) {
  auto model = diff_working_tree(repo.root());
  if (!model.ok()) ADD_FAILURE() << core_error_message(model.error());
  return model.ok() ? to_json_text(*model) : std::string();
}

std::string lines(const std::string& name, int edited) {
  std::string s = "fn " + name + "\n";
  for (int l = 0; l < 30; ++l) s += "line " + std::to_string(l) + (l == edited ? " edited" : "") + "\n";
  return s;
}

// A reload reuses the text of files kept from the diff before: whatever
// changed in between, of a file or of what decides how it is shown, it must
// answer what a diff built from nothing answers.
TEST(BuiltFiles, AReloadAnswersWhatAFreshDiffAnswers) {
  struct Case {
    const char* change;
    std::function<void(GitRepo&)> apply;
  } cases[] = {
      {"one file's text", [](GitRepo& r) { r.write("d1/f1.c", lines("f1", 20)); }},
      {"a text of the same size with its modification time put back",
       [](GitRepo& r) {
         const std::string path = (r.dir() / "d2/f2.c").string();
         struct stat before {};
         ASSERT_EQ(stat(path.c_str(), &before), 0);
         r.write("d2/f2.c", lines("f2", 4));
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
      {"a symbolic link in a file's place", [](GitRepo& r) {
         // The path must be free before the link is made. Its target is relative to d3, where f9.c
         // lies because 9 % 6 is 3.
         r.remove("d3/f3.c");
         std::filesystem::create_symlink("f9.c", r.dir() / "d3/f3.c");
       }},
      {"a rename", [](GitRepo& r) { r.git({"mv", "d4/f4.c", "d4/moved.c"}); }},
      {"a file staged and edited again", [](GitRepo& r) {
         r.git({"add", "d5/f5.c"});
         r.write("d5/f5.c", lines("f5", 3));
       }},
      {"a new .gitattributes makes files binary", [](GitRepo& r) { r.write("d1/.gitattributes", "*.c -diff\n"); }},
      {"info/attributes makes files binary", [](GitRepo& r) { r.write(".git/info/attributes", "*.c binary\n"); }},
      {"the configuration gives hunk headers",
       [](GitRepo& r) { r.git({"config", "diff.fns.xfuncname", "^fn .*$"}); }},
  };
  struct Sharing {
    const char* name;
    PlanSharing sharing;
  } sharings[] = {{"one thread", PlanSharing{}}, {"helpers", {4, PlanSharing{}.backlog_bytes}}};
  // A copy, since the setting is assigned in place below and has to be put back for tests that run
  // later in this process.
  const PlanSharing shipped = plan_sharing();
  for (const auto& s : sharings) {
    SCOPED_TRACE(s.name);
    plan_sharing() = s.sharing;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.change);
      GitRepo repo;
      repo.write(".gitattributes", "*.c diff=fns\n");
      for (int i = 0; i < 40; ++i) repo.write("d" + std::to_string(i % 6) + "/f" + std::to_string(i) + ".c", lines("f" + std::to_string(i), -1));
      repo.commit_all("base");
      for (int i = 0; i < 40; ++i) repo.write("d" + std::to_string(i % 6) + "/f" + std::to_string(i) + ".c", lines("f" + std::to_string(i), 10));
      repo.write("d0/new.c", lines("new", -1));
      // Stages f0, f6 and so on up to f36, with new.c, so that the diff mixes staged files with
      // unstaged edits.
      repo.git({"add", "d0"});
      const std::string before = streamed(repo);
      ASSERT_EQ(before, built_afresh(repo));
      c.apply(repo);
      const std::string after = built_afresh(repo);
      // Compared whole, without printing diffs of forty files.
      EXPECT_TRUE(after != before) << "the change does not show";
      EXPECT_TRUE(streamed(repo) == after) << "the reload differs";
      // And again, now that the changed files are kept too.
      EXPECT_TRUE(streamed(repo) == after) << "the second reload differs";
    }
  }
  plan_sharing() = shipped;
}

}  // namespace
}  // namespace tavro::core
