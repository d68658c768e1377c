#include "core/platform/json_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/platform/utf8.h"

namespace tavro::json_text {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Every kind of value and how a refusal names it. Both JSON flavours the
// programs use must give the same text.
TEST(JsonText, DescribesEveryKindOfValue) {
  struct Case {
    json value;
    std::string text;
  };
  const std::string long_text(300, 'x');
  const Case cases[] = {
      {json::parse("null"), "null"},
      {json::parse("true"), "boolean `true`"},
      {json::parse("false"), "boolean `false`"},
      {json::parse("0"), "integer `0`"},
      {json::parse("-5"), "integer `-5`"},
      {json::parse("18446744073709551615"), "integer `18446744073709551615`"},
      {json::parse("-9223372036854775808"), "integer `-9223372036854775808`"},
      // Past 64 bits the reader holds a double.
      {json::parse("18446744073709551616"), "floating point `18446744073709552000.0`"},
      {json::parse("1e20"), "floating point `100000000000000000000.0`"},
      {json::parse("-0.0"), "floating point `-0.0`"},
      {json::parse("1.5"), "floating point `1.5`"},
      {json::parse("3.0"), "floating point `3.0`"},
      {json::parse("1e-7"), "floating point `0.0000001`"},
      {json::parse("-2.5e3"), "floating point `-2500.0`"},
      {json::parse(R"("plain")"), "string \"plain\""},
      {json::parse(R"("say \"hi\" \\ now")"), R"(string "say \"hi\" \\ now")"},
      {json::parse(R"("a\u0001b\u007f")"), R"(string "a\u{1}b\u{7f}")"},
      {json(std::string("t\tr\rn\n0") + std::string(1, '\0')), R"(string "t\tr\rn\n0\0")"},
      // Marks and invisible characters are escaped; letters stay as they are.
      {json::parse(R"("e\u0301 \u200b \u00e9 /")"), "string \"e\\u{301} \\u{200b} \xc3\xa9 /\""},
      {json(std::string("bad\xff")), "string \"bad\xef\xbf\xbd\""},
      {json(long_text), "string \"" + long_text + "\""},
      {json::parse("[]"), "sequence"},
      {json::parse("[1,2]"), "sequence"},
      {json::parse("{}"), "map"},
      {json::parse(R"({"a":1})"), "map"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(c.value), c.text) << c.value.dump();
    EXPECT_EQ(describe(ordered_json(c.value)), c.text) << c.value.dump();
  }
}

// The error of reading `v` with the named reader; empty when it reads.
std::string read_error(std::string_view reader, const ordered_json& v) {
  static constexpr std::string_view kWords[] = {"received", "working"};
  static constexpr std::string_view kOne[] = {"comment"};
  auto err = [](const auto& r) { return r ? std::string() : r.error(); };
  if (reader == "text") return err(read_text(v));
  if (reader == "optional text") return err(read_optional_text(v));
  if (reader == "bool") return err(read_bool(v));
  if (reader == "u64") return err(read_u64(v));
  if (reader == "words") return err(read_unit_variant(v, kWords));
  return err(read_unit_variant(v, kOne));
}

TEST(JsonText, ReadersNameWhatTheyExpected) {
  struct Case {
    const char* reader;
    const char* in;
    const char* error;  // empty: reads
  };
  const Case cases[] = {
      {"text", R"("x")", ""},
      {"text", "null", "invalid type: null, expected a string"},
      {"optional text", "null", ""},
      {"optional text", "1e20", "invalid type: floating point `100000000000000000000.0`, expected a string"},
      {"bool", "0", "invalid type: integer `0`, expected a boolean"},
      {"u64", "18446744073709551615", ""},
      {"u64", "-1", "invalid value: integer `-1`, expected u64"},
      {"u64", "3.0", "invalid type: floating point `3.0`, expected u64"},
      {"u64", R"("3")", "invalid type: string \"3\", expected u64"},
      {"words", R"("working")", ""},
      {"words", R"({"working":null})", ""},
      {"words", R"("Working")", "unknown variant `Working`, expected one of `received`, `working`"},
      {"words", R"({"done":null})", "unknown variant `done`, expected one of `received`, `working`"},
      {"one", R"("Comment")", "unknown variant `Comment`, expected `comment`"},
      {"one", R"({"comment":1})", "invalid type: integer `1`, expected unit"},
      {"one", R"({})", "invalid value: map, expected map with a single key"},
      {"one", R"({"a":null,"b":null})", "invalid value: map, expected map with a single key"},
      {"one", "[]", "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.reader, ordered_json::parse(c.in)), c.error) << c.in;
  // Built in code, not parsed: a non-negative signed integer is still a u64.
  EXPECT_EQ(*read_u64(ordered_json(std::int64_t{7})), 7u);
}

// A record of one required and one optional text, with an alias.
struct Pair {
  std::string name;
  std::optional<std::string> note;
};

Result<Pair> read_pair(const json& v, RecordForm form) {
  Pair p;
  const Field<json> fields[] = {text_field<json>("name", p.name),
                                optional_text_field<json>("note", p.note, "Note")};
  auto r = read_record<json>(v, form, fields);
  if (!r) return fail(std::move(r.error()));
  return p;
}

TEST(JsonText, RecordsReadFromObjectsAndArrays) {
  struct Case {
    const char* in;
    const char* error;  // empty: reads
  };
  const RecordForm form{"struct Pair"};
  const Case cases[] = {
      {R"({"name":"n","other":[1]})", ""},
      {R"({})", "missing field `name`"},
      // The bad value whose key sorts first wins over a missing field.
      {R"({"note":5})", "invalid type: integer `5`, expected a string"},
      {R"({"Note":1,"name":2})", "invalid type: integer `1`, expected a string"},
      {R"({"Note":"a","note":"b","name":"n"})", "duplicate field `note`"},
      {R"(["n"])", ""},
      {R"(["n",null])", ""},
      {R"([])", "invalid length 0, expected struct Pair with 2 elements"},
      {R"(["n","a","b"])", "invalid length 3, expected fewer elements in array"},
      {R"("n")", "invalid type: string \"n\", expected struct Pair"},
  };
  for (const auto& c : cases) {
    auto r = read_pair(json::parse(c.in), form);
    EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.in;
  }
  auto alias = read_pair(json::parse(R"({"Note":"a","name":"n"})"), form);
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->note, "a");

  // A tagged record: the tag is skipped in objects and leads the array.
  const RecordForm tagged{"struct variant Pair", false, "kind"};
  EXPECT_TRUE(read_pair(json::parse(R"({"kind":"x","name":"n"})"), tagged));
  EXPECT_TRUE(read_pair(json::parse(R"(["x","n",null])"), tagged));
  auto short_array = read_pair(json::parse(R"(["x","n"])"), tagged);
  ASSERT_FALSE(short_array);
  EXPECT_EQ(short_array.error(), "invalid length 1, expected struct variant Pair with 2 elements");
}

// The page gets JSON as ASCII text that parses to the same value.
TEST(AsciiJson, NonAsciiTextBecomesEscapesOfTheSameValue) {
  struct Case {
    const char* text;
    const char* ascii;
  } cases[] = {
      {R"({"a":"plain \"q\" \\ \n"})", R"({"a":"plain \"q\" \\ \n"})"},
      {"[\"Gr\xc3\xb6\xc3\x9f" "e\"]", R"(["Gr\u00f6\u00dfe"])"},       // two-byte sequences
      {"\"a \xe2\x80\x94 b\"", R"("a \u2014 b")"},                      // three bytes
      {"\"\xf0\x9f\x98\x80!\"", R"("\ud83d\ude00!")"},                  // four bytes: a surrogate pair
      {"\"\xef\xbf\xbd\"", R"("\ufffd")"},                               // the replacement character
      // Invalid UTF-8: one U+FFFD per maximal subpart, as the rest of the program replaces it.
      {"\"a\xff" "b\"", R"("a\ufffdb")"},                                // a byte that never starts one
      {"\"\xe2\x80\"", R"("\ufffd")"},                                     // cut short before the quote
      {"\"\xc0\xaf\"", R"("\ufffd\ufffd")"},                               // overlong
      {"\"\xed\xa0\x80\"", R"("\ufffd\ufffd\ufffd")"},                     // an encoded surrogate
      {"\"\xf4\x90\x80\x80\"", R"("\ufffd\ufffd\ufffd\ufffd")"},           // beyond U+10FFFF
      {"\"\xf0\x9f\x98\"", R"("\ufffd")"},                                 // three of four bytes
      {"\"\xc3\"", R"("\ufffd")"},                                         // a lead byte at the end of a string
  };
  for (const auto& c : cases) {
    std::string ascii = ascii_json(c.text);
    EXPECT_EQ(ascii, c.ascii) << c.text;
    EXPECT_EQ(ordered_json::parse(ascii), ordered_json::parse(utf8::lossy(c.text))) << c.text;
  }
  // A whole value: every byte ASCII, the value unchanged.
  ordered_json value = {{"path", "src/\xc3\xa9t\xc3\xa9.ts"}, {"content", "// \xe2\x9c\x93 ok \xf0\x9f\x9a\x80"}};
  std::string env = ascii_json(value.dump());
  EXPECT_TRUE(std::all_of(env.begin(), env.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }));
  EXPECT_EQ(ordered_json::parse(env), value);
}

}  // namespace
}  // namespace tavro::json_text
