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
          auto json = working_tree_diff_json(repo.root());
          if (json) {
            EXPECT_TRUE(nlohmann::json::accept(to_json_text(*json)));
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

// A file saved or removed between the scan that lists it and its reading
// fails the try; the diff is tried once more, and a failure that remains
// names the file and what became of it.
TEST(WorkFiles, ADiffIsTriedAgainOnceWhenAFileChangesUnderIt) {
  struct Case {
    const char* name;
    // Changes the working tree on try `n` (from 1), once the files are listed.
    std::function<void(const GitRepo&, int n)> change;
    const char* error;           // what the second failure reads; none: the second try answers
    const char* shown;           // a line the answer holds
    const char* gone = nullptr;  // a file the answer does not list
  };
  const Case cases[] = {
      {"saved once",
       [](const GitRepo& r, int n) {
         if (n == 1) r.write("a.txt", "saved\nlonger than before\n");
       },
       nullptr, "longer than before"},
      {"saved on every try", [](const GitRepo& r, int n) { r.write("a.txt", std::string(size_t(n) * 10, 'x') + "\n"); },
       "could not read 'a.txt': it changed while the diff was being made", nullptr},
      {"temporary file gone once",
       [](const GitRepo& r, int n) {
         if (n == 1) r.remove("a.txt.tmp-1");
       },
       nullptr, "edited", "a.txt.tmp-1"},
      // An editor saving over and over: each scan lists a new temporary file,
      // renamed away before it is read.
      {"a new temporary file gone on every try",
       [](const GitRepo& r, int n) {
         std::filesystem::rename(r.dir() / ("a.txt.tmp-" + std::to_string(n)), r.dir() / "a.txt");
         r.write("a.txt.tmp-" + std::to_string(n + 1), "edited\n");
       },
       "could not read 'a.txt.tmp-2': it was removed while the diff was being made", nullptr},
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
        auto json = working_tree_diff_json(repo.root(), on_listed);
        json ? void(answer = to_json_text(*json)) : void(error = core_error_message(json.error()));
      } else {
        auto model = diff_working_tree(repo.root(), on_listed);
        model ? void(answer = to_json_text(*model)) : void(error = core_error_message(model.error()));
      }
      EXPECT_EQ(tries, 2) << "tried again once, and only once";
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

}  // namespace
}  // namespace tavro::core
