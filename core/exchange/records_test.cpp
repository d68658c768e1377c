/*
 * Pins the JSON forms of the review records by exact text: what the readers accept, the words of
 * their errors, and what the writers produce. Most cases are tables of input and expected text,
 * run through one reader in a loop. Sources and reply words are also taken both ways, to show that
 * writing and reading agree. Because the errors are compared as whole strings, a change of wording
 * in the shared JSON readers shows up here too.
 */
#include "core/exchange/records.h"

#include <gtest/gtest.h>

namespace tavro::review {
namespace {

// Throws on malformed JSON, so a typing mistake in a test literal ends the test with an exception
// and is not mistaken for a reader's error.
Json parse(const char* text) { return Json::parse(text); }

// Reading a source from its JSON text and writing it back compactly.
TEST(DiffSourceJson, ReadsAndWritesTheCompactText) {
  struct Case {
    const char* in;
    const char* compact;
  };
  const Case cases[] = {
      {R"({"kind":"workingTree"})", R"({"kind":"workingTree"})"},
      {R"({"kind":"workingTree","rev":"x","base":"y","head":"z"})", R"({"kind":"workingTree"})"},
      {R"({"kind":"commit","rev":"abc123"})", R"({"kind":"commit","rev":"abc123"})"},
      {R"({"extra":[1,2],"rev":"abc","kind":"commit"})", R"({"kind":"commit","rev":"abc"})"},
      {R"({"head":"feature","kind":"range","base":"main"})",
       R"({"kind":"range","base":"main","head":"feature"})"},
      {R"({"kind":"branchVsBase","base":"main"})", R"({"kind":"branchVsBase","base":"main"})"},
      {R"({"kind":"branchVsBase"})", R"({"kind":"branchVsBase","base":null})"},
      {R"({"kind":"branchVsBase","base":null})", R"({"kind":"branchVsBase","base":null})"},
      {R"({"kind":"branchVsBase","base":""})", R"({"kind":"branchVsBase","base":""})"},
      // Escapes: only quote, reverse solidus and control characters.
      {R"({"kind":"commit","rev":"a\"b\\c\td/e\u0001\u007f"})",
       "{\"kind\":\"commit\",\"rev\":\"a\\\"b\\\\c\\td/e\\u0001\x7f\"}"},
      {R"({"kind":"commit","rev":"f\u00fcr-\u00e9t\u00e9"})",
       "{\"kind\":\"commit\",\"rev\":\"f\xc3\xbcr-\xc3\xa9t\xc3\xa9\"}"},
      {R"({"kind":"commit","rev":"\b\f\n\r\u001f"})",
       R"({"kind":"commit","rev":"\b\f\n\r\u001f"})"},
      // The array form: the tag, then the fields in order.
      {R"(["range","a","b"])", R"({"kind":"range","base":"a","head":"b"})"},
      {R"(["workingTree"])", R"({"kind":"workingTree"})"},
  };
  for (const auto& c : cases) {
    auto src = read_diff_source(parse(c.in));
    ASSERT_TRUE(src) << c.in << ": " << src.error();
    EXPECT_EQ(compact_json(*src), c.compact) << c.in;
    // And the compact text reads back to the same value.
    auto again = read_diff_source(parse(compact_json(*src).c_str()));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *src);
  }
  // An empty base and no base must stay apart, as "" and null, because sources are compared by
  // their compact text.
  EXPECT_NE(compact_json({DiffSource::BranchVsBase{""}}),
            compact_json({DiffSource::BranchVsBase{std::nullopt}}));
}

