/*
 * Cuts a byte stream into lines, sorts a line into a JSON-RPC message kind and builds the outgoing
 * lines. LineReader pulls bytes from its source through fill() and hands out lines in next(),
 * where a line beyond the limit is skipped but reported. classify() checks depth, syntax and
 * message shape in that order and returns the error to answer with when one fails. The builders
 * end their text with a line feed, the same mark the reader splits on.
 */
#include "mcp/jsonrpc.h"

#include <cerrno>

namespace tavro::mcp::jsonrpc {
using nlohmann::json;

LineReader::LineReader(Source source, std::size_t max_line)
    : source_(std::move(source)), max_line_(max_line), chunk_(64 * 1024) {}

bool LineReader::fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  ssize_t n;
  do {
    n = source_(chunk_.data(), chunk_.size());
  } while (n < 0 && errno == EINTR);
  // A read error counts as the end of input, and `eof_` keeps the source from being called again.
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  buf_.append(chunk_.data(), static_cast<size_t>(n));
  return true;
}

LineReader::Got LineReader::next(std::string& line) {
  size_t scanned = 0;  // bytes after pos_ already searched for a line feed
  bool skipping = false;
  line.clear();
  while (true) {
    size_t nl = buf_.find('\n', pos_ + scanned);
    if (nl != std::string::npos) {
      size_t end = nl;
      if (end > pos_ && buf_[end - 1] == '\r') --end;
      bool too_long = skipping || end - pos_ > max_line_;
      if (!too_long) line.assign(buf_, pos_, end - pos_);
      pos_ = nl + 1;
      return too_long ? Got::TooLong : Got::Line;
    }
    // No line feed yet: past the limit, drop what we hold and skip on.
    if (buf_.size() - pos_ > max_line_ + 1) {
      // The test leaves one byte for a carriage return: with a limit of 16, 17 held bytes may
      // still be a 16-byte line, 18 can't.
      skipping = true;
      buf_.clear();
      pos_ = 0;
    }
    // Counted from `pos_`, so it survives fill() moving the data: with `pos_` 10 and 25 bytes
    // held, 15 are scanned, and after the move the search resumes at index 15, the first new byte.
    scanned = buf_.size() - pos_;
    if (!fill()) {
      bool rest = pos_ < buf_.size();
      bool too_long = skipping || buf_.size() - pos_ > max_line_;
      if (rest && !too_long) line.assign(buf_, pos_, buf_.size() - pos_);
      buf_.clear();
      pos_ = 0;
      if (too_long) return Got::TooLong;
      return rest ? Got::Line : Got::End;
    }
  }
}

namespace {

// True when arrays and objects nest deeper than `limit` (strings skipped).
// Copying or comparing such a document would recurse that deep.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Message classify(std::string_view line) {
  Message m;
  if (nests_deeper_than(line, kMaxDepth)) {
    m.error_code = kParseError;
    m.error = "Parse error: nesting too deep";
    return m;
  }
  json doc = json::parse(line.begin(), line.end(), nullptr, false);
  if (doc.is_discarded()) {
    m.error_code = kParseError;
    m.error = "Parse error";
    return m;
  }
  // Set in advance so that the early returns below carry this error; an accepted request or
  // notification clears it.
  m.error_code = kInvalidRequest;
  m.error = "Invalid Request";
  if (!doc.is_object()) return m;

  auto id = doc.find("id");
  bool has_id = id != doc.end();
  bool id_ok = has_id && (id->is_string() || id->is_number_integer());
  // The id is kept before the other checks, so the error reply can name it: {"id":7} alone fails
  // with id 7.
  if (id_ok) m.id = *id;

  auto version = doc.find("jsonrpc");
  if (version == doc.end() || *version != "2.0") return m;
  if (has_id && !id_ok) return m;

  auto method = doc.find("method");
  if (method == doc.end()) {
    if (has_id && (doc.contains("result") || doc.contains("error"))) m.kind = Message::Kind::Response;
    return m;
  }
  if (!method->is_string()) return m;

  auto params = doc.find("params");
  if (params != doc.end() && !params->is_object() && !params->is_array()) return m;

  m.method = method->get<std::string>();
  if (params != doc.end()) m.params = std::move(*params);
  m.kind = has_id ? Message::Kind::Request : Message::Kind::Notification;
  m.error_code = 0;
  m.error.clear();
  return m;
}

// `result_json` is spliced in as it stands, so it must be valid JSON without raw line feeds.
std::string result_line(const json& id, std::string_view result_json) {
  std::string out = "{\"jsonrpc\":\"2.0\",\"id\":";
  out += dump(id);
  out += ",\"result\":";
  out += result_json;
  out += "}\n";
  return out;
}

std::string error_line(const json& id, int code, std::string_view message) {
  nlohmann::ordered_json err = {{"code", code}, {"message", message}};
  std::string out = "{\"jsonrpc\":\"2.0\",\"id\":";
  out += dump(id);
  out += ",\"error\":";
  out += dump(err);
  out += "}\n";
  return out;
}

std::string notification_line(std::string_view method, std::string_view params_json) {
  std::string out = "{\"jsonrpc\":\"2.0\",\"method\":";
  // The method name gets quoted and escaped here, while `params_json` goes in unchanged and must
  // already be valid JSON.
  out += dump(json(method));
  out += ",\"params\":";
  out += params_json;
  out += "}\n";
  return out;
}

}  // namespace tavro::mcp::jsonrpc
