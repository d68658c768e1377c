/*
 * Checks the argument decoders by the exact text or values they give back. The first test runs a
 * table of JSON inputs through decode_error(), which picks a decoder by tool name and reduces the
 * outcome to one string with error_of(). The second looks at the decoded members, and the third at
 * describe_value() alone. The tests share no state, so a row can be added on its own.
 */
#include "mcp/args.h"

#include <gtest/gtest.h>

namespace tavro::mcp {
namespace {
using nlohmann::json;

// Folds a result into one string, so that success and failure fit the same column of the table;
// `<decoded>` stands for success.
template <class R>
std::string error_of(const R& r) {
  return r ? std::string("<decoded>") : r.error();
}

struct Case {
  const char* tool;
  const char* args;
  const char* error;
};

std::string decode_error(const Case& c) {
  // parse() throws on malformed text, so `args` has to be valid JSON; syntax errors are not what
  // these rows can test.
  json v = json::parse(c.args);
  std::string tool = c.tool;
  if (tool == "open_diff") return error_of(decode_open_diff_args(v));
  if (tool == "get_review_state") return error_of(decode_get_review_state_args(v));
  if (tool == "wait_for_comment") return error_of(decode_wait_for_comment_args(v));
  if (tool == "tavro_reply") return error_of(decode_tavro_reply_args(v));
  // Every other name lands here. The rows use `source`, but a misspelt tool name would also be
  // decoded as a SourceArg.
  return error_of(decode_source_arg(v));
}

TEST(ArgsDecoding, FailureTextsAndAcceptedShapes) {
  // The rows also pin which error wins. `detail` 5 beats the unknown status `nope`; json keeps
  // object keys sorted, so `detail` comes first however the text orders them. An array is read by
  // position: ["range",1] fails on the 1 as `rev`, while five entries for four fields fail on
  // length. Unknown keys such as `Path` or `timeout` are ignored, and a null `source` counts as
  // absent.
  const Case cases[] = {
      {"open_diff", R"({})", "missing field `path`"},
      {"open_diff", R"({"path":null})", "invalid type: null, expected a string"},
      {"open_diff", R"({"path":5})", "invalid type: integer `5`, expected a string"},
      {"open_diff", R"({"path":-5})", "invalid type: integer `-5`, expected a string"},
      {"open_diff", R"({"path":1.5})", "invalid type: floating point `1.5`, expected a string"},
      {"open_diff", R"({"path":1e2})", "invalid type: floating point `100.0`, expected a string"},
      {"open_diff", R"({"path":true})", "invalid type: boolean `true`, expected a string"},
      {"open_diff", R"({"path":[]})", "invalid type: sequence, expected a string"},
      {"open_diff", R"({"path":{}})", "invalid type: map, expected a string"},
      {"open_diff", R"({"path":"/r"})", "<decoded>"},
      {"open_diff", R"({"path":"/r","source":null})", "<decoded>"},
      {"open_diff", R"({"path":"/r","source":"workingTree"})",
       "invalid type: string \"workingTree\", expected struct SourceArg"},
      {"open_diff", R"({"path":"/r","source":7})", "invalid type: integer `7`, expected struct SourceArg"},
      {"open_diff", R"({"path":"/r","source":{}})", "missing field `kind`"},
      {"open_diff", R"({"path":"/r","source":{"kind":"Commit"}})", "<decoded>"},
      {"open_diff", R"({"path":"/r","source":[]})", "invalid length 0, expected struct SourceArg with 4 elements"},
      {"open_diff", R"({"path":"/r","source":["a","b","c","d","e"]})",
       "invalid length 5, expected fewer elements in array"},
      {"open_diff", R"({"path":"/r","source":{"kind":"range","rev":3}})",
       "invalid type: integer `3`, expected a string"},
      // A bad value is reported before a missing required field.
      {"open_diff", R"({"source":{"kind":1}})", "invalid type: integer `1`, expected a string"},
      {"open_diff", R"({"path":"/r","Path":1,"extra":[1,2]})", "<decoded>"},
      {"get_review_state", R"({})", "missing field `path`"},
      {"get_review_state", R"({"path":""})", "<decoded>"},
      {"wait_for_comment", R"({"timeout":30})", "<decoded>"},
      {"tavro_reply", R"({})", "missing field `status`"},
      {"tavro_reply", R"({"status":"Working"})",
       "unknown variant `Working`, expected one of `received`, `working`, `completed`, `error`"},
      {"tavro_reply", R"({"status":null})", "invalid type: null, expected string or map"},
      {"tavro_reply", R"({"status":["working"]})", "invalid type: sequence, expected string or map"},
      {"tavro_reply", R"({"status":{"completed":null}})", "<decoded>"},
      {"tavro_reply", R"({"status":{"completed":1}})", "invalid type: integer `1`, expected unit"},
      {"tavro_reply", R"({"status":{"done":null}})",
       "unknown variant `done`, expected one of `received`, `working`, `completed`, `error`"},
      {"tavro_reply", R"({"status":{}})", "invalid value: map, expected map with a single key"},
      {"tavro_reply", R"({"status":{"error":null,"working":null}})",
       "invalid value: map, expected map with a single key"},
      {"tavro_reply", R"({"status":"working","message_id":"a","messageId":"a"})", "duplicate field `message_id`"},
      {"tavro_reply", R"({"status":"working","messageId":"m"})", "<decoded>"},
      {"tavro_reply", R"({"status":"nope","detail":5})", "invalid type: integer `5`, expected a string"},
      {"tavro_reply", R"({"detail":5})", "invalid type: integer `5`, expected a string"},
      {"tavro_reply", R"({"status":"error","detail":"x\ny"})", "<decoded>"},
      {"source", R"(true)", "invalid type: boolean `true`, expected struct SourceArg"},
      {"source", R"({"kind":"commit","rev":"a\"b"})", "<decoded>"},
      {"source", R"({"kind":"x\"\n\t"})", "<decoded>"},
      {"source", R"({"kind":"x","rev":"tab\there"})", "<decoded>"},
      {"source", R"(["range",null,"main","topic"])", "<decoded>"},
      {"source", R"(["range",1])", "invalid type: integer `1`, expected a string"},
  };
  // The tool and arguments are printed on a mismatch, since the rows share this one source line
  // and could not be told apart by it.
  for (const auto& c : cases) EXPECT_EQ(decode_error(c), c.error) << c.tool << " " << c.args;
}

