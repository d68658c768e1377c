/*
 * Exercises the working-tree, commit and range diffs on small repositories made with real git
 * commands, and compares the models and their JSON with fixed expectations, with git's own printed
 * diff, or with a diff built on one thread. A typical test writes and commits files, changes them,
 * asks for the diff, then looks files up by path and checks status, counts and lines. The streamed
 * JSON is held against the text made from the model, so the two ways to an answer are kept byte
 * for byte alike. How work is shared among threads is process-wide state: code that replaces it
 * has to put the shipped value back, or later tests run under the wrong setting.
 */
#include "core/diff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

#include "core/diff_plan.h"
#include "core/repo.h"
#include "core/testing/diff_models.h"
#include "core/testing/git_fixture.h"

namespace tavro::core {
namespace {

using testing::GitRepo;

// The pointer points into `model`, so the model has to outlive it: callers keep the model in a
// local instead of passing a temporary. The path is matched as the model gives it, after any
// conversion of invalid UTF-8. Null means not listed, which some tests expect.
const FileDiff* find(const DiffModel& model, std::string_view path) {
  for (const auto& f : model.files)
    if (f.path == path) return &f;
  return nullptr;
}

// Joins the hunks in order and drops line numbers and emphasis, so a test can compare the text of
// one kind of line without caring how the hunks were cut.
std::vector<std::string> contents(const FileDiff& file, LineKind kind) {
  std::vector<std::string> out;
  for (const auto& h : file.hunks)
    for (const auto& l : h.lines)
      if (l.kind == kind) out.push_back(l.content);
  return out;
}

// A failed diff is recorded without stopping the test, and the caller gets an empty model. An
// empty answer can therefore not pass for a clean tree unnoticed: the recorded failure still fails
// the test.
DiffModel ok(CoreResult<DiffModel> result) {
  if (!result.ok()) ADD_FAILURE() << core_error_message(result.error());
  return result.ok() ? std::move(result).value() : DiffModel{};
}

// A diff as git prints it: each file's path, then each hunk's header and its
// lines marked " ", "-" or "+". Git prints a type change as two patches of
// one path, which read here as one file.
std::vector<std::string> printed(const DiffModel& model) {
  std::vector<std::string> out;
  for (const auto& f : model.files) {
    // The file line comes out even when there are no hunks. Git prints no "---" and "+++" lines
    // for a binary file or a pure rename, so the comparison with printed_by_git suits diffs whose
    // files all have text hunks.
    out.push_back("file " + f.path);
    for (const auto& h : f.hunks) {
      out.push_back(h.header);
      for (const auto& l : h.lines)
        out.push_back((l.kind == LineKind::Add ? "+" : l.kind == LineKind::Del ? "-" : " ") + l.content);
    }
  }
  return out;
}

std::vector<std::string> printed_by_git(const GitRepo& repo, const std::vector<std::string>& args) {
  std::vector<std::string> out;
  std::istringstream text(repo.git(args));
  // Tells headers from content. Inside a hunk a deleted line that reads "-- x" is printed as "---
  // x" and would otherwise be taken for a file header. A "diff " line ends the hunk, and content
  // cannot be mistaken for one because its first character is a marker.
  bool in_hunk = false;
  std::string old_path, last_path;
  for (std::string line; std::getline(text, line);) {
    if (line.starts_with("diff ")) {
      in_hunk = false;
    } else if (line.starts_with("@@")) {
      in_hunk = true;
      out.push_back(line);
    } else if (in_hunk) {
      if (!line.starts_with("\\")) out.push_back(line);  // not "\ No newline at end of file"
    } else if (line.starts_with("--- ")) {
      // Six characters are dropped, "--- a/", so "--- a/f.txt" gives "f.txt". The old path is held
      // back until the "+++" line shows whether it is needed.
      old_path = line == "--- /dev/null" ? "" : line.substr(6);
    } else if (line.starts_with("+++ ")) {
      // A deleted file has /dev/null as its new side and is named by its old path instead.
      const std::string path = line == "+++ /dev/null" ? old_path : line.substr(6);
      // Folds git's two patches for a type change into one file. For "link" the first patch ends
      // in /dev/null and gives the old path "link", the second gives the new path "link" again,
      // and the repeat adds no second file line.
      if (path != last_path) out.push_back("file " + path);
      last_path = path;
    }
  }
  return out;
}

// The sharings a small diff takes: on the calling thread alone, and shared
// with a helper per file.
struct Sharing {
  const char* name;
  PlanSharing sharing;
};
const Sharing kSmallSharings[] = {{"one thread", PlanSharing{}},
                                  {"a helper per file", {1, PlanSharing{}.backlog_bytes}}};

// The working tree's diff, as a model and as JSON, under each sharing: all
// must agree.
DiffModel working_tree_everywhere(const GitRepo& repo) {
  // The setting is global, so it is saved here and put back after the loop. The checks in between
  // record failures without returning, which lets the restore be reached when one fails.
  const PlanSharing shipped = plan_sharing();
  DiffModel first;
  for (const Sharing& s : kSmallSharings) {
    SCOPED_TRACE(s.name);
    plan_sharing() = s.sharing;
    DiffModel model = ok(diff_working_tree(repo.root()));
    auto json = working_tree_diff_wire(repo.root());
    EXPECT_TRUE(json.ok());
    if (json.ok()) {
      EXPECT_EQ(json->text, to_json_text(model));
    }
    // The loop variable is a reference, so its address equals the array's start just for the first
    // sharing. That model becomes the one the later sharings are compared with; a copy in the loop
    // header would break the test for it.
    if (&s == kSmallSharings) first = model;
    EXPECT_EQ(model, first);
  }
  plan_sharing() = shipped;
  return first;
}

TEST(DiffWorkingTree, CleanTreeIsEmpty) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("first");
  // The whole JSON is compared, so an empty diff must still carry its file list and both totals
  // rather than leave them out.
  EXPECT_EQ(to_json(ok(diff_working_tree(repo.root()))).dump(), R"({"files":[],"totalAdds":0,"totalDels":0})");
  auto streamed = working_tree_diff_wire(repo.root());
  ASSERT_TRUE(streamed.ok());
  EXPECT_EQ(streamed->text, R"({"files":[],"totalAdds":0,"totalDels":0})");
  auto unknown = commit_diff_wire(repo.root(), "nope");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(core_error_message(unknown.error()), "unknown revision 'nope'");
}

// HEAD has no commit yet, so there is no old tree to compare with and the files on disk must come
// out as added. Untracked folders are entered down to the single file, and ignore rules still
// hold.
TEST(DiffWorkingTree, UnbornRepositoryListsEveryFileAsAdded) {
  GitRepo repo;
  repo.write(".gitignore", "*.log\n");
  repo.write("src/new/deep/file.py", "one\ntwo\n");
  repo.write("skip.log", "ignored\n");
  DiffModel model = ok(diff_working_tree(repo.root()));
  ASSERT_EQ(model.files.size(), 2u);
  const FileDiff* py = find(model, "src/new/deep/file.py");
  ASSERT_NE(py, nullptr);
  EXPECT_EQ(py->status, FileStatus::Added);
  EXPECT_EQ(py->lang, "python");
  EXPECT_EQ(contents(*py, LineKind::Add), (std::vector<std::string>{"one", "two"}));
  for (const auto& l : py->hunks.at(0).lines) EXPECT_EQ(l.old_no, std::nullopt);
  EXPECT_EQ(find(model, "skip.log"), nullptr);
  // One line of .gitignore and two of file.py; the ignored log adds nothing.
  EXPECT_EQ(model.total_adds, 3u);
}

TEST(DiffWorkingTree, StatusesOfStagedUnstagedAndUntrackedChanges) {
  GitRepo repo;
  repo.write("gone.txt", "bye\nnow\n");
  repo.write("moved.txt", "same content\nfor the rename\n");
  repo.write("unstaged-move.txt", "moved without git\n");
  repo.write("edit.rs", "fn main() {\n    let x = 1;\n}\n");
  repo.write("link-me", "plain file\n");
  // The length is given because the text starts with a NUL byte: built from the bare literal, the
  // string would be empty. Four control bytes and the six of "binary" make 10.
  repo.write("blob.bin", std::string("\0\1\2\3binary", 10));
  repo.commit_all("base");

  repo.git({"rm", "-q", "gone.txt"});
  // Staged, so the new name is in the index and the pair is reported as one rename. The next line
  // moves a file on disk alone: its new name is untracked, and the expected answer is a deletion
  // and an addition.
  repo.git({"mv", "moved.txt", "renamed.txt"});
  std::filesystem::rename(repo.dir() / "unstaged-move.txt", repo.dir() / "elsewhere.txt");
  repo.write("edit.rs", "fn main() {\n    let x = 2;\n}\n");
  repo.remove("link-me");
  std::filesystem::create_symlink("edit.rs", repo.dir() / "link-me");
  repo.write("blob.bin", std::string("\0\1\2\4binary", 10));

  DiffModel model = ok(diff_working_tree(repo.root()));
  struct Case {
    const char* path;
    FileStatus status;
    std::optional<std::string> old_path;
    bool binary;
    uint32_t adds, dels;
  } cases[] = {
      {"gone.txt", FileStatus::Deleted, std::nullopt, false, 0, 2},
      {"renamed.txt", FileStatus::Renamed, "moved.txt", false, 0, 0},
      {"unstaged-move.txt", FileStatus::Deleted, std::nullopt, false, 0, 1},
      {"elsewhere.txt", FileStatus::Added, std::nullopt, false, 1, 0},
      {"edit.rs", FileStatus::Modified, std::nullopt, false, 1, 1},
      // The file's line deleted, the link's target added.
      {"link-me", FileStatus::Typechange, std::nullopt, false, 1, 1},
      {"blob.bin", FileStatus::Modified, std::nullopt, true, 0, 0},
  };
  // With the count equal and each expected path found below, there is no room for an extra entry,
  // such as the old name of the staged rename.
  EXPECT_EQ(model.files.size(), std::size(cases));
  uint32_t adds = 0, dels = 0;
  for (const auto& c : cases) {
    const FileDiff* f = find(model, c.path);
    ASSERT_NE(f, nullptr) << c.path;
    EXPECT_EQ(f->status, c.status) << c.path;
    EXPECT_EQ(f->old_path, c.old_path) << c.path;
    EXPECT_EQ(f->binary, c.binary) << c.path;
    EXPECT_EQ(f->adds, c.adds) << c.path;
    EXPECT_EQ(f->dels, c.dels) << c.path;
    // A binary change has no lines to show, and this rename left the content as it was, so neither
    // may have a hunk.
    if (c.binary || c.status == FileStatus::Renamed) {
      EXPECT_TRUE(f->hunks.empty()) << c.path;
    }
    adds += f->adds;
    dels += f->dels;
  }
  // The totals must be the sums over the files, here 3 added and 5 deleted: the additions come
  // from elsewhere.txt, edit.rs and link-me, the deletions from gone.txt (2), unstaged-move.txt,
  // edit.rs and link-me.
  EXPECT_EQ(model.total_adds, adds);
  EXPECT_EQ(model.total_dels, dels);
  for (const auto& l : find(model, "gone.txt")->hunks.at(0).lines) EXPECT_EQ(l.new_no, std::nullopt);
}

TEST(DiffWorkingTree, ExactJsonWithEmphasis) {
  GitRepo repo;
  repo.write("src/a.ts", "const a = 1;\nkeep\n");
  repo.commit_all("base");
  repo.write("src/a.ts", "const a = 2;\nkeep\n");
  repo.write("z.txt", "z\n");
  // Key order, nulls and left-out keys are part of the format. Emphasis offsets are half-open: in
  // "const a = 1;" the digit is at 10 and the semicolon at 11, so 10 to 12 covers "1;". Context
  // lines and added lines without a partner have no emphasis key.
  const std::string expected =
      R"({"files":[{"path":"src/a.ts","oldPath":null,"status":"modified","binary":false,"lang":"ts",)"
      R"("adds":1,"dels":1,"hunks":[{"header":"@@ -1,2 +1,2 @@","oldStart":1,"oldLines":2,"newStart":1,)"
      R"("newLines":2,"lines":[{"kind":"del","oldNo":1,"newNo":null,"content":"const a = 1;",)"
      R"("emphasis":[{"start":10,"end":12}]},{"kind":"add","oldNo":null,"newNo":1,"content":"const a = 2;",)"
      R"("emphasis":[{"start":10,"end":12}]},{"kind":"context","oldNo":2,"newNo":2,"content":"keep"}]}]},)"
      R"({"path":"z.txt","oldPath":null,"status":"added","binary":false,"lang":null,"adds":1,"dels":0,)"
      R"("hunks":[{"header":"@@ -0,0 +1 @@","oldStart":0,"oldLines":0,"newStart":1,"newLines":1,)"
      R"("lines":[{"kind":"add","oldNo":null,"newNo":1,"content":"z"}]}]}],"totalAdds":2,"totalDels":1})";
  EXPECT_EQ(to_json(ok(diff_working_tree(repo.root()))).dump(), expected);
  auto streamed = working_tree_diff_wire(repo.root());
  ASSERT_TRUE(streamed.ok());
  EXPECT_EQ(streamed->text, expected);
}

TEST(DiffWorkingTree, LineEndingsMarkersHeadersAndInvalidUtf8) {
  GitRepo repo;
  repo.write("crlf.txt", "one\r\ntwo\r\n");
  // Two carriage returns before the line feed here and three in the changed version: the whole run
  // has to go, not just the one of a CRLF ending.
  repo.write("crs.txt", "x\r\r\n");
  repo.write("nonl.txt", "first\nlast");
  repo.write("func.c", "int main(void)\r\n{\n  a;\n  b;\n  c;\n  d;\n  e;\n}\n");
  repo.write("bad.txt", "caf\xE9 = 1\n");
  repo.write("escapes.txt", "plain\n");
  repo.commit_all("base");
  // Holds what a JSON string must escape (tab, quotes, backslash, control bytes) next to DEL and a
  // multi-byte character that need no escape. The last check of this test uses it to hold the two
  // JSON writers to the same choices.
  repo.write("escapes.txt", "tab\there \"q\" back\\slash \x01\x1f\x7f \xE2\x82\xAC\n");
  repo.write("crlf.txt", "one\r\nTWO\r\n");
  repo.write("crs.txt", "y\r\r\r\n");
  repo.write("nonl.txt", "first\nLAST");
  repo.write("func.c", "int main(void)\r\n{\n  a;\n  b;\n  c;\n  d;\n  E;\n}\n");
  repo.write("bad.txt", "caf\xE9 = 2\n");

  DiffModel model = ok(diff_working_tree(repo.root()));
  EXPECT_EQ(contents(*find(model, "crlf.txt"), LineKind::Add), std::vector<std::string>{"TWO"});
  EXPECT_EQ(contents(*find(model, "crs.txt"), LineKind::Add), std::vector<std::string>{"y"});

  const FileDiff* nonl = find(model, "nonl.txt");
  ASSERT_EQ(nonl->hunks.size(), 1u);
  // The three are "first" as context, "last" deleted and "LAST" added.
  EXPECT_EQ(nonl->hunks[0].lines.size(), 3u) << "the no-newline markers are not lines";
  EXPECT_EQ(nonl->adds, 1u);
  EXPECT_EQ(nonl->dels, 1u);

  const Hunk& func = find(model, "func.c")->hunks.at(0);
  // Function context kept as libgit2 gives it, line feed removed.
  EXPECT_EQ(func.header, "@@ -4,5 +4,5 @@ int main(void)");

  const FileDiff* bad = find(model, "bad.txt");
  const DiffLine& del = bad->hunks.at(0).lines.at(0);
  // The lone byte E9 is not valid UTF-8 and becomes U+FFFD. In the converted text "caf" takes
  // bytes 0 to 2, the replacement 3 to 5 and " = " 6 to 8, which puts the changed digit at 9.
  EXPECT_EQ(del.content, "caf\xEF\xBF\xBD = 1");
  // Offsets count the three bytes of U+FFFD.
  EXPECT_EQ(del.emphasis, (std::vector<EmphasisSpan>{{9, 10}}));
  EXPECT_EQ(to_json_text(model), to_json(model).dump());
}

TEST(DiffWorkingTree, LongLinesAreSentWhole) {
  GitRepo repo;
  std::string line;
  for (int i = 0; i < 20000; ++i) line += "tok" + std::to_string(i) + " ";
  repo.write("min.js", line + "\n");
  repo.commit_all("base");
  std::string changed = line;
  // Byte 50000 is the last digit of "tok6388", so the five bytes replaced are "8 tok" and two
  // tokens become "tok638XXXXX6389". The length stays the same, which the size check below relies
  // on.
  changed.replace(50000, 5, "XXXXX");
  repo.write("min.js", changed + "\n");
  DiffModel model = ok(diff_working_tree(repo.root()));
  const FileDiff& f = model.files.at(0);
  const DiffLine& add = f.hunks.at(0).lines.at(1);
  EXPECT_EQ(add.content.size(), line.size());
  ASSERT_EQ(add.emphasis.size(), 1u);
  // Inequalities, because a span may be widened to whole tokens around the changed bytes; it must
  // still contain 50000 to 50005.
  EXPECT_LE(add.emphasis[0].start, 50000u);
  EXPECT_GE(add.emphasis[0].end, 50005u);
}

// A file of long lines rewritten throughout has its emphasis cut off after a
// few pairs by the file's budget, the same way on every run; files of
// ordinary changes in the same diff keep all their spans.
TEST(DiffWorkingTree, EmphasisBudgetCutsOffAFileOfRewrittenLongLines) {
  GitRepo repo;
  // A fixed seed, and the remainder instead of a standard distribution, whose results differ
  // between libraries, give the same text on each run and platform.
  std::mt19937 rng(21);
  auto words = [&](size_t n) {
    std::string s;
    for (size_t w = 0; w < n; ++w) s += (w ? " " : "") + std::to_string(rng() % 100000);
    return s;
  };
  // The three shapes separate the causes of cost. Short lines rewritten 5000 times and very long
  // lines with one byte changed must both keep their spans; just the long lines that are also
  // rewritten throughout may run out of budget.
  struct File {
    const char* path;
    size_t lines, words;
    bool rewrite;  // every line replaced, or one word of each changed
  } files[] = {
      {"wall.txt", 200, 1500, true},
      {"lockfile.txt", 5000, 4, true},
      {"bundle.min.js", 40, 5000, false},
  };
  std::vector<std::string> before(std::size(files)), after(std::size(files));
  for (size_t f = 0; f < std::size(files); ++f) {
    for (size_t l = 0; l < files[f].lines; ++l) {
      std::string old_line = words(files[f].words);
      std::string new_line = old_line;
      // In the file that is not rewritten, one byte in the middle of the line becomes "#", which
      // leaves nearly everything in the pair alike.
      if (files[f].rewrite)
        new_line = words(files[f].words);
      else
        new_line.replace(new_line.size() / 2, 1, "#");
      before[f] += old_line + "\n";
      after[f] += new_line + "\n";
    }
    repo.write(files[f].path, before[f]);
  }
  repo.commit_all("base");
  for (size_t f = 0; f < std::size(files); ++f) repo.write(files[f].path, after[f]);

  DiffModel model = ok(diff_working_tree(repo.root()));
  for (const File& file : files) {
    const FileDiff* diff = find(model, file.path);
    ASSERT_NE(diff, nullptr) << file.path;
    size_t dels = 0, with_spans = 0;
    // The comma keeps both counts under the one condition: a deleted line is counted, and counted
    // again as having spans if its emphasis is not empty.
    for (const auto& h : diff->hunks)
      for (const auto& l : h.lines)
        if (l.kind == LineKind::Del) ++dels, with_spans += !l.emphasis.empty();
    // Checked first, since the span counts below mean something only if each line of the file was
    // seen as changed.
    ASSERT_EQ(dels, file.lines) << file.path;
    if (std::string_view(file.path) == "wall.txt") {
      EXPECT_GE(with_spans, 1u) << "the first pairs still get spans";
      EXPECT_LE(with_spans, 10u) << "the budget ends the file's emphasis after a few pairs";
    } else {
      EXPECT_EQ(with_spans, file.lines) << file.path << " is ordinary: all its pairs get spans";
    }
  }
  EXPECT_EQ(ok(diff_working_tree(repo.root())), model) << "the cut-off is the same on every run";
}

// The same diff built on one thread through the public steps.
DiffModel serial_model(const GitRepo& repo, const char* old_rev, const char* new_rev) {
  git_repository* raw_repo = nullptr;
  EXPECT_EQ(git_repository_open(&raw_repo, repo.root().c_str()), 0);
  Repository handle(raw_repo);
  // The suffix peels a commit down to its tree, "HEAD" becoming "HEAD^{tree}", and that is what
  // makes the casts to git_tree below valid.
  auto tree = [&](const char* rev) {
    git_object* obj = nullptr;
    EXPECT_EQ(git_revparse_single(&obj, handle.get(), (std::string(rev) + "^{tree}").c_str()), 0);
    return Object(obj);
  };
  Object old_tree = tree(old_rev);
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  // Without this flag libgit2 reports a file that became a link as a deletion and an addition, not
  // as one type change.
  opts.flags |= GIT_DIFF_INCLUDE_TYPECHANGE;
  git_diff* raw = nullptr;
  if (new_rev) {
    Object new_tree = tree(new_rev);
    EXPECT_EQ(git_diff_tree_to_tree(&raw, handle.get(), reinterpret_cast<git_tree*>(old_tree.get()),
                                    reinterpret_cast<git_tree*>(new_tree.get()), &opts),
              0);
  } else {
    // Untracked files are listed one by one instead of as their folder, and with their text, so
    // that they get lines like other added files.
    opts.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS | GIT_DIFF_SHOW_UNTRACKED_CONTENT;
    EXPECT_EQ(git_diff_tree_to_workdir_with_index(&raw, handle.get(), reinterpret_cast<git_tree*>(old_tree.get()),
                                                  &opts),
              0);
  }
  Diff diff(raw);
  // Pairing rewrites the diff's list of files, so it has to come before the model is built from
  // that list.
  EXPECT_TRUE(detect_renames(diff.get()).ok());
  return ok(build_diff_model(diff.get(), new_rev ? nullptr : handle.get()));
}

// Enough files for helper threads to share the work, with every kind of
// delta: renames (staged and committed), binary files, a type change,
// deletions, untracked folders, and edited lines that get emphasis. The
// shared result must be the single-thread result, byte for byte.
TEST(Diff, LargeDiffsShareTheWorkAndMatchTheSerialModel) {
  GitRepo repo;
  auto text = [](int i, int version) {
    std::string s;
    for (int l = 0; l < 12; ++l) s += "line " + std::to_string(l) + " of file " + std::to_string(i) + (l % 4 == version ? " edited" : "") + "\n";
    return s;
  };
  auto name = [](int i) { return "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".c"; };
  for (int i = 0; i < 400; ++i) repo.write(name(i), text(i, 9));
  repo.write("img.bin", std::string("\0\1\2", 3));
  repo.write("d1/link", "a plain file\n");
  repo.commit_all("base");
  for (int i = 0; i < 400; ++i) repo.write(name(i), text(i, 1));
  std::filesystem::create_directories(repo.dir() / "moved");
  repo.git({"mv", "d0/f0.c", "moved/f0.c"});
  repo.write("img.bin", std::string("\0\1\3", 3));
  repo.remove("d3/f3.c");
  repo.write("fresh.md", "nothing like the others\n");
  // Gives 402 files against the commit before: 398 edited in place, f0 renamed, f3 deleted,
  // img.bin changed and fresh.md added. The plain file d1/link is untouched here.
  repo.commit_all("edit everything");
  // Left uncommitted for the working-tree case. Number 0 was moved in the last commit, so writing
  // it brings d0/f0.c back as a new untracked file.
  for (int i = 0; i < 400; i += 2) repo.write(name(i), text(i, 2));
  repo.git({"mv", "d2/f2.c", "moved/f2.c"});
  repo.remove("d4/f4.c");
  repo.write("img.bin", std::string("\0\2\3", 3));
  repo.remove("d1/link");
  std::filesystem::create_symlink("f1.c", repo.dir() / "d1/link");
  repo.write("untracked/new.txt", "new\n");
  repo.write("untracked/deeper/more.txt", "more\n");

  // The working tree's 204 files are the 200 even-numbered ones (f0 added, f2 renamed, f4 deleted,
  // the others edited), img.bin, the type change of d1/link and the two untracked files.
  struct Case {
    const char* source;
    std::function<CoreResult<DiffModel>()> shared;
    // The same diff written as JSON while its files are built.
    std::function<CoreResult<DiffWire>()> streamed;
    const char* old_rev;
    const char* new_rev;  // none: the working tree
    size_t files;
  } cases[] = {
      {"range", [&] { return diff_range(repo.root(), "HEAD~1", "HEAD"); },
       [&] { return range_diff_wire(repo.root(), "HEAD~1", "HEAD"); }, "HEAD~1", "HEAD", 402},
      {"commit", [&] { return diff_commit(repo.root(), "HEAD"); }, [&] { return commit_diff_wire(repo.root(), "HEAD"); },
       "HEAD~1", "HEAD", 402},
      {"working tree", [&] { return diff_working_tree(repo.root()); },
       [&] { return working_tree_diff_wire(repo.root()); }, "HEAD", nullptr, 204},
  };
  // Every thread count, and backlogs from none to more than the answer: with
  // a one-byte backlog every file waits to be handed on, so the calling
  // thread builds the next one itself or waits for the helper at it.
  struct Sharing {
    const char* name;
    PlanSharing sharing;
  } sharings[] = {
      {"as shipped", PlanSharing{}},
      {"many helpers", {16, PlanSharing{}.backlog_bytes}},
      {"one-byte backlog", {16, 1}},
      {"small backlog", {32, 20000}},
  };
  const PlanSharing shipped = plan_sharing();
  for (const auto& s : sharings) {
    SCOPED_TRACE(s.name);
    plan_sharing() = s.sharing;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.source);
      DiffModel shared = ok(c.shared());
      EXPECT_EQ(shared.files.size(), c.files);
      // One text is held against three others: the single-thread model's, the general JSON
      // writer's and the streamed answer's. A file out of order or lost between threads shows up
      // as a difference.
      const std::string json = to_json_text(shared);
      EXPECT_EQ(json, to_json_text(serial_model(repo, c.old_rev, c.new_rev)));
      EXPECT_EQ(json, to_json(shared).dump());
      auto streamed = c.streamed();
      ASSERT_TRUE(streamed.ok()) << core_error_message(streamed.error());
      EXPECT_EQ(streamed->text, json);
      EXPECT_EQ(hunk_lists_fault(*streamed), "");
      // Guards the comparisons above: if the diff no longer held a rename, a binary file or
      // emphasis, they could pass without covering those kinds.
      EXPECT_NE(json.find("\"renamed\""), std::string::npos);
      EXPECT_NE(json.find("\"binary\":true"), std::string::npos);
      EXPECT_NE(json.find("\"emphasis\""), std::string::npos);
    }
  }
  plan_sharing() = shipped;
}