TEST(DiffSourceJson, ReadingErrors) {
  struct Case {
    const char* in;
    const char* error;
  };
  // Tags are case-sensitive, and an unknown one lists the accepted words in table order. Lengths
  // in the array form leave out the tag: ["commit","a","b"] counts as 2. ["branchVsBase"] fails
  // although an object may omit "base", since this array form needs its optional element too.
  const Case cases[] = {
      {R"({"kind":"Commit","rev":"x"})",
       "unknown variant `Commit`, expected one of `workingTree`, `commit`, `range`, `branchVsBase`"},
      {R"({"kind":"working_tree"})",
       "unknown variant `working_tree`, expected one of `workingTree`, `commit`, `range`, "
       "`branchVsBase`"},
      {R"({"rev":"x"})", "missing field `kind`"},
      {R"([])", "missing field `kind`"},
      {R"({"kind":"range","base":"main"})", "missing field `head`"},
      {R"({"kind":"commit"})", "missing field `rev`"},
      {R"({"kind":7})", "invalid type: integer `7`, expected variant identifier"},
      {R"("workingTree")",
       "invalid type: string \"workingTree\", expected internally tagged enum DiffSource"},
      {R"(null)", "invalid type: null, expected internally tagged enum DiffSource"},
      {R"({"kind":"commit","rev":5})", "invalid type: integer `5`, expected a string"},
      {R"({"kind":"branchVsBase","base":false})",
       "invalid type: boolean `false`, expected a string"},
      {R"(["commit"])",
       "invalid length 0, expected struct variant DiffSource::Commit with 1 element"},
      {R"(["range","a"])",
       "invalid length 1, expected struct variant DiffSource::Range with 2 elements"},
      {R"(["branchVsBase"])",
       "invalid length 0, expected struct variant DiffSource::BranchVsBase with 1 element"},
      {R"(["commit","a","b"])", "invalid length 2, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto src = read_diff_source(parse(c.in));
    ASSERT_FALSE(src) << c.in;
    EXPECT_EQ(src.error(), c.error) << c.in;
  }
}

// Mixes both forms: the first comment is an object with a null hunk and no selection, the second
// an array of all seven fields in declared order. The file count is 2^64 - 1, the largest
// std::uint64_t, which a signed integer or a double could not hold exactly.
const char* kState = R"({
  "repo": "/r/",
  "source": {"kind": "commit", "rev": "abc"},
  "viewed": ["a.txt", "b.txt"],
  "totalFiles": 18446744073709551615,
  "comments": [
    {"id": "c1", "file": "a.txt", "hunk": null, "verdict": "comment", "body": "hi", "sent": true},
    ["c2", "b.txt", "@@ -1 +1 @@", "sel", "comment", "there", false]
  ]
})";

