// Fuzzes the stdio line reader, the message classifier and the argument
// decoders with arbitrary bytes split into arbitrary reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "mcp/args.h"
#include "mcp/jsonrpc.h"

using namespace tavro::mcp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the read size and the line limit, so short
  // reads and oversized lines are both reached.
  size_t chunk = 1 + data[0] % 64;
  size_t max_line = data[1] < 128 ? 16 + data[1] : jsonrpc::kMaxLine;
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  size_t left = size - 2, pos = 0;

  jsonrpc::LineReader reader(
      [&](char* buf, size_t n) -> ssize_t {
        size_t k = std::min({n, chunk, left - pos});
        std::memcpy(buf, bytes + pos, k);
        pos += k;
        return static_cast<ssize_t>(k);
      },
      max_line);
  std::string line;
  size_t lines = 0;
  while (reader.next(line) != jsonrpc::LineReader::Got::End) {
    if (line.size() > max_line) __builtin_trap();
    if (++lines > left + 1) __builtin_trap();  // more lines than bytes: a loop
    auto m = jsonrpc::classify(line);
    if (m.kind == jsonrpc::Message::Kind::Invalid) {
      (void)jsonrpc::error_line(m.id, m.error_code, m.error);
      continue;
    }
    if (m.kind == jsonrpc::Message::Kind::Request && m.params.is_object()) {
      auto args = m.params.find("arguments");
      if (args == m.params.end()) continue;
      (void)decode_open_diff_args(*args);
      (void)decode_get_review_state_args(*args);
      (void)decode_wait_for_comment_args(*args);
      auto reply = decode_tavro_reply_args(*args);
      if (!reply) (void)jsonrpc::error_line(m.id, jsonrpc::kInvalidParams, reply.error());
    }
  }
  return 0;
}