// Handles are kept between calls; what the repository became in between
// must show all the same.
TEST(Diff, WarmCallsSeeNewCommitsConfigurationAndRemoval) {
  GitRepo repo;
  repo.write("a.sh", "echo a\n");
  repo.commit_all("a");
  // Asked before the next commit on purpose, so that the following call meets whatever was kept
  // from this one.
  EXPECT_EQ(ok(diff_commit(repo.root(), "HEAD")).files.at(0).path, "a.sh");
  repo.write("b.txt", "b\n");
  repo.commit_all("b");
  EXPECT_EQ(ok(diff_commit(repo.root(), "HEAD")).files.at(0).path, "b.txt");

  std::filesystem::permissions(repo.dir() / "a.sh", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(ok(diff_working_tree(repo.root())).files.size(), 1u) << "a mode change";
  // With this off git ignores the executable bit, so the mode change just listed must vanish
  // although no file was touched. A kept handle that went on with its old configuration would
  // still report it.
  repo.git({"config", "core.filemode", "false"});
  EXPECT_TRUE(ok(diff_working_tree(repo.root())).files.empty());

  // The folder stays and just the repository inside it goes, so an answer from a kept handle would
  // show up here as a diff instead of the error.
  std::filesystem::remove_all(repo.dir() / ".git");
  EXPECT_EQ(diff_commit(repo.root(), "HEAD").error(), CoreError::not_a_repository());
  EXPECT_EQ(diff_working_tree(repo.root()).error(), CoreError::not_a_repository());
}

TEST(DiffCommit, RevisionsAndParents) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  std::string root = repo.commit_all("root");
  repo.write("b.txt", "b\n");
  std::string second = repo.commit_all("second");
  // An annotated tag is an object of its own that points at the commit, so the revision has to be
  // peeled before it can be diffed.
  repo.git({"tag", "-a", "-m", "tagged", "v1"});
  // The name could also be read as the start of a commit id; the branch must win.
  repo.git({"branch", "cafe"});
  repo.write("c.txt", "c\n");
  repo.commit_all("third");

  // A root commit has no parent, so its files are compared with nothing and come out as added.
  DiffModel root_model = ok(diff_commit(repo.root(), root));
  ASSERT_EQ(root_model.files.size(), 1u);
  EXPECT_EQ(root_model.files[0].status, FileStatus::Added);

  struct Case {
    std::string rev;
    const char* added;
  } cases[] = {
      {second, "b.txt"},
      {"HEAD~1", "b.txt"},
      {"v1", "b.txt"},
      {"cafe", "b.txt"},
      {second.substr(0, 8), "b.txt"},
      {"main", "c.txt"},
  };
  for (const auto& c : cases) {
    DiffModel m = ok(diff_commit(repo.root(), c.rev));
    ASSERT_EQ(m.files.size(), 1u) << c.rev;
    EXPECT_EQ(m.files[0].path, c.added) << c.rev;
  }
  // Forty f's have the form of a full id but name no object, and "abc1234" has the form of a short
  // one. The last has a NUL after "HEAD": cut off there, it would resolve to a real commit, so the
  // full length must count, in the error as well.
  for (const std::string& bad : std::vector<std::string>{"no-such-branch", "", std::string(40, 'f'), "abc1234",
                                                          std::string("HEAD\0x", 6)}) {
    auto r = diff_commit(repo.root(), bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), CoreError::unknown_revision(bad));
  }
}

