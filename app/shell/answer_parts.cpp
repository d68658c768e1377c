/*
 * Turns answers into the texts the page receives. AnswerParts keeps a large answer in a table
 * under a token: hold() files it and returns a header, and take() serves the requests that follow
 * until the last part removes the entry. lazy_answer() uses none of that state; it rewrites one
 * value so that chosen stretches stand ahead of the envelope.
 */
#include "app/shell/answer_parts.h"

#include <charconv>

#include "app/shell/bridge.h"

namespace tavro::shell {

std::string AnswerParts::hold(std::string answer, std::uint64_t page) {
  // Checked before the size, so even a short answer is refused for a replaced page.
  if (page != page_) return Bridge::error_envelope("the page that asked was replaced");
  if (answer.size() <= part_size_) return answer;
  // Rounds up: 303 bytes in parts of 64 make 366 / 64 = 5 parts, the last of 47 bytes.
  std::size_t count = (answer.size() + part_size_ - 1) / part_size_;
  std::uint64_t token = next_token_++;
  held_[token] = Held{std::make_shared<const std::string>(std::move(answer)), std::vector<bool>(count), count};
  return "#parts " + std::to_string(token) + " " + std::to_string(count);
}

namespace {

// Moves `text` past the digits it read. Signs, leading spaces and numbers too large for 64 bits
// are refused.
bool read_number(std::string_view& text, std::uint64_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

}  // namespace

// The request must begin with "#part ", as is_part_request checks.
Result<AnswerParts::Part> AnswerParts::take(std::string_view request) {
  std::string_view rest = request.substr(std::string_view("#part ").size());
  std::uint64_t token = 0, index = 0;
  if (!read_number(rest, token) || !rest.starts_with(' ')) return fail(std::string("malformed part request"));
  rest.remove_prefix(1);
  if (!read_number(rest, index) || !rest.empty()) return fail(std::string("malformed part request"));
  auto it = held_.find(token);
  // The range test has to come before taken[index] is read.
  if (it == held_.end() || index >= it->second.taken.size() || it->second.taken[index])
    return fail(std::string(AnswerParts::kPartLost));
  Held& held = it->second;
  held.taken[index] = true;
  std::size_t offset = index * part_size_;
  // The part shares ownership of the text, so it outlives the erase below.
  Part part{held.answer, offset, std::min(part_size_, held.answer->size() - offset)};
  if (--held.left == 0) held_.erase(it);
  return part;
}

std::string lazy_answer(std::string_view head, std::string_view value, std::span<const json_text::Stretch> stretches,
                        std::string_view tail) {
  std::size_t end = 0;
  for (const json_text::Stretch& s : stretches) {
    // Subtracting instead of adding avoids overflow, and is valid because the offset was checked
    // first.
    if (s.offset < end || s.offset > value.size() || s.size > value.size() - s.offset) {
      std::string plain;
      json_text::append_ascii_json(plain, head);
      json_text::append_ascii_json(plain, value);
      json_text::append_ascii_json(plain, tail);
      return plain;
    }
    end = s.offset + s.size;
  }
  // The header's number has a fixed width, so the stretches can be written
  // straight after it and the envelope, which is small, after them.
  constexpr std::size_t digits = 12;
  std::string out = "#lazy " + std::string(digits, '0') + "\n";
  const std::size_t start = out.size();
  out.reserve(start + head.size() + value.size() + value.size() / 16 + tail.size());
  std::string envelope;
  json_text::append_ascii_json(envelope, head);
  std::size_t copied = 0;  // of `value`, into one or the other
  for (const json_text::Stretch& s : stretches) {
    json_text::append_ascii_json(envelope, value.substr(copied, s.offset - copied));
    // Positions count escaped output: a two-byte letter becomes six characters, so a list holding
    // one such string spans [0,10].
    envelope += "[" + std::to_string(out.size() - start) + ",";
    json_text::append_ascii_json(out, value.substr(s.offset, s.size));
    envelope += std::to_string(out.size() - start) + "]";
    copied = s.offset + s.size;
  }
  json_text::append_ascii_json(envelope, value.substr(copied));
  json_text::append_ascii_json(envelope, tail);
  const std::string at = std::to_string(out.size() - start);
  // Overwrites the last zeros in place, so nothing moves: "12" lands at 16 and 17, just before the
  // line break at 18.
  out.replace(start - 1 - at.size(), at.size(), at);
  out += envelope;
  return out;
}

}  // namespace tavro::shell
