#include "core/work_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/diff.h"
#include "core/diff_plan.h"
#include "core/testing/diff_models.h"
#include "core/testing/git_fixture.h"

namespace tavro::core {
namespace {

using testing::GitRepo;

std::string numbered_lines(int count, std::string_view tag) {
  std::string text;
  for (int l = 0; l < count; ++l) text += "line " + std::to_string(l) + (l % 7 ? "" : std::string(tag)) + "\n";
  return text;
}

// Truncates the file and writes `text` again in pieces, as an editor or a
// shell `>` does, so that readers meet it short.
void rewrite_in_place(const std::filesystem::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  const size_t piece = text.size() / 4 + 1;
  for (size_t at = 0; at < text.size(); at += piece) {
    const size_t n = std::min(piece, text.size() - at);
    ASSERT_EQ(::write(fd, text.data() + at, n), static_cast<ssize_t>(n));
    std::this_thread::yield();
  }
  ::close(fd);
}

// Files rewritten in place while several threads diff the working tree,
// with helper threads sharing the files: a file that shrinks under a diff
// must not bring the process down, whether libgit2 is reading it or the
// JSON writer and emphasis read its lines later. Every answer is a diff or
// names the file that changed.
TEST(WorkFiles, RewrittenInPlaceDuringConcurrentDiffs) {
  GitRepo repo;
  constexpr int kFiles = 4;
  const std::string versions[] = {numbered_lines(6000, " first"), numbered_lines(9000, " second version")};
  for (int f = 0; f < kFiles; ++f) repo.write("big" + std::to_string(f) + ".txt", numbered_lines(6000, ""));
  repo.commit_all("base");

  const PlanSharing shipped = plan_sharing();
  plan_sharing() = {1, size_t{64} << 10};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int n = 0; !stop.load(); ++n)
      rewrite_in_place(repo.dir() / ("big" + std::to_string(n % kFiles) + ".txt"), versions[n % 2]);
  });
  const std::regex named(R"(could not read 'big\d\.txt': it changed while the diff was being made)");
  std::atomic<int> answered{0}, failed{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&, t] {
      for (int i = 0; i < 8; ++i) {
        std::optional<CoreError> error;
        if ((t + i) % 2) {
          auto json = working_tree_diff_wire(repo.root());
          if (json) {
            EXPECT_TRUE(nlohmann::json::accept(json->text));
          } else {
            error = json.error();
          }
        } else if (auto model = diff_working_tree(repo.root()); !model) {
          error = model.error();
        }
        ++answered;
        if (!error) continue;
        ++failed;
        EXPECT_TRUE(std::regex_match(core_error_message(*error), named)) << core_error_message(*error);
      }
    });
  for (auto& r : readers) r.join();
  stop.store(true);
  writer.join();
  plan_sharing() = shipped;
  EXPECT_EQ(answered.load(), 24);
  RecordProperty("failed", failed.load());
}