// A commit's diff is kept between calls; each answer must still be what a
// fresh computation gives after whatever else libgit2 reads has changed.
TEST(DiffCommit, KeptDiffFollowsAttributesAndConfiguration) {
  GitRepo repo;
  // The first line is not indented, so git takes it by default as the function context of the hunk
  // at the file's end. The driver set up later picks the line "  x5" instead, which makes that
  // configuration visible in the hunk header.
  std::string lines = "SECTION one\n";
  for (int i = 0; i < 20; ++i) lines += "  x" + std::to_string(i) + "\n";
  repo.write("a.ts", "export const a = 1;\n");
  repo.write("notes/b.txt", lines);
  repo.write("notes/c.txt", "c\n");
  repo.commit_all("base");
  repo.write("a.ts", "export const a = 2;\n");
  repo.write("notes/b.txt", lines + "  tail\n");
  repo.write("notes/c.txt", "c2\n");
  const std::string rev = repo.commit_all("change");
  // Cloned before any attributes are written. It shares the commit id with `repo` but none of the
  // later changes.
  GitRepo clone = repo.clone();

  auto fresh = [&](const GitRepo& r) { return to_json_text(ok(diff_commit(r.root(), rev))); };
  auto answer = [&](const GitRepo& r) {
    auto json = commit_diff_wire(r.root(), rev);
    if (!json) ADD_FAILURE() << core_error_message(json.error());
    return json ? json->text : std::string();
  };
  // The steps build on one another and their order matters: the driver's configuration has an
  // effect just because the step before names that driver, and the last step removes the file that
  // the second one wrote.
  struct Case {
    const char* change;
    std::function<void()> make;
  } cases[] = {
      {"a work-tree attributes file", [&] { repo.write(".gitattributes", "*.ts -diff\n"); }},
      {"a folder's attributes file", [&] { repo.write("notes/.gitattributes", "c.txt binary\n"); }},
      {"the repository's own attributes", [&] { repo.write(".git/info/attributes", "b.txt -diff\n"); }},
      {"a driver named in place of binary", [&] { repo.write(".git/info/attributes", "b.txt diff=sections\n"); }},
      {"the named driver's configuration", [&] { repo.git({"config", "diff.sections.xfuncname", "^  x5$"}); }},
      {"an attributes file removed", [&] { repo.remove("notes/.gitattributes"); }},
  };
  std::string before = answer(repo);
  EXPECT_EQ(before, fresh(repo));
  const std::string clone_before = answer(clone);
  for (const Case& c : cases) {
    c.make();
    const std::string now = answer(repo);
    EXPECT_EQ(now, fresh(repo)) << c.change;
    // Each step has to alter the answer. Without this check a step with no effect would let a
    // stale kept diff pass the comparison above.
    EXPECT_NE(now, before) << c.change << " did not show";
    before = now;
  }
  // Fails if a kept diff were found by commit id alone, without regard to the repository it was
  // made for.
  EXPECT_EQ(answer(clone), clone_before) << "the clone has the same commit, not the same attributes";
  EXPECT_EQ(answer(repo), fresh(repo)) << "asked again";
}

