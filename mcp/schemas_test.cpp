/*
 * Fixes the exact text of every published schema and the way the documents are shared. The first
 * test dumps each document and compares it with a literal, so a changed description, key or
 * required list shows up. The second compares pointers within one thread and across two.
 */
#include "mcp/schemas.h"

#include <gtest/gtest.h>

#include <thread>

#include "mcp/jsonrpc.h"

namespace tavro::mcp {
namespace {

// A key and value without braces, spliced into the expected texts below where the sorted keys
// place it.
constexpr const char* kDialect = "\"$schema\":\"https://json-schema.org/draft/2020-12/schema\"";

std::string bytes(ArgRecord r) { return jsonrpc::dump(*record_input_schema(r)); }

// Keys come out sorted, and `$` sorts before letters: `$defs`, then `$schema`, then `properties`,
// `required` and `type`. Expected texts must follow that order, not the order of the field tables.
TEST(Schemas, PublishedBytes) {
  EXPECT_EQ(bytes(ArgRecord::OpenDiff),
            std::string(R"({"$defs":{"SourceArg":{"properties":{)"
                        R"("base":{"default":null,"description":"Base ref for kind \"range\".","type":["string","null"]},)"
                        R"("head":{"default":null,"description":"Head ref for kind \"range\".","type":["string","null"]},)"
                        R"("kind":{"description":"One of: \"workingTree\", \"commit\", \"range\", \"branchVsBase\".","type":"string"},)"
                        R"("rev":{"default":null,"description":"Commit-ish for kind \"commit\".","type":["string","null"]}},)"
                        R"("required":["kind"],"type":"object"}},)") +
                kDialect +
                R"(,"properties":{"path":{"description":"Absolute path to the repository (or a file inside it) to review.","type":"string"},)"
                R"("source":{"anyOf":[{"$ref":"#/$defs/SourceArg"},{"type":"null"}],"description":"What to show. Defaults to the working tree when omitted."}},)"
                R"("required":["path"],"type":"object"})");
  // No named type is used here, so there is no `$defs` and `$schema` comes first.
  EXPECT_EQ(bytes(ArgRecord::GetReviewState),
            std::string("{") + kDialect +
                R"(,"properties":{"path":{"description":"Absolute path to the repository whose review state you want.","type":"string"}},)"
                R"("required":["path"],"type":"object"})");
  // A record without fields still names the dialect but has no `properties`; the fixed empty
  // document on the next line is the reverse.
  EXPECT_EQ(bytes(ArgRecord::WaitForComment), std::string("{") + kDialect + R"(,"type":"object"})");
  EXPECT_EQ(jsonrpc::dump(*empty_input_schema()), R"({"properties":{},"type":"object"})");
  // In the raw string, the \n in the message_id text is a backslash and an n, which is how JSON
  // writes the line break of the description.
  EXPECT_EQ(bytes(ArgRecord::TavroReply),
            std::string(R"({"$defs":{"ReplyStatus":{"description":"Status an agent reports back through the channel reply tool.",)"
                        R"("enum":["received","working","completed","error"],"type":"string"}},)") +
                kDialect +
                R"(,"properties":{"detail":{"default":null,"description":"Optional human-readable detail (what you changed, or why you're blocked).","type":["string","null"]},)"
                R"("message_id":{"default":null,"description":"The message_id from the channel notification you're acknowledging, so the\nreviewer's app can correlate this reply to their comment.","type":["string","null"]},)"
                R"("status":{"$ref":"#/$defs/ReplyStatus","description":"One of: received, working, completed, error."}},)"
                R"("required":["status"],"type":"object"})");
}

TEST(Schemas, MemoisedPerThreadAndIdenticalAcrossThreads) {
  auto first = record_input_schema(ArgRecord::OpenDiff);
  // Equal addresses prove that the second call returned the stored document and did not build an
  // equal one.
  EXPECT_EQ(first.get(), record_input_schema(ArgRecord::OpenDiff).get());
  EXPECT_EQ(empty_input_schema().get(), empty_input_schema().get());
  SchemaDoc other;
  // join() makes reading `other` free of a race. The thread's memo ends with the thread, but
  // `other` still owns the document.
  std::thread([&] { other = record_input_schema(ArgRecord::OpenDiff); }).join();
  // Both documents are alive here, so different addresses mean separate builds and cannot be
  // blurred by reused memory.
  EXPECT_NE(first.get(), other.get());
  EXPECT_EQ(jsonrpc::dump(*first), jsonrpc::dump(*other));
}

}  // namespace
}  // namespace tavro::mcp
