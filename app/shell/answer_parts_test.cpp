#include "app/shell/answer_parts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/shell/bridge.h"

namespace tavro::shell {
namespace {

using Json = nlohmann::ordered_json;
using json_text::Stretch;

constexpr std::string_view kHead = R"({"ok":true,"value":)";

// The stretch of `text` from the first `from` to just after the first `to`
// that follows it.
Stretch between(std::string_view text, std::string_view from, std::string_view to) {
  const std::size_t start = text.find(from);
  return {start, text.find(to, start) + to.size() - start};
}

// The stretches are copied out one after the other and the envelope keeps
// where each went; everything is ASCII, and nothing else moves.
TEST(LazyAnswer, MovesEachStretchOutAndNamesWhereItWent) {
  const std::string value = "{\"items\":[{\"p\":\"\xc3\xa9\",\"later\":[\"\xc3\xbc\"]},{\"p\":\"b\",\"later\":[]}]}";
  const std::vector<Stretch> lists = {between(value, "[\"\xc3\xbc", "]"), between(value, "[]", "]")};
  EXPECT_EQ(lazy_answer(kHead, value, lists, "}"),
            "#lazy 000000000012\n"
            R"(["\u00fc"][])"
            R"({"ok":true,"value":{"items":[{"p":"\u00e9","later":[0,10]},{"p":"b","later":[10,12]}]}})");
}

// Stretches out of order, overlapping or past the end cannot be laid out:
// the answer goes as the plain envelope, still in ASCII.
TEST(LazyAnswer, StretchesThatDoNotFitLeaveTheEnvelopePlain) {
  const std::string value = "[[1],[2],\"\xe2\x9c\x93\"]";
  const std::string plain = R"({"ok":true,"value":[[1],[2],"\u2713"]})";
  const std::vector<Stretch> bad[] = {
      {{5, 3}, {1, 3}},   // out of order
      {{1, 5}, {5, 3}},   // overlapping
      {{1, 3}, {5, 20}},  // past the end
      {{40, 0}},          // starts past the end
  };
  for (const auto& stretches : bad) EXPECT_EQ(lazy_answer(kHead, value, stretches, "}"), plain);
  EXPECT_NE(lazy_answer(kHead, value, std::vector<Stretch>{{1, 3}, {5, 3}}, "}"), plain);
}

// A value with stretches goes in the lazy form however small it is; any
// other value as its envelope in ASCII.
TEST(LazyAnswer, TheBridgeLaysOutEveryValueWithStretches) {
  const std::string text = R"({"a":[1],"b":2})";
  EXPECT_EQ(Bridge::page_answer(Value::encoded(text, {between(text, "[1", "]")})),
            "#lazy 000000000003\n"
            R"([1]{"ok":true,"value":{"a":[0,3],"b":2}})");
  EXPECT_EQ(Bridge::page_answer(Value::encoded(text)), R"({"ok":true,"value":{"a":[1],"b":2}})");
  EXPECT_EQ(Bridge::page_answer(Value(Json{{"path", "caf\xc3\xa9"}})), R"({"ok":true,"value":{"path":"caf\u00e9"}})");
}

TEST(AnswerParts, ALargeAnswerIsHeldInPartsThatJoinToItsText) {
  AnswerParts parts(64);
  EXPECT_EQ(parts.hold("small", parts.page()), "small");
  EXPECT_EQ(parts.answers_held(), 0u);

  const std::string text = std::string(300, 'x') + "end";
  std::string header = parts.hold(text, parts.page());
  std::size_t count = (text.size() + 63) / 64;
  ASSERT_EQ(header, "#parts 1 " + std::to_string(count));
  // Parts may be asked for in any order.
  std::vector<std::string> got(count);
  for (std::size_t i = count; i-- > 0;) {
    auto part = parts.take("#part 1 " + std::to_string(i));
    ASSERT_TRUE(part) << part.error();
    got[i] = std::string(part->text());
    EXPECT_EQ(parts.answers_held(), i > 0 ? 1u : 0u);
  }
  std::string joined;
  for (auto& g : got) joined += g;
  EXPECT_EQ(joined, text);  // and the answer went with its last part

  // Each part once; unknown, malformed and cleared ones are refused.
  std::string again = parts.hold(text, parts.page());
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
  EXPECT_EQ(parts.hold(std::string(300, 'x'), old_page), refusal);
  EXPECT_EQ(parts.hold("small", old_page), refusal);
  EXPECT_EQ(parts.answers_held(), 0u);
  EXPECT_TRUE(parts.hold(std::string(300, 'x'), parts.page()).starts_with("#parts "));
  EXPECT_EQ(parts.answers_held(), 1u);
}

}  // namespace
}  // namespace tavro::shell