TEST(DiffCommit, MergeCommitAgainstFirstParentAndCopiesAreAdds) {
  GitRepo repo;
  repo.write("base.txt", "shared text\nwith lines\nenough to match\n");
  repo.commit_all("base");
  repo.git({"checkout", "-q", "-b", "side"});
  repo.write("side.txt", "side\n");
  repo.commit_all("side");
  repo.git({"checkout", "-q", "main"});
  repo.write("main.txt", "main\n");
  repo.write("copy.txt", "shared text\nwith lines\nenough to match\n");
  std::string main_tip = repo.commit_all("main with a copy");
  repo.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});

  // Against the first parent, main's tip, the merge brings in side.txt alone; main.txt and
  // copy.txt were there already.
  DiffModel merge = ok(diff_commit(repo.root(), "HEAD"));
  ASSERT_EQ(merge.files.size(), 1u);
  EXPECT_EQ(merge.files[0].path, "side.txt");

  // base.txt still exists beside its copy, so there is no deleted file to pair with and the copy
  // is a plain addition without an old path.
  DiffModel copy = ok(diff_commit(repo.root(), main_tip));
  const FileDiff* f = find(copy, "copy.txt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->status, FileStatus::Added);
  EXPECT_EQ(f->old_path, std::nullopt);
}

