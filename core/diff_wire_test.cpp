#include "core/diff_wire.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/testing/diff_models.h"
#include "core/testing/git_fixture.h"
#include "core/testing/wire_cases.h"

namespace tavro::core {
namespace {

using testing::GitRepo;

DiffWire ok(CoreResult<DiffWire> result) {
  if (!result.ok()) ADD_FAILURE() << core_error_message(result.error());
  return result.ok() ? std::move(result).value() : DiffWire{};
}

// The stretches of the golden page text that its envelope names for each
// file's hunks, in file order.
std::vector<std::string> page_lists(const std::string& page) {
  if (!page.starts_with("#lazy ")) return {};
  const size_t lists = page.find('\n') + 1;
  const size_t at = std::stoull(page.substr(6, lists - 7));
  const auto envelope = nlohmann::json::parse(page.substr(lists + at));
  std::vector<std::string> out;
  for (const auto& file : envelope["value"]["files"]) {
    const size_t start = file["hunks"][0], end = file["hunks"][1];
    out.push_back(page.substr(lists + start, end - start));
  }
  return out;
}

// The writer's text is the golden value byte for byte, and each hunk list it
// names is the one the golden page text carries for that file.
TEST(DiffWire, WritesTheGoldenAnswers) {
  for (const testing::WireCase& c : testing::wire_cases()) {
    SCOPED_TRACE(c.name);
    GitRepo repo(c.name);
    c.build(repo);
    const DiffWire wire = ok(working_tree_diff_wire(repo.root()));
    const std::string name(c.name);
    EXPECT_EQ(testing::read_golden(name + ".json"), wire.text);
    EXPECT_EQ(hunk_lists_fault(wire), "");
    const auto page = testing::read_golden(name + ".page");
    ASSERT_TRUE(page);
    std::vector<std::string> lists;
    for (const json_text::Stretch& s : wire.hunk_lists) lists.push_back(json_text::ascii_json(wire.text.substr(s.offset, s.size)));
    EXPECT_EQ(lists, page_lists(*page));
  }
}

// A reload takes the unchanged file's text from the diff before: its hunk
// list is still found where the new answer has it.
TEST(DiffWire, AFileKeptFromTheLastDiffHasItsListInTheNewText) {
  GitRepo repo;
  const auto& cases = testing::wire_cases();
  auto reload_a = std::find_if(cases.begin(), cases.end(), [](const auto& c) { return c.name == std::string("reload-a"); });
  ASSERT_NE(reload_a, cases.end());
  reload_a->build(repo);
  EXPECT_EQ(testing::read_golden("reload-a.json"), ok(working_tree_diff_wire(repo.root())).text);
  testing::reload_a_to_b(repo);
  const DiffWire b = ok(working_tree_diff_wire(repo.root()));
  EXPECT_EQ(testing::read_golden("reload-b.json"), b.text);
  EXPECT_EQ(hunk_lists_fault(b), "");
}

// The commit and range answers, a commit's also when the pool hands back
// the answer it kept, name their lists as the working tree's do.
TEST(DiffWire, CommitAndRangeAnswersNameTheirLists) {
  GitRepo repo;
  repo.write("a.txt", "one\ntwo\n");
  repo.write("b.bin", std::string("\0\1", 2));
  repo.commit_all("first");
  repo.write("a.txt", "one\ntwo changed\n");
  repo.remove("b.bin");
  repo.write("c.md", "new\n");
  repo.commit_all("second");
  const DiffWire commit = ok(commit_diff_wire(repo.root(), "HEAD"));
  EXPECT_EQ(commit.hunk_lists.size(), 3u);
  EXPECT_EQ(hunk_lists_fault(commit), "");
  const DiffWire kept = ok(commit_diff_wire(repo.root(), "HEAD"));
  EXPECT_EQ(kept.text, commit.text);
  EXPECT_EQ(kept.hunk_lists, commit.hunk_lists);
  const DiffWire range = ok(range_diff_wire(repo.root(), "HEAD~1", "HEAD"));
  EXPECT_EQ(range.text, commit.text);
  EXPECT_EQ(range.hunk_lists, commit.hunk_lists);
  auto model = diff_commit(repo.root(), "HEAD");
  ASSERT_TRUE(model);
  EXPECT_EQ(to_json_text(*model), commit.text);
}

// Written to a sink, the pieces make the same text, and the lists are named
// as in the text kept whole.
TEST(DiffWire, APieceByPieceWriterNamesTheSameLists) {
  for (bool files : {true, false}) {
    GitRepo repo;
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    if (files) {
      repo.write("a.txt", "two\n");
      repo.write("b.txt", "new\n");
    }
    const DiffModel model = [&] {
      auto m = diff_working_tree(repo.root());
      return m ? std::move(*m) : DiffModel{};
    }();
    std::string streamed;
    const JsonSink sink = [&](std::string_view piece) { streamed.append(piece); };
    WireWriter whole, pieces(&sink);
    for (const FileDiff& f : model.files) {
      whole.file(file_json(f));
      pieces.file(file_json(f));
    }
    whole.finish(model.total_adds, model.total_dels);
    pieces.finish(model.total_adds, model.total_dels);
    const DiffWire a = std::move(whole).take(), b = std::move(pieces).take();
    EXPECT_EQ(streamed, a.text);
    EXPECT_EQ(b.text, "");
    EXPECT_EQ(b.hunk_lists, a.hunk_lists);
    EXPECT_EQ(a.hunk_lists.size(), files ? 2u : 0u);
    EXPECT_EQ(hunk_lists_fault(a), "");
  }
}

}  // namespace
}  // namespace tavro::core