TEST(ReviewStateJson, ReadsObjectsAndArrays) {
  auto st = read_review_state(parse(kState));
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(st->repo, "/r/");
  EXPECT_EQ(st->source, DiffSource{DiffSource::Commit{"abc"}});
  EXPECT_EQ(st->viewed, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(st->total_files, 18446744073709551615ull);
  ASSERT_EQ(st->comments.size(), 2u);
  // The null hunk and the left-out selection both read as none.
  EXPECT_EQ(st->comments[0], (ReviewComment{"c1", "a.txt", std::nullopt, std::nullopt,
                                            Verdict::Comment, "hi", true}));
  EXPECT_EQ(st->comments[1], (ReviewComment{"c2", "b.txt", "@@ -1 +1 @@", "sel",
                                            Verdict::Comment, "there", false}));

  // The whole state as an array: repo, source, viewed, totalFiles, comments. Zero and empty lists
  // are valid values, not missing ones.
  auto zero = read_review_state(
      parse(R"(["/r/", {"kind":"workingTree"}, [], 0, []])"));
  ASSERT_TRUE(zero) << zero.error();
  EXPECT_EQ(zero->total_files, 0u);
}

TEST(ReviewStateJson, ReadingErrors) {
  struct Case {
    const char* in;
    const char* error;
  };
  // The first case lacks both "viewed" and "comments" and names "viewed", so missing fields are
  // reported in declared order, while wrong values are met in byte order of the keys. Counts must
  // be written as integers: 3.0 and 1e2 are whole numbers but parse as floating point, and -1 has
  // the right type but not the range. Booleans take neither 0 nor "false". Errors inside a nested
  // source or comment arrive without any path to the place.
  const Case cases[] = {
      {R"({"repo":"/r/","source":{"kind":"workingTree"},"totalFiles":1})", "missing field `viewed`"},
      // Keys are checked in byte order: "comments" before "repo".
      {R"({"repo":1,"source":{"kind":"workingTree"},"viewed":[],"totalFiles":1,"comments":"x"})",
       "invalid type: string \"x\", expected a sequence"},
      {R"({"repo":"r","source":{"kind":"workingTree"},"viewed":[],"totalFiles":-1,"comments":[]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"repo":"r","source":{"kind":"workingTree"},"viewed":[],"totalFiles":3.0,"comments":[]})",
       "invalid type: floating point `3.0`, expected u64"},
      {R"({"repo":"r","source":{"kind":"workingTree"},"viewed":[],"totalFiles":"3","comments":[]})",
       "invalid type: string \"3\", expected u64"},
      {R"({"repo":"r","source":{"kind":"workingTree"},"viewed":[],"totalFiles":1e2,"comments":[]})",
       "invalid type: floating point `100.0`, expected u64"},
      {R"({"repo":"r","source":{},"viewed":[],"totalFiles":1,"comments":[]})",
       "missing field `kind`"},
      {R"({"repo":"r","source":{"kind":"workingTree"},"viewed":[1],"totalFiles":1,"comments":[]})",
       "invalid type: integer `1`, expected a string"},
      {R"("state")", "invalid type: string \"state\", expected struct ReviewState"},
      {R"(["r"])", "invalid length 1, expected struct ReviewState with 5 elements"},
      {R"(["r",{"kind":"workingTree"},[],0,[],6])",
       "invalid length 6, expected fewer elements in array"},
      {R"({"repo":"r","source":{"kind":"workingTree"},"viewed":[],"totalFiles":1,
           "comments":[{"id":"c","file":"f","verdict":"comment","body":"b","sent":0}]})",
       "invalid type: integer `0`, expected a boolean"},
      {R"({"repo":"r","source":{"kind":"workingTree"},"viewed":[],"totalFiles":1,
           "comments":[{"id":"c","file":"f","verdict":"comment","body":"b","sent":"false"}]})",
       "invalid type: string \"false\", expected a boolean"},
      {R"({"repo":"r","source":{"kind":"workingTree"},"viewed":[],"totalFiles":1,
           "comments":[7]})",
       "invalid type: integer `7`, expected struct ReviewComment"},
  };
  for (const auto& c : cases) {
    auto st = read_review_state(parse(c.in));
    // ASSERT rather than EXPECT, because error() may be read only when the result has failed.
    ASSERT_FALSE(st) << c.in;
    EXPECT_EQ(st.error(), c.error) << c.in;
  }
}

TEST(ReviewFeedbackJson, ReadsWithOptionalKeysAndVerdictForms) {
  // Leaves out the three optional keys and adds an unknown one, which is skipped.
  auto f = read_review_feedback(parse(
      R"({"messageId":"m1","repo":"/r/","file":"a","verdict":"comment","body":"b","unknown":{}})"));
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(*f, (ReviewFeedback{"m1", "/r/", "a", std::nullopt, std::nullopt, Verdict::Comment,
                                "b", std::nullopt}));
  // The session moves to second place in the queued form and the verdict is gone, so the two
  // records cannot be compared or filled position by position.
  EXPECT_EQ(queued_from(*f),
            (QueuedComment{"m1", std::nullopt, "/r/", "a", std::nullopt, std::nullopt, "b"}));

  // A verdict may also be a map from its word to null. The last element is an empty string, which
  // stays a present value and does not turn into none.
  auto full = read_review_feedback(
      parse(R"(["m2","/r/","a","@@","sel",{"comment":null},"b",""])"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->target_session_id, std::optional<std::string>(""));
  EXPECT_EQ(full->hunk, std::optional<std::string>("@@"));

  // An array that stops after the body leaves the target none.
  auto short_array = read_review_feedback(parse(R"(["m3","/r/","a",null,null,"comment","b"])"));
  ASSERT_TRUE(short_array) << short_array.error();
  EXPECT_FALSE(short_array->target_session_id);

  struct Case {
    const char* in;
    const char* error;
  };
  // The word is matched exactly, so "Comment" is unknown. In the map form there must be one key,
  // and its value must be null. The last array stops at index 5, where the required verdict
  // belongs; the error still counts all eight fields, including the optional target that may be
  // left out.
  const Case cases[] = {
      {R"({"messageId":"m","repo":"r","file":"f","verdict":"Comment","body":"b"})",
       "unknown variant `Comment`, expected `comment`"},
      {R"({"messageId":"m","repo":"r","file":"f","verdict":{"other":null},"body":"b"})",
       "unknown variant `other`, expected `comment`"},
      {R"({"messageId":"m","repo":"r","file":"f","verdict":{"comment":1},"body":"b"})",
       "invalid type: integer `1`, expected unit"},
      {R"({"messageId":"m","repo":"r","file":"f","verdict":{},"body":"b"})",
       "invalid value: map, expected map with a single key"},
      {R"({"messageId":"m","repo":"r","file":"f","verdict":true,"body":"b"})",
       "invalid type: boolean `true`, expected string or map"},
      {R"({"messageId":"m","repo":"r","file":"f","body":"b"})", "missing field `verdict`"},
      {R"(["m","r","f",null,null])",
       "invalid length 5, expected struct ReviewFeedback with 8 elements"},
  };
  for (const auto& c : cases) {
    auto r = read_review_feedback(parse(c.in));
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error(), c.error) << c.in;
  }
}