TEST(DiffRange, MergeBaseAndErrors) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  repo.commit_all("base");
  repo.git({"checkout", "-q", "-b", "feature"});
  repo.write("feature.txt", "f\n");
  repo.commit_all("feature work");
  repo.git({"checkout", "-q", "main"});
  repo.write("later-on-main.txt", "m\n");
  repo.commit_all("main moves on");
  // An orphan branch starts without a parent but keeps the index and the files on disk. Emptying
  // the index leaves other.txt as the sole content of the new root commit, and the forced checkout
  // at the end may write over the files left untracked.
  repo.git({"checkout", "-q", "--orphan", "unrelated"});
  repo.git({"rm", "-rq", "--cached", "."});
  repo.write("other.txt", "o\n");
  repo.git({"add", "other.txt"});
  repo.commit_index("unrelated root");
  repo.git({"checkout", "-q", "-f", "main"});

  // The diff starts at the merge base, not at main's tip; from the tip, later-on-main.txt would be
  // listed as deleted.
  DiffModel range = ok(diff_range(repo.root(), "main", "feature"));
  ASSERT_EQ(range.files.size(), 1u);
  EXPECT_EQ(range.files[0].path, "feature.txt");
  EXPECT_TRUE(ok(diff_range(repo.root(), "main", "main")).files.empty());

  struct Case {
    const char* base;
    const char* head;
    CoreError error;
  } cases[] = {
      {"main", "unrelated", CoreError::no_common_ancestor("main", "unrelated")},
      {"nope-base", "nope-head", CoreError::unknown_revision("nope-base")},
      {"main", "nope-head", CoreError::unknown_revision("nope-head")},
  };
  // When neither revision exists, it is the base that the error names.
  for (const auto& c : cases) {
    auto r = diff_range(repo.root(), c.base, c.head);
    ASSERT_FALSE(r.ok()) << c.base << " " << c.head;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(core_error_message(diff_range(repo.root(), "main", "unrelated").error()),
            "no common ancestor between 'main' and 'unrelated'");
}