// A file removed, or made other than a regular file, between the scan that
// lists it and its reading fails the try; the diff is tried once more, and a
// failure that remains names the file and what became of it. A file saved
// meanwhile is no failure: the diff shows what was read.
TEST(WorkFiles, ADiffIsTriedAgainOnceWhenAFileChangesUnderIt) {
  struct Case {
    const char* name;
    // Changes the working tree on try `n` (from 1), once the files are listed.
    std::function<void(const GitRepo&, int n)> change;
    int tries;
    const char* error;           // what the second failure reads; none: the answer holds `shown`
    const char* shown;           // a line the answer holds
    const char* gone = nullptr;  // a file the answer does not list
  };
  const Case cases[] = {
      // A file saved after the scan is shown as it was read, whatever size
      // the scan saw.
      {"saved longer once",
       [](const GitRepo& r, int n) {
         if (n == 1) r.write("a.txt", "saved\nlonger than before\n");
       },
       1, nullptr, "longer than before"},
      {"saved shorter on every try", [](const GitRepo& r, int n) { r.write("a.txt", std::string(size_t(n), 'x') + "\n"); },
       1, nullptr, "x"},
      {"temporary file gone once",
       [](const GitRepo& r, int n) {
         if (n == 1) r.remove("a.txt.tmp-1");
       },
       2, nullptr, "edited", "a.txt.tmp-1"},
      {"temporary file made a link once",
       [](const GitRepo& r, int n) {
         if (n != 1) return;
         r.remove("a.txt.tmp-1");
         std::filesystem::create_symlink("a.txt", r.dir() / "a.txt.tmp-1");
       },
       2, nullptr, "edited"},
      // An editor saving over and over: each scan lists a new temporary file,
      // renamed away before it is read.
      {"a new temporary file gone on every try",
       [](const GitRepo& r, int n) {
         std::filesystem::rename(r.dir() / ("a.txt.tmp-" + std::to_string(n)), r.dir() / "a.txt");
         r.write("a.txt.tmp-" + std::to_string(n + 1), "edited\n");
       },
       2, "could not read 'a.txt.tmp-2': it was removed while the diff was being made", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool as_json : {true, false}) {
      SCOPED_TRACE(as_json ? "json" : "model");
      GitRepo repo;
      repo.write("a.txt", "base\n");
      repo.commit_all("base");
      repo.write("a.txt", "edited\n");
      repo.write("a.txt.tmp-1", "edited\n");
      int tries = 0;
      const OnListed on_listed = [&](git_diff*) { c.change(repo, ++tries); };
      std::string answer, error;
      if (as_json) {
        auto json = working_tree_diff_wire(repo.root(), on_listed);
        json ? void(answer = json->text) : void(error = core_error_message(json.error()));
      } else {
        auto model = diff_working_tree(repo.root(), on_listed);
        model ? void(answer = to_json_text(*model)) : void(error = core_error_message(model.error()));
      }
      EXPECT_EQ(tries, c.tries) << "tried again once at most, and only after a failure";
      if (c.error) {
        EXPECT_EQ(error, c.error);
      } else {
        EXPECT_EQ(error, "");
        EXPECT_NE(answer.find(std::string("\"content\":\"") + c.shown + "\""), std::string::npos) << answer;
        if (c.gone) {
          EXPECT_EQ(answer.find(c.gone), std::string::npos) << answer;
        }
      }
    }
  }
}

// The work tree's side of a diff, read by us, shows what git shows: the
// attributes that make a file binary or text (for a file with no old side
// too), the function context of a diff driver, a rename's old path, and
// the counts.
TEST(WorkFiles, WorkTreeFilesShowAsGitShowsThem) {
  GitRepo repo;
  repo.write(".gitattributes", "*.bin binary\n*.nodiff -diff\n*.text diff\n*.custom diff=custom\n*.sec diff=sections\n");
  repo.git({"config", "diff.custom.binary", "true"});
  repo.git({"config", "diff.sections.xfuncname", "^SECTION .*$"});
  std::string sections;
  for (int l = 0; l < 20; ++l) sections += (l == 2 ? "SECTION two" : l == 4 ? "function four" : "line " + std::to_string(l)) + "\n";
  repo.write("old.bin", "a\n");
  repo.write("f.sec", sections);
  repo.write("ren.txt", numbered_lines(20, ""));
  repo.commit_all("base");

  const std::string with_nul("text\0more\n", 10);
  repo.write("new.bin", "text\n");
  repo.write("new.nodiff", "text\n");
  repo.write("new.custom", "text\n");
  repo.write("new.text", with_nul);
  repo.write("sniffed.dat", with_nul);
  repo.write("plain.new", "one\ntwo\n");
  repo.write("old.bin", "b\n");
  std::string edited = sections;
  edited.replace(edited.find("line 12"), 7, "line twelve");
  repo.write("f.sec", edited);
  repo.git({"mv", "ren.txt", "moved.txt"});
  std::string moved = numbered_lines(20, "");
  moved.replace(moved.find("line 10"), 7, "line ten");
  repo.write("moved.txt", moved);

  struct Expected {
    const char* path;
    const char* status;
    bool binary;
    uint32_t adds, dels;
    const char* header = nullptr;  // of the first hunk
    const char* old_path = nullptr;
  };
  const Expected expected[] = {
      {"f.sec", "modified", false, 1, 1, "@@ -10,7 +10,7 @@ SECTION two"},
      {"moved.txt", "renamed", false, 1, 1, nullptr, "ren.txt"},
      {"new.bin", "added", true, 0, 0},
      {"new.custom", "added", true, 0, 0},
      {"new.nodiff", "added", true, 0, 0},
      {"new.text", "added", false, 1, 0},
      {"old.bin", "modified", true, 0, 0},
      {"plain.new", "added", false, 2, 0},
      {"sniffed.dat", "added", true, 0, 0},
  };
  auto model = diff_working_tree(repo.root());
  ASSERT_TRUE(model) << core_error_message(model.error());
  std::vector<std::string> paths;
  for (const FileDiff& f : model->files) paths.push_back(f.path);
  ASSERT_EQ(model->files.size(), std::size(expected)) << ::testing::PrintToString(paths);
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const FileDiff& f = model->files[i];
    SCOPED_TRACE(e.path);
    EXPECT_EQ(f.path, e.path);
    EXPECT_STREQ(to_string(f.status), e.status);
    EXPECT_EQ(f.binary, e.binary);
    EXPECT_EQ(f.adds, e.adds);
    EXPECT_EQ(f.dels, e.dels);
    EXPECT_EQ(f.old_path, e.old_path ? std::optional<std::string>(e.old_path) : std::nullopt);
    if (e.header) {
      ASSERT_FALSE(f.hunks.empty());
      EXPECT_EQ(f.hunks[0].header, e.header);
    }
    EXPECT_EQ(f.hunks.empty(), e.binary);
  }
  auto json = working_tree_diff_wire(repo.root());
  ASSERT_TRUE(json) << core_error_message(json.error());
  EXPECT_EQ(nlohmann::json::parse(json->text), nlohmann::json::parse(to_json_text(*model)));
}

