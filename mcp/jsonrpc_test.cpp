/*
 * Exercises the line splitter, the message sorter and the line writers without a real stream.
 * read_all plays the input: it serves a string in pieces of a chosen size and gathers what the
 * reader returns until End. The classify cases run from a table, and the nesting limit and the
 * parsed fields are checked after it. The writer tests compare whole lines byte for byte, line
 * feed included.
 */
#include "mcp/jsonrpc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavro::mcp::jsonrpc {
namespace {
using nlohmann::json;

// Feeds `data` to a reader in chunks of `chunk` bytes.
std::vector<std::pair<LineReader::Got, std::string>> read_all(const std::string& data, size_t chunk, size_t max) {
  size_t pos = 0;
  LineReader reader(
      [&](char* buf, size_t n) -> ssize_t {
        // The smallest of the caller's room, the chunk size and what is left. Once pos reaches the
        // end this is 0, which the reader takes as end of input.
        size_t k = std::min({n, chunk, data.size() - pos});
        std::memcpy(buf, data.data() + pos, k);
        pos += k;
        return static_cast<ssize_t>(k);
      },
      max);
  std::vector<std::pair<LineReader::Got, std::string>> out;
  std::string line;
  while (true) {
    auto got = reader.next(line);
    if (got == LineReader::Got::End) break;
    out.emplace_back(got, line);
  }
  return out;
}

TEST(LineReader, SplitsLinesAndSkipsOversizedOnes) {
  using G = LineReader::Got;
  // 25 bytes against a limit of 20, so both long lines must come back as TooLong with an empty
  // text.
  std::string big(25, 'x');
  std::string data = "one\r\ntwo\n" + big + "\nthree\n" + big + "\r\n\nlast";
  // One byte at a time puts a CR and its LF in separate reads; 1000 exceeds the whole input, so
  // all lines may arrive in one read.
  for (size_t chunk : {1u, 3u, 7u, 1000u}) {
    auto got = read_all(data, chunk, 20);
    std::vector<std::pair<G, std::string>> want = {
        {G::Line, "one"}, {G::Line, "two"}, {G::TooLong, ""}, {G::Line, "three"},
        {G::TooLong, ""}, {G::Line, ""},    {G::Line, "last"}};
    EXPECT_EQ(got, want) << "chunk " << chunk;
  }
  // A line of exactly the limit passes; one byte more does not.
  EXPECT_EQ(read_all(std::string(20, 'y') + "\n", 4, 20).at(0).first, G::Line);
  // The CR does not count toward the limit: 21 bytes stand before the LF here, yet the line is 20
  // long.
  EXPECT_EQ(read_all(std::string(20, 'y') + "\r\n", 4, 20).at(0).first, G::Line);
  EXPECT_EQ(read_all(std::string(21, 'y') + "\n", 4, 20).at(0).first, G::TooLong);
  // The limit also holds for a last line without a line feed.
  EXPECT_EQ(read_all(std::string(21, 'y'), 4, 20).at(0).first, G::TooLong);
  EXPECT_TRUE(read_all("", 4, 20).empty());
}

TEST(Classify, SortsMessages) {
  using K = Message::Kind;
  struct Case {
    const char* line;
    K kind;
    int code;
    // Compared in every row, Invalid ones too: a string or integer id is kept for the answer,
    // while 1.5, {} or an unparsable line gives null.
    json id;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", K::Request, 0, 1},
      {R"({"jsonrpc":"2.0","id":"a","method":"tools/list","params":{}})", K::Request, 0, "a"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", K::Notification, 0, nullptr},
      {R"({"jsonrpc":"2.0","id":3,"result":{}})", K::Response, 0, 3},
      {R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"m"}})", K::Response, 0, 3},
      {R"(not json)", K::Invalid, kParseError, nullptr},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping")", K::Invalid, kParseError, nullptr},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xff\"}", K::Invalid, kParseError, nullptr},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", K::Invalid, kInvalidRequest, nullptr},
      {R"(42)", K::Invalid, kInvalidRequest, nullptr},
      {R"("text")", K::Invalid, kInvalidRequest, nullptr},
      {R"(null)", K::Invalid, kInvalidRequest, nullptr},
      {R"({"id":1,"method":"ping"})", K::Invalid, kInvalidRequest, 1},
      {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", K::Invalid, kInvalidRequest, 1},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", K::Invalid, kInvalidRequest, nullptr},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", K::Invalid, kInvalidRequest, nullptr},
      {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", K::Invalid, kInvalidRequest, nullptr},
      {R"({"jsonrpc":"2.0","id":7,"method":5})", K::Invalid, kInvalidRequest, 7},
      {R"({"jsonrpc":"2.0","id":7,"method":"x","params":"p"})", K::Invalid, kInvalidRequest, 7},
      {R"({"jsonrpc":"2.0","id":7})", K::Invalid, kInvalidRequest, 7},
  };
  for (const auto& c : cases) {
    auto m = classify(c.line);
    EXPECT_EQ(m.kind, c.kind) << c.line;
    if (c.kind == K::Invalid) {
      EXPECT_EQ(m.error_code, c.code) << c.line;
    }
    EXPECT_EQ(m.id, c.id) << c.line;
  }
  // Deep nesting is refused before it is parsed; strings do not count.
  auto nested = [](int depth, const std::string& inner) {
    return R"({"jsonrpc":"2.0","id":1,"method":"m","params":{"a":)" + std::string(depth, '[') + inner +
           std::string(depth, ']') + "}}";
  };
  // The outer object and params take two levels, so 126 arrays reach kMaxDepth at 128 and 127
  // arrays make 129, one too many.
  EXPECT_EQ(classify(nested(126, "")).kind, K::Request);
  EXPECT_EQ(classify(nested(127, "")).error_code, kParseError);
  EXPECT_EQ(classify(nested(2000000, "")).error_code, kParseError);
  EXPECT_EQ(classify(nested(100, R"("[[[[\"[[[[")")).kind, K::Request);

  auto m = classify(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"x"}})");
  EXPECT_EQ(m.method, "tools/call");
  EXPECT_EQ(m.params, json({{"name", "x"}}));
}

TEST(Lines, Written) {
  EXPECT_EQ(result_line(5, "{}"), "{\"jsonrpc\":\"2.0\",\"id\":5,\"result\":{}}\n");
  EXPECT_EQ(error_line("a", kInvalidParams, "tool not found"),
            "{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"error\":{\"code\":-32602,\"message\":\"tool not found\"}}\n");
  // The byte FF cannot occur in UTF-8 and comes out as U+FFFD, the bytes EF BF BD; a null id is
  // written as null.
  EXPECT_EQ(error_line(nullptr, kParseError, "bad \xff"),
            "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"bad \xef\xbf\xbd\"}}\n");
}

}  // namespace
}  // namespace tavro::mcp::jsonrpc