TEST(Diff, NonAsciiAndInvalidUtf8Names) {
  // Both in the repository's own path and in the names of the changed files.
  for (const char* repo_name : {"r\xC3\xA9po", "bad\xFFrepo"}) {
    SCOPED_TRACE(repo_name);
    GitRepo repo(repo_name);
    repo.write("keep.txt", "k\n");
    repo.commit_all("base");
    struct Case {
      std::string written;
      std::string path;  // as the model gives it
      std::optional<std::string> lang;
    } cases[] = {
        {"na\xC3\xAFve.rs", "na\xC3\xAFve.rs", "rust"},
        {"\xE6\x97\xA5\xE6\x9C\xAC/Makefile", "\xE6\x97\xA5\xE6\x9C\xAC/Makefile", "make"},
        // Converted, the name would look like an ordinary Python file.
        {"bad\xFF.py", "bad\xEF\xBF\xBD.py", std::nullopt},
        {"caf\xE9.md", "caf\xEF\xBF\xBD.md", std::nullopt},
        // Only the file name decides.
        {"dir\xFE/ok.go", "dir\xEF\xBF\xBD/ok.go", "go"},
    };
    for (const auto& c : cases) repo.write(c.written, "line\n");
    // A fatal check inside the lambda leaves the lambda alone, so the other two sources are still
    // checked after one fails.
    auto check = [&](const DiffModel& model, const char* source) {
      ASSERT_EQ(model.files.size(), std::size(cases)) << source;
      for (const auto& c : cases) {
        const FileDiff* f = find(model, c.path);
        ASSERT_NE(f, nullptr) << source << ": " << c.path;
        EXPECT_EQ(f->lang, c.lang) << source << ": " << c.path;
        EXPECT_EQ(f->status, FileStatus::Added) << source << ": " << c.path;
      }
      EXPECT_EQ(to_json_text(model), to_json(model).dump());
    };
    // Has to run before the commit below: the files are untracked now, and once committed they are
    // no change of the working tree.
    check(ok(diff_working_tree(repo.root())), "working tree");
    repo.commit_all("names");
    check(ok(diff_commit(repo.root(), "HEAD")), "commit");
    check(ok(diff_range(repo.root(), "HEAD~1", "HEAD")), "range");
  }
}