// Files put through line-ending conversion before they are compared, empty
// ones among them (which libgit2's own conversion once freed without owning).
TEST(WorkFiles, EmptyAndConvertedFilesUnderAutocrlfInput) {
  GitRepo repo;
  repo.git({"config", "core.autocrlf", "input"});
  repo.write("emptied.txt", "x\n");
  repo.write("crlf.txt", "a\nb\n");
  repo.write("kept-empty.txt", "");
  repo.commit_all("base");
  repo.write("emptied.txt", "");
  repo.write("crlf.txt", "a\r\nb\r\nc\r\n");
  repo.write("new-empty.txt", "");
  repo.git({"add", "new-empty.txt"});
  repo.write("untracked-empty.txt", "");
  for (bool as_json : {false, true}) {
    SCOPED_TRACE(as_json ? "json" : "model");
    nlohmann::json files;
    if (as_json) {
      auto json = working_tree_diff_wire(repo.root());
      ASSERT_TRUE(json) << core_error_message(json.error());
      files = nlohmann::json::parse(json->text)["files"];
    } else {
      auto model = diff_working_tree(repo.root());
      ASSERT_TRUE(model) << core_error_message(model.error());
      files = nlohmann::json::parse(to_json_text(*model))["files"];
    }
    ASSERT_EQ(files.size(), 4u) << files;
    EXPECT_EQ(files[0]["path"], "crlf.txt");
    ASSERT_EQ(files[0]["hunks"].size(), 1u);
    EXPECT_EQ(files[0]["hunks"][0]["lines"].back()["content"], "c") << "converted to LF before it is compared";
    EXPECT_EQ(files[0]["adds"], 1);
    EXPECT_EQ(files[0]["dels"], 0);
    EXPECT_EQ(files[1]["path"], "emptied.txt");
    EXPECT_EQ(files[1]["dels"], 1);
    EXPECT_EQ(files[2]["path"], "new-empty.txt");
    EXPECT_EQ(files[3]["path"], "untracked-empty.txt");
    for (int f : {2, 3}) {
      EXPECT_EQ(files[f]["status"], "added");
      EXPECT_EQ(files[f]["hunks"], nlohmann::json::array());
    }
  }
}

}  // namespace
}  // namespace tavro::core
