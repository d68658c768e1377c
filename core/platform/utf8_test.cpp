#include "core/platform/utf8.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::string in;
  std::string want;
};

TEST(Utf8, LossyReplacesMaximalSubparts) {
  const std::string R = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain ascii", "plain ascii"},
      {"h\xC3\xA9llo", "h\xC3\xA9llo"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + R + "b"},
      {"\xE0\x80", R + R},                // overlong lead: each byte alone
      {"\xE1\x80" "A", R + "A"},          // truncated sequence: one replacement
      {"\xED\xA0\x80", R + R + R},        // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"end\xE2\x82", "end" + R},
      {"\xC0\xAF", R + R},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tavro::utf8::lossy(c.in), c.want) << c.in;
    EXPECT_EQ(tavro::utf8::valid(c.in), c.in == c.want) << c.in;
  }
}

// Trimming takes Unicode white space from both ends and nothing else.
TEST(Utf8, TrimTakesUnicodeSpaceFromBothEnds) {
  const Case cases[] = {
      {"  a b \t\r\n", "a b"},
      {"\xc2\xa0x\xe3\x80\x80", "x"},            // no-break space, ideographic space
      {"\xe2\x80\xa8x\xe2\x80\x8a", "x"},          // line separator, hair space
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},           // zero-width space is not white space
      {" \xff ", "\xff"},                         // invalid bytes are kept
      {" \t ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tavro::utf8::trim(c.in), c.want) << c.in;
  EXPECT_EQ(tavro::utf8::trim_start("  a "), "a ");
}

}  // namespace