// Sparse checkout leaves the files outside its cone out of the work tree,
// marked skip-worktree in the index: git sees no change there.
TEST(DiffWorkingTree, FilesSparseCheckoutLeavesOutAreNoChange) {
  GitRepo repo;
  repo.write("in/a.txt", "a\n");
  repo.write("out/b.txt", "b\n");
  repo.write("out/deep/c.txt", "c\n");
  repo.write("top.txt", "top\n");
  repo.commit_all("base");
  repo.git({"sparse-checkout", "set", "in"});
  // Makes sure the sparse checkout took effect; with the files still on disk the empty diff
  // expected first would prove nothing.
  ASSERT_FALSE(std::filesystem::exists(repo.dir() / "out"));

  struct Case {
    const char* step;
    std::function<void()> make;
    std::vector<std::string> paths;  // what the diff lists
  } cases[] = {
      {"a clean sparse checkout", [] {}, {}},
      {"an edit inside the cone", [&] { repo.write("in/a.txt", "a, edited\n"); }, {"in/a.txt"}},
      {"a file left out by hand and deleted",
       [&] {
         repo.git({"checkout", "--", "in/a.txt"});
         repo.git({"update-index", "--skip-worktree", "top.txt"});
         repo.remove("top.txt");
       },
       {}},
      {"a tracked file deleted from the cone", [&] { repo.remove("in/a.txt"); }, {"in/a.txt"}},
      {"a file outside the cone staged for deletion",
       [&] {
         repo.git({"rm", "-q", "--cached", "--sparse", "out/b.txt"});
       },
       {"in/a.txt", "out/b.txt"}},
  };
  // The steps are made on one repository and add up: in/a.txt, deleted in the fourth, is still
  // listed in the fifth. There out/b.txt has left the index and is a real deletion, while
  // out/deep/c.txt is merely absent from disk and stays unlisted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    c.make();
    const DiffModel model = working_tree_everywhere(repo);
    std::vector<std::string> paths;
    for (const auto& f : model.files) paths.push_back(f.path);
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(printed(model), printed_by_git(repo, {"diff", "HEAD"}));
    auto info = repo_info(repo.root());
    ASSERT_TRUE(info.ok());
    // The dirty flag must agree with the diff just computed as well as with git's own status.
    EXPECT_EQ(info->is_dirty, !c.paths.empty());
    EXPECT_EQ(info->is_dirty, !repo.git({"status", "--porcelain"}).empty());
  }
}