TEST(ArgsDecoding, ValuesAreTakenAsSent) {
  auto open = decode_open_diff_args(json::parse(R"({"path":" /r ","source":["range",null,"main","topic"]})"));
  // ASSERT stops the test here on failure, because the lines below dereference the result.
  ASSERT_TRUE(open);
  EXPECT_EQ(open->path, " /r ");
  ASSERT_TRUE(open->source);
  EXPECT_EQ(open->source->kind, "range");
  EXPECT_FALSE(open->source->rev);
  // An optional compared with a plain value is unequal when empty, so a missing ref fails here
  // without a check of its own.
  EXPECT_EQ(open->source->base, "main");
  EXPECT_EQ(open->source->head, "topic");

  // An empty string is a value and must stay distinct from an absent `rev`, hence the check of the
  // optional before its text.
  auto empty_rev = decode_source_arg(json::parse(R"({"kind":"commit","rev":""})"));
  ASSERT_TRUE(empty_rev);
  ASSERT_TRUE(empty_rev->rev);
  EXPECT_EQ(*empty_rev->rev, "");

  auto reply = decode_tavro_reply_args(json::parse(R"({"status":{"working":null},"messageId":"m-1","detail":""})"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, ReplyStatus::Working);
  EXPECT_EQ(reply->message_id, "m-1");
  EXPECT_EQ(reply->detail, "");

  auto no_source = decode_open_diff_args(json::parse(R"({"path":"/r","source":null})"));
  ASSERT_TRUE(no_source);
  EXPECT_FALSE(no_source->source);
}

TEST(ArgsDecoding, DescribesValuesLikeTheReader) {
  EXPECT_EQ(describe_value(json::parse("18446744073709551615")), "integer `18446744073709551615`");
  EXPECT_EQ(describe_value(json::parse("-9223372036854775808")), "integer `-9223372036854775808`");
  // One above the largest unsigned 64-bit integer, so the parser falls back to a double; its
  // shortest digits, 18446744073709552, are padded with zeros and `.0`.
  EXPECT_EQ(describe_value(json::parse("18446744073709551616")), "floating point `18446744073709552000.0`");
  EXPECT_EQ(describe_value(json::parse("0.000125")), "floating point `0.000125`");
  EXPECT_EQ(describe_value(json::parse("-2.5")), "floating point `-2.5`");
  EXPECT_EQ(describe_value(json::parse(R"("a\\b\u0001\u00e9")")), "string \"a\\\\b\\u{1}\u00e9\"");
  EXPECT_EQ(describe_value(json(false)), "boolean `false`");
  // The NUL is appended as a std::string of length one, because a literal read as a C string would
  // end at it. The combining accent and the zero-width space are escaped by code point, while the
  // plain space is kept.
  EXPECT_EQ(describe_value(json(std::string("e\u0301 \u200b\t\r") + std::string(1, '\0'))), "string \"e\\u{301} \\u{200b}\\t\\r\\0\"");
}

}  // namespace
}  // namespace tavro::mcp
