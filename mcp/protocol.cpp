/*
 * Gives reply statuses and diff source kinds their fixed names, and provides two text helpers, one
 * that quotes and one that trims. Both helpers pass their input through utf8::lossy first and then
 * walk it one code point at a time. That order matters, because next_code_point does not check
 * bounds or continuation bytes.
 */
#include "mcp/protocol.h"

#include <cstdio>

#include "core/platform/utf8.h"

namespace tavro::mcp {
namespace {

// Decodes one code point of valid UTF-8 at `i`, advancing it.
char32_t next_code_point(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  // The lead byte alone decides the length: one byte below 0x80, two below 0xE0, three below 0xF0,
  // otherwise four.
  unsigned char c = b(i);
  if (c < 0x80) { i += 1; return c; }
  // For C3 A9, 0xC3 & 0x1F is 3, shifted to 0xC0; joined with 0x29 it gives 0xE9.
  if (c < 0xE0) { char32_t cp = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F); i += 2; return cp; }
  if (c < 0xF0) {
    char32_t cp = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    i += 3;
    return cp;
  }
  char32_t cp = ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
  i += 4;
  return cp;
}

// Combining marks and other characters that extend the one before them; an
// escape keeps them from fusing with the quote or the previous character.
bool grapheme_extend(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
         (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || c == 0x200C || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xE0020 && c <= 0xE007F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

// Control, format and separator characters, which a reader could not see.
bool unprintable(char32_t c) {
  // The plain space 0x20 stays printable. Private-use characters, 0xE000 to 0xF8FF and from
  // 0xF0000 up, have no agreed glyph and are escaped.
  return grapheme_extend(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

// Goes beyond ASCII, for example to the no-break space 0xA0 and the ideographic space 0x3000. The
// zero-width space 0x200B is not included, so trim keeps it.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string_view reply_status_name(ReplyStatus s) {
  switch (s) {
    case ReplyStatus::Received: return "received";
    case ReplyStatus::Working: return "working";
    case ReplyStatus::Completed: return "completed";
    case ReplyStatus::Error: return "error";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // when a new one has no case.
  return "error";
}

std::string_view diff_source_kind_name(DiffSource::Kind k) {
  switch (k) {
    case DiffSource::Kind::WorkingTree: return "workingTree";
    case DiffSource::Kind::Commit: return "commit";
    case DiffSource::Kind::Range: return "range";
    case DiffSource::Kind::BranchVsBase: return "branchVsBase";
  }
  return "workingTree";
}

std::string debug_quoted(std::string_view raw) {
  std::string text = utf8::lossy(raw);
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = next_code_point(text, i);
    // Each continue moves the outer loop on, so these characters never reach the general escape
    // below.
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (unprintable(c)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else {
      // Copies the original bytes from start up to the advanced i, so nothing is encoded again.
      out.append(text, start, i - start);
    }
  }
  out += '"';
  return out;
}

std::string trim(std::string_view raw) {
  std::string text = utf8::lossy(raw);
  size_t begin = 0, end = text.size();
  for (size_t i = 0; i < text.size();) {
    size_t at = i;
    if (!white_space(next_code_point(text, i))) { begin = at; break; }
    // If all of the text is white space, begin ends at text.size(), the backward loop does not run
    // and the result is empty.
    begin = i;
  }
  // Walk back over trailing white space, one code point at a time.
  while (end > begin) {
    // Continuation bytes look like 10xxxxxx. For a trailing 0x3000, stored as E3 80 80, the inner
    // loop steps back over both 80 bytes to E3.
    size_t at = end - 1;
    while (at > begin && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    // A separate index, since decoding advances it while `at` must stay on the first byte for the
    // cut.
    size_t probe = at;
    if (!white_space(next_code_point(text, probe))) break;
    end = at;
  }
  return text.substr(begin, end - begin);
}

}  // namespace tavro::mcp