// A merge or rebase stopped on a conflict leaves the conflicted files in the
// index's conflict stages; the diff shows each as the work tree has it
// against HEAD, conflict markers and all, as `git diff HEAD` does.
TEST(DiffWorkingTree, ConflictedPathsAreTheWorkTreeFileAgainstHead) {
  struct Case {
    const char* stopped;
    std::function<void(GitRepo&)> make;
    std::vector<std::string> paths;
  } cases[] = {
      {"a merge",
       [](GitRepo& repo) {
         repo.write("f.txt", "a\nb\nc\n");
         repo.write("gone.txt", "x\n");
         repo.write("g.txt", "g\n");
         repo.commit_all("base");
         repo.diverge(
             "other",
             [&] {
               repo.write("f.txt", "a\nB from other\nc\n");
               repo.write("gone.txt", "x\ny\n");
               repo.write("g.txt", "g from other\n");
             },
             [&] {
               repo.write("f.txt", "a\nB from main\nc\n");
               repo.remove("gone.txt");
             });
         // Git exits with an error when it stops on a conflict and the fixture turns that into an
         // exception. It is expected here, and the repository is left in the middle of the merge.
         EXPECT_THROW(repo.git({"merge", "other"}), std::runtime_error);
       },
       // Content and modify/delete conflicts, and a file merged cleanly.
       {"f.txt", "g.txt", "gone.txt"}},
      {"a rebase",
       [](GitRepo& repo) {
         repo.write("f.txt", "a\nb\n");
         repo.commit_all("base");
         repo.diverge(
             "topic", [&] { repo.write("f.txt", "a\ntopic\n"); }, [&] { repo.write("f.txt", "a\nmain\n"); });
         repo.git({"checkout", "-q", "topic"});
         EXPECT_THROW(repo.git({"rebase", "main"}), std::runtime_error);
       },
       {"f.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopped);
    GitRepo repo;
    c.make(repo);
    // Confirms that the index really holds conflict stages before the diff is judged.
    ASSERT_NE(repo.git({"ls-files", "--unmerged"}), "");
    const DiffModel model = working_tree_everywhere(repo);
    std::vector<std::string> paths;
    for (const auto& f : model.files) paths.push_back(f.path);
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(printed(model), printed_by_git(repo, {"diff", "HEAD"}));
    const FileDiff* f = find(model, "f.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->status, FileStatus::Modified);
    // The file on disk has the markers around both versions, and the line kept from HEAD is
    // context, so the first added line is the opening marker. It reads the same in a rebase, where
    // HEAD is the commit being rebased onto.
    EXPECT_EQ(contents(*f, LineKind::Add).at(0), "<<<<<<< HEAD");
  }
}

// A type change, which libgit2 lists without lines, shows the old side's
// text deleted and the new side's added, in the two hunks of git's two
// patches for the path.
TEST(Diff, TypeChangeShowsTheOldAndTheNewSide) {
  GitRepo repo;
  repo.write("target.txt", "the target\n");
  repo.write("plain.txt", "one\ntwo\n");
  // A link's content is its target's path without a line feed, so it diffs as the single line
  // "target.txt".
  std::filesystem::create_symlink("target.txt", repo.dir() / "link");
  repo.commit_all("base");
  repo.remove("link");
  repo.write("link", "now a file\nof two lines\n");
  repo.remove("plain.txt");
  std::filesystem::create_symlink("target.txt", repo.dir() / "plain.txt");

  // Order matters: the working tree is compared while the changes are uncommitted, the second case
  // commits them, and the third needs that commit as HEAD. The model is made before git is asked,
  // so both see the same state.
  struct Case {
    const char* source;
    std::function<DiffModel()> model;
    std::vector<std::string> git_args;
  } cases[] = {
      {"working tree", [&] { return working_tree_everywhere(repo); }, {"diff", "HEAD"}},
      {"commit",
       [&] {
         repo.commit_all("types changed");
         return ok(diff_commit(repo.root(), "HEAD"));
       },
       {"diff", "HEAD~1", "HEAD"}},
      {"range", [&] { return ok(diff_range(repo.root(), "HEAD~1", "HEAD")); }, {"diff", "HEAD~1", "HEAD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const DiffModel model = c.model();
    ASSERT_EQ(model.files.size(), 2u);
    for (const FileDiff& f : model.files) {
      EXPECT_EQ(f.status, FileStatus::Typechange) << f.path;
      EXPECT_EQ(f.binary, false) << f.path;
    }
    EXPECT_EQ(printed(model),
              (std::vector<std::string>{"file link", "@@ -1 +0,0 @@", "-target.txt", "@@ -0,0 +1,2 @@", "+now a file",
                                        "+of two lines", "file plain.txt", "@@ -1,2 +0,0 @@", "-one", "-two",
                                        "@@ -0,0 +1 @@", "+target.txt"}));
    EXPECT_EQ(printed(model), printed_by_git(repo, c.git_args));
    // "link" gives two added lines and one deleted, "plain.txt" one added and two deleted.
    EXPECT_EQ(model.total_adds, 3u);
    EXPECT_EQ(model.total_dels, 3u);
    EXPECT_EQ(to_json_text(model), to_json(model).dump());
  }
}

// The path has to be the repository's own root: unlike the git command, these calls do not search
// the parent folders for one.
TEST(Diff, SubfolderIsNotARepository) {
  GitRepo repo;
  repo.write("sub/a.txt", "a\n");
  repo.commit_all("base");
  const std::string sub = (repo.dir() / "sub").string();
  EXPECT_EQ(diff_working_tree(sub).error(), CoreError::not_a_repository());
  EXPECT_EQ(diff_commit(sub, "HEAD").error(), CoreError::not_a_repository());
  EXPECT_EQ(diff_range(sub, "HEAD", "HEAD").error(), CoreError::not_a_repository());
}

}  // namespace
}  // namespace tavro::core
