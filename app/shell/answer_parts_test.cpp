#include "app/shell/answer_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/shell/bridge.h"

namespace tavro::shell {
namespace {

using Json = nlohmann::ordered_json;

// The page's side of defer_hunks, as the bridge script reads it.
Json read_lazy(const std::string& wire) {
  EXPECT_TRUE(wire.starts_with("#lazy "));
  std::size_t lists = wire.find('\n') + 1;
  std::size_t at = std::stoull(wire.substr(6, lists - 7));
  Json envelope = Json::parse(wire.substr(lists + at));
  for (auto& file : envelope["value"]["files"]) {
    auto start = file["hunks"][0].get<std::size_t>();
    auto end = file["hunks"][1].get<std::size_t>();
    file["hunks"] = Json::parse(wire.substr(lists + start, end - start));
  }
  return envelope;
}

std::string envelope_of(const Json& value) { return Bridge::ok_envelope(Value(value)); }

TEST(DeferHunks, EachFilesListsComeBackEqualAndTheRestStaysInPlace) {
  // Texts that look like the keys the reader looks for, escapes, text beyond
  // ASCII, empty and nested values.
  Json hunk = {{"header", "@@ -1 +1 @@"},
               {"lines", Json::array({{{"kind", "add"}, {"content", R"(x = {"hunks":[1]} \" ] } [ {)"}},
                                      {{"kind", "del"}, {"content", "Gr\xc3\xb6\xc3\x9f" "e \xf0\x9f\x98\x80 \\"}}})}};
  Json value = {{"files", Json::array({{{"path", "a \"hunks\":[.ts"}, {"lang", nullptr}, {"hunks", Json::array({hunk, hunk})}, {"adds", 1}},
                                       {{"path", "b"}, {"hunks", Json::array()}},
                                       {{"path", "c\xc3\xa9"}, {"note", {{"hunks", "nested stays"}}}, {"hunks", Json::array({hunk})}}})},
                {"totalAdds", 3},
                {"totalDels", 2}};
  auto wire = defer_hunks(envelope_of(value));
  ASSERT_TRUE(wire.has_value());
  EXPECT_TRUE(std::all_of(wire->begin(), wire->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  Json back = read_lazy(*wire);
  EXPECT_EQ(back["ok"], true);
  EXPECT_EQ(back["value"], Json::parse(envelope_of(value))["value"]);
  // Only the lists moved out of the envelope.
  std::string envelope = wire->substr(wire->find('\n') + 1 + std::stoull(wire->substr(6, 12)));
  EXPECT_EQ(envelope.find("@@ -1 +1 @@"), std::string::npos);
  EXPECT_NE(envelope.find("nested stays"), std::string::npos);
}

TEST(DeferHunks, OtherAnswersAreLeftAlone) {
  const Json others[] = {
      Json::array({1, 2}),
      Json("files"),
      Json{{"files", Json::array()}},
      Json{{"root", "/r"}, {"files", Json::array({{{"hunks", Json::array()}}})}},  // not the diff's first key
  };
  for (const Json& value : others) EXPECT_FALSE(defer_hunks(envelope_of(value)).has_value()) << value.dump();
  EXPECT_FALSE(defer_hunks(Bridge::error_envelope("no")).has_value());
  EXPECT_FALSE(defer_hunks(R"({"ok":true,"value":{"files":[{"path":"a","hunks":[)").has_value());  // cut short
  // A "hunks" that is no list stays where it is.
  Json text_hunks = {{"files", Json::array({{{"path", "a"}, {"hunks", "text"}}})}};
  auto wire = defer_hunks(envelope_of(text_hunks));
  ASSERT_TRUE(wire.has_value());
  EXPECT_EQ(Json::parse(wire->substr(wire->find('\n') + 1))["value"], text_hunks);
}

TEST(AnswerParts, ALargeAnswerIsHeldInPartsThatJoinToItsText) {
  AnswerParts parts(64);
  EXPECT_EQ(parts.hold(envelope_of("small \xc3\xa9"), parts.page()), R"({"ok":true,"value":"small \u00e9"})");
  EXPECT_EQ(parts.answers_held(), 0u);

  std::string big = envelope_of(std::string(300, 'x') + "\xe2\x9c\x93");
  std::string text = Bridge::ascii_json(big);
  std::string header = parts.hold(big, parts.page());
  std::size_t count = (text.size() + 63) / 64;
  ASSERT_EQ(header, "#parts 1 " + std::to_string(count));
  std::string joined;
  // Parts may be asked for in any order.
  std::vector<std::string> got(count);
  for (std::size_t i = count; i-- > 0;) {
    auto part = parts.take("#part 1 " + std::to_string(i));
    ASSERT_TRUE(part) << part.error();
    got[i] = std::string(part->text());
    EXPECT_EQ(parts.answers_held(), i > 0 ? 1u : 0u);
  }
  for (auto& g : got) joined += g;
  EXPECT_EQ(joined, text);  // and the answer went with its last part

  // Each part once; unknown, malformed and cleared ones are refused.
  std::string again = parts.hold(big, parts.page());
  ASSERT_TRUE(again.starts_with("#parts 2 "));
  ASSERT_TRUE(parts.take("#part 2 0"));
  for (const char* bad : {"#part 2 0", "#part 1 0", "#part 2 999", "#part 2", "#part x 1", "#part 2 1 "}) {
    EXPECT_FALSE(parts.take(bad)) << bad;
  }
  parts.new_page();
  auto lost = parts.take("#part 2 1");
  ASSERT_FALSE(lost);
  // The reader reads it where the answer would have been.
  EXPECT_EQ(lost.error(), "Part of this answer was lost on its way to the window. Try again.");
}

// A call's answer that arrives once its page was replaced is not held for
// parts the new page will never ask for, small or large.
TEST(AnswerParts, AnAnswerForAReplacedPageIsDropped) {
  AnswerParts parts(64);
  const std::uint64_t old_page = parts.page();
  parts.new_page();
  const std::string refusal = Bridge::error_envelope("the page that asked was replaced");
  EXPECT_EQ(parts.hold(envelope_of(std::string(300, 'x')), old_page), refusal);
  EXPECT_EQ(parts.hold(envelope_of("small"), old_page), refusal);
  EXPECT_EQ(parts.answers_held(), 0u);
  EXPECT_TRUE(parts.hold(envelope_of(std::string(300, 'x')), parts.page()).starts_with("#parts "));
  EXPECT_EQ(parts.answers_held(), 1u);
}

TEST(AnswerParts, ALargeDiffIsHeldWithItsListsDeferred) {
  Json hunk = {{"header", "@@ -1 +1 @@"}, {"lines", Json::array({{{"kind", "add"}, {"content", std::string(200, 'y')}}})}};
  Json value = {{"files", Json::array({{{"path", "a"}, {"hunks", Json::array({hunk})}}, {{"path", "b"}, {"hunks", Json::array({hunk})}}})}};
  AnswerParts parts(100);
  std::string header = parts.hold(envelope_of(value), parts.page());
  std::size_t count = std::stoull(header.substr(header.rfind(' ') + 1));
  std::string joined;
  for (std::size_t i = 0; i < count; ++i) joined += std::string(parts.take("#part 1 " + std::to_string(i))->text());
  EXPECT_EQ(read_lazy(joined)["value"], value);
}

}  // namespace
}  // namespace tavro::shell
