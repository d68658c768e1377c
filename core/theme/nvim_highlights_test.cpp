/*
 * Tests the highlight reader through its one public function: the object and array forms it
 * accepts, what it tolerates, what it refuses, and a large input. Refused texts are checked only
 * for having some message, so the wording of errors can change without touching these tests.
 */
#include "core/theme/nvim_highlights.h"

#include <gtest/gtest.h>

namespace tavro::theme {
namespace {

TEST(NvimHighlights, ReadsGroupsAndSkipsUnknownKeys) {
  // "extra" appears twice to show that the duplicate rule spares unknown keys, and its nested
  // value makes the reader skip through several levels.
  auto r = parse_nvim_highlights(R"({"extra":{"deep":[1,{"x":null}]},"extra":2,
    "hl":{"Normal":{"fg":12345,"bg":null,"bold":true,"cterm":{"bold":true},"link":null},
          "Comment":{"link":"Normal","italic":false},
          "Twice":{"fg":1},"Twice":{"fg":2}},
    "bg":"dark","colors_name":null})");
  ASSERT_TRUE(r) << r.error();
  const auto& d = r.value();
  // Four entries but three names, as "Twice" is stored once.
  ASSERT_EQ(d.hl.size(), 3u);
  EXPECT_EQ(d.hl.at("Normal").fg, 12345u);
  EXPECT_FALSE(d.hl.at("Normal").bg);
  EXPECT_TRUE(d.hl.at("Normal").bold);
  EXPECT_FALSE(d.hl.at("Normal").italic);
  EXPECT_EQ(d.hl.at("Comment").link, "Normal");
  EXPECT_EQ(d.hl.at("Twice").fg, 2u);  // the later group wins
  EXPECT_EQ(d.bg, "dark");
  EXPECT_FALSE(d.colors_name);
}

TEST(NvimHighlights, PositionalArrayForms) {
  // The elements stand for fg, bg, sp, bold, italic, underline and link, in that order. The
  // groups' map itself stays an object, since it has no array form.
  auto r = parse_nvim_highlights(R"([{"A":[1,2,3,true,false,true,"B"],"B":[null,null,null,false,false,false,null]},"light","x"])");
  ASSERT_TRUE(r) << r.error();
  const auto& a = r.value().hl.at("A");
  EXPECT_EQ(a.fg, 1u);
  EXPECT_EQ(a.bg, 2u);
  EXPECT_EQ(a.sp, 3u);
  EXPECT_TRUE(a.bold);
  EXPECT_FALSE(a.italic);
  EXPECT_TRUE(a.underline);
  EXPECT_EQ(a.link, "B");
  EXPECT_EQ(r.value().bg, "light");
  EXPECT_EQ(r.value().colors_name, "x");
}

TEST(NvimHighlights, MissingHlIsEmpty) {
  auto r = parse_nvim_highlights("{}");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r.value().hl.empty());
  EXPECT_FALSE(r.value().bg);
}

TEST(NvimHighlights, StrictFailures) {
  // The cases cover the reader's own refusals as well as errors raised by the JSON parser, such as
  // the unclosed object, the trailing word and the empty text.
  const char* bad[] = {
      R"({"hl":{},"hl":{}})",                      // known dump key twice
      R"({"bg":"dark","bg":"light"})",
      R"({"hl":{"A":{"fg":1,"fg":2}}})",           // known group key twice
      R"({"hl":{"A":{"bold":null}}})",             // null flag
      R"({"hl":{"A":{"bold":1}}})",
      R"({"hl":{"A":{"fg":-1}}})",                 // negative colour
      R"({"hl":{"A":{"fg":1.5}}})",                // fraction
      R"({"hl":{"A":{"fg":1.0}}})",
      R"({"hl":{"A":{"fg":18446744073709551616}}})",  // beyond 64 bits
      R"({"hl":{"A":{"fg":"#ffffff"}}})",
      R"({"hl":{"A":{"link":3}}})",
      R"({"hl":{"A":[1,2,3]}})",                   // short positional group
      R"({"hl":[]})",
      R"({"hl":null})",
      R"({"colors_name":7})",
      R"([{},"dark"])",
      R"([{},"dark","x","extra"])",
      R"("text")",
      R"({"hl":{})",                               // malformed
      R"({"hl":{}} trailing)",
      "",
  };
  for (const char* text : bad) {
    auto r = parse_nvim_highlights(text);
    EXPECT_FALSE(r) << text;
    // error() is read only after a failure; a text accepted by mistake is reported above and the
    // loop goes on.
    if (!r) {
      EXPECT_FALSE(r.error().empty()) << text;
    }
  }
}

TEST(NvimHighlights, LargeDump) {
  std::string text = R"({"hl":{)";
  for (int i = 0; i < 50000; ++i) {
    if (i) text += ',';
    // Each group links to the next, so the last names Group50000, which is not in the dump. That
    // is accepted, because links are stored as text and not looked up.
    text += "\"Group" + std::to_string(i) + "\":{\"fg\":" + std::to_string(i) + ",\"link\":\"Group" +
            std::to_string(i + 1) + "\"}";
  }
  text += "}}";
  auto r = parse_nvim_highlights(text);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value().hl.size(), 50000u);
  EXPECT_EQ(r.value().hl.at("Group49999").fg, 49999u);
}

}  // namespace
}  // namespace tavro::theme
