#include "app/shell/answer_parts.h"

#include <charconv>

#include "app/shell/bridge.h"

namespace tavro::shell {

std::string AnswerParts::hold(std::string envelope, std::uint64_t page) {
  if (page != page_) return Bridge::error_envelope("the page that asked was replaced");
  if (envelope.size() <= part_size_) return Bridge::ascii_json(std::move(envelope));
  // Only a large diff is worth the page's lazy reading.
  std::optional<std::string> lazy = defer_hunks(envelope);
  std::string answer = lazy ? std::move(*lazy) : Bridge::ascii_json(std::move(envelope));
  if (answer.size() <= part_size_) return answer;
  std::size_t count = (answer.size() + part_size_ - 1) / part_size_;
  std::uint64_t token = next_token_++;
  held_[token] = Held{std::make_shared<const std::string>(std::move(answer)), std::vector<bool>(count), count};
  return "#parts " + std::to_string(token) + " " + std::to_string(count);
}

namespace {

bool read_number(std::string_view& text, std::uint64_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

}  // namespace

Result<AnswerParts::Part> AnswerParts::take(std::string_view request) {
  std::string_view rest = request.substr(std::string_view("#part ").size());
  std::uint64_t token = 0, index = 0;
  if (!read_number(rest, token) || !rest.starts_with(' ')) return fail(std::string("malformed part request"));
  rest.remove_prefix(1);
  if (!read_number(rest, index) || !rest.empty()) return fail(std::string("malformed part request"));
  auto it = held_.find(token);
  if (it == held_.end() || index >= it->second.taken.size() || it->second.taken[index])
    return fail(std::string(AnswerParts::kPartLost));
  Held& held = it->second;
  held.taken[index] = true;
  std::size_t offset = index * part_size_;
  Part part{held.answer, offset, std::min(part_size_, held.answer->size() - offset)};
  if (--held.left == 0) held_.erase(it);
  return part;
}

namespace {

// A reader over compact JSON text that skips whole values.
struct Scan {
  std::string_view text;
  std::size_t at = 0;

  bool is(char c) const { return at < text.size() && text[at] == c; }
  bool eat(std::string_view s) {
    if (text.substr(at, s.size()) != s) return false;
    at += s.size();
    return true;
  }
  // From an opening quote to past its closing one.
  bool string() {
    if (!is('"')) return false;
    for (std::size_t i = at + 1;;) {
      std::size_t q = text.find('"', i);
      if (q == std::string_view::npos) return false;
      std::size_t slashes = 0;
      while (q - slashes > at + 1 && text[q - 1 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 0) {
        at = q + 1;
        return true;
      }
      i = q + 1;
    }
  }
  bool value() {
    if (at >= text.size()) return false;
    char c = text[at];
    if (c == '"') return string();
    if (c != '[' && c != '{') {
      std::size_t end = text.find_first_of(",]}", at);
      if (end == std::string_view::npos || end == at) return false;
      at = end;
      return true;
    }
    std::size_t depth = 0;
    while (at < text.size()) {
      char d = text[at];
      if (d == '"') {
        if (!string()) return false;
        continue;
      }
      if (d == '[' || d == '{') ++depth;
      else if (d == ']' || d == '}') {
        if (--depth == 0) {
          ++at;
          return true;
        }
      }
      ++at;
    }
    return false;
  }
};

}  // namespace

std::optional<std::string> defer_hunks(std::string_view text) {
  constexpr std::string_view head = R"({"ok":true,"value":{"files":[)";
  Scan s{text};
  if (!s.eat(head) || s.is(']')) return std::nullopt;
  // The header's number has a fixed width, so the lists can be written
  // straight after it and the envelope, which is small, after them.
  constexpr std::size_t digits = 12;
  std::string out = "#lazy " + std::string(digits, '0') + "\n";
  const std::size_t lists = out.size();
  out.reserve(text.size() + text.size() / 16);
  std::string envelope(head);
  std::size_t copied = s.at;  // text before this is in `envelope`
  while (true) {
    if (!s.eat("{")) return std::nullopt;
    while (!s.is('}')) {
      std::size_t key = s.at;
      if (!s.string() || !s.eat(":")) return std::nullopt;
      bool hunks = text.substr(key, s.at - key) == R"("hunks":)";
      std::size_t start = s.at;
      if (!s.value()) return std::nullopt;
      if (hunks && text[start] == '[') {
        Bridge::append_ascii_json(envelope, text.substr(copied, start - copied));
        envelope += "[" + std::to_string(out.size() - lists) + ",";
        Bridge::append_ascii_json(out, text.substr(start, s.at - start));
        envelope += std::to_string(out.size() - lists) + "]";
        copied = s.at;
      }
      if (!s.is('}') && !s.eat(",")) return std::nullopt;
    }
    ++s.at;
    if (s.eat("]")) break;
    if (!s.eat(",")) return std::nullopt;
  }
  Bridge::append_ascii_json(envelope, text.substr(copied));
  std::string at = std::to_string(out.size() - lists);
  out.replace(lists - 1 - at.size(), at.size(), at);
  out += envelope;
  return out;
}

}  // namespace tavro::shell