TEST(RecordWriters, ExactTexts) {
  // The source goes in as a nested object, not as a string holding its compact text.
  DiffOpenRequest req{"req-1", "/r/", {DiffSource::Range{"main", "topic"}}};
  EXPECT_EQ(dump_compact(to_json(req)),
            R"({"requestId":"req-1","repo":"/r/","source":{"kind":"range","base":"main","head":"topic"}})");

  // Neither optional key appears when both are none; the third acknowledgement shows that each is
  // left out on its own.
  EXPECT_EQ(dump_compact(to_json(ReplyAck{"m1", ReplyStatus::Working, std::nullopt, std::nullopt})),
            R"({"messageId":"m1","status":"working"})");
  EXPECT_EQ(dump_compact(to_json(ReplyAck{"m1", ReplyStatus::Completed, "done", "s1"})),
            R"({"messageId":"m1","status":"completed","detail":"done","sessionId":"s1"})");
  EXPECT_EQ(dump_compact(to_json(ReplyAck{"m1", ReplyStatus::Error, std::nullopt, "s1"})),
            R"({"messageId":"m1","status":"error","sessionId":"s1"})");
  EXPECT_STREQ(to_text(ReplyStatus::Received), "received");

  // Here the absent values are written as null, and the negative time shows that timestamps are
  // signed.
  InboxMessage bare{"m1", "a.txt", std::nullopt, std::nullopt, "b", std::nullopt, std::nullopt,
                    -5, 1700000000};
  EXPECT_EQ(dump_compact(to_json(bare)),
            R"({"messageId":"m1","file":"a.txt","hunk":null,"selection":null,"body":"b",)"
            R"("replyStatus":null,"replyDetail":null,"createdAt":-5,"updatedAt":1700000000})");
  // No messages must give an empty array; a default-made Json would print null instead.
  EXPECT_EQ(dump_compact(to_json(std::vector<InboxMessage>{})), "[]");
}

// Both programs print and read a status by the same word.
TEST(ReplyStatusWords, WrittenAndReadAlike) {
  // The words are spelled out because a round trip alone proves too little: with two entries of
  // the shared table swapped, every status would still read back to itself, but under the wrong
  // word.
  const std::pair<ReplyStatus, const char*> words[] = {{ReplyStatus::Received, "received"},
                                                       {ReplyStatus::Working, "working"},
                                                       {ReplyStatus::Completed, "completed"},
                                                       {ReplyStatus::Error, "error"}};
  for (const auto& [status, word] : words) {
    EXPECT_STREQ(to_text(status), word);
    // This reader takes the plain nlohmann::json, not the ordered type the other records use.
    auto read = read_reply_status(nlohmann::json(word));
    ASSERT_TRUE(read) << word;
    EXPECT_EQ(*read, status);
  }
  // Status words are case-sensitive, and the error lists them in the order of the enum.
  auto upper = read_reply_status(nlohmann::json("Error"));
  ASSERT_FALSE(upper);
  EXPECT_EQ(upper.error(), "unknown variant `Error`, expected one of `received`, `working`, `completed`, `error`");
}

}  // namespace
}  // namespace tavro::review
