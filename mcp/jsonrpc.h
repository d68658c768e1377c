#pragma once
// JSON-RPC 2.0 over a byte stream, one message per line.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavro::mcp::jsonrpc {

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

// A line longer than this is not read into memory; it is skipped whole.
inline constexpr std::size_t kMaxLine = 10u * 1024 * 1024;

// Messages nested deeper than this are refused as unparsable; no MCP
// message comes near it.
inline constexpr int kMaxDepth = 128;

// Splits a byte stream into lines (LF-terminated; a CR before the LF is
// dropped; the text after the last LF counts as a line at end of input).
class LineReader {
 public:
  // Reads up to `n` bytes into the buffer: the count, 0 at end, <0 on error.
  using Source = std::function<ssize_t(char*, std::size_t)>;

  explicit LineReader(Source source, std::size_t max_line = kMaxLine);

  enum class Got { Line, TooLong, End };
  // The next line in `line`; TooLong when it exceeded the limit (its bytes
  // are discarded up to the next line feed).
  Got next(std::string& line);

 private:
  bool fill();

  Source source_;
  std::size_t max_line_;
  std::string buf_;
  std::vector<char> chunk_;  // one read's worth
  std::size_t pos_ = 0;
  bool eof_ = false;
};

// One message from the client, sorted into what the server must do with it.
struct Message {
  enum class Kind {
    Request,       // method and id
    Notification,  // method, no id
    Response,      // an answer to a request of ours
    Invalid,       // answer with `error_code` / `error` under `id`
  };
  Kind kind = Kind::Invalid;
  nlohmann::json id;  // string or integer; null when unknown
  std::string method;
  nlohmann::json params;  // an object, or null when absent
  int error_code = 0;
  std::string error;
};

// Parses and sorts one line. Malformed JSON is a parse error; anything that
// is not a JSON-RPC 2.0 object an invalid request.
Message classify(std::string_view line);

// A complete success line (with LF) carrying an already serialised result.
std::string result_line(const nlohmann::json& id, std::string_view result_json);

// A complete error line (with LF).
std::string error_line(const nlohmann::json& id, int code, std::string_view message);

// A complete notification line (with LF).
std::string notification_line(std::string_view method, std::string_view params_json);

// Serialises as UTF-8 on one line; invalid UTF-8 is replaced, never thrown.
template <class J>
std::string dump(const J& j) {
  return j.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace tavro::mcp::jsonrpc
