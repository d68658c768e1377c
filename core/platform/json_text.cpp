#include "core/platform/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/platform/utf8.h"

namespace tavro::json_text {
namespace {

// Decodes one code point of valid UTF-8 at `i`, advancing it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    i += 1;
    return c;
  }
  if (c < 0xE0) {
    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. The bytes that follow are read without a bounds
    // check, so the text must be valid; debug_quote passes it through utf8::lossy first.
    char32_t cp = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
    i += 2;
    return cp;
  }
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
  return grapheme_extend(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

}  // namespace

// A finite `d` becomes the shortest digits that read back as the same value, without an exponent
// and with at least one digit after the point. 1500 comes as "1.5e+03": digits "15", point 4, so
// "1500.0". 0.00025 comes as "2.5e-04": point -3 puts three zeros before "25".
std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // The longest such form has 24 characters, 17 digits among them, so to_chars has room and `ec`
  // needs no look.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, end);
  // Split "d.ddde±x" into sign, digits and exponent, then place the point.
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp = std::stoi(sci.substr(e + 1));
  std::string out;
  int point = 1 + exp;  // digits before the decimal point
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return neg ? "-" + out : out;
}

std::string debug_quote(std::string_view raw) {
  std::string text = utf8::lossy(raw);
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t c = next_code_point(text, i);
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
      out.append(text, start, i - start);
    }
  }
  out += '"';
  return out;
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  std::string s = "invalid type: ";
  s.append(found).append(", expected ").append(expected);
  return s;
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  std::string s = "invalid value: ";
  s.append(found).append(", expected ").append(expected);
  return s;
}

std::string missing_field(std::string_view key) {
  std::string s = "missing field `";
  s.append(key).append("`");
  return s;
}

std::string duplicate_field(std::string_view key) {
  std::string s = "duplicate field `";
  s.append(key).append("`");
  return s;
}

std::string unknown_variant(std::string_view got, std::span<const std::string_view> names) {
  std::string s = "unknown variant `";
  s.append(got).append("`, expected ");
  if (names.size() != 1) s += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s.append("`").append(names[i]).append("`");
  }
  return s;
}

std::string invalid_length(std::size_t n, std::string_view expected) {
  std::string s = "invalid length " + std::to_string(n) + ", expected ";
  s.append(expected);
  return s;
}

std::string ascii_json(std::string text) {
  size_t wide = 0;
  for (unsigned char c : text) wide += c >= 0x80;
  if (wide == 0) return text;
  std::string out;
  // Enough for valid text: a two-byte character has 2 + 8 bytes reserved and needs 6, a four-byte
  // one has 4 + 16 and needs 12.
  out.reserve(text.size() + wide * 4);
  append_ascii_json(out, text);
  return out;
}

// Only bytes from 0x80 up change; quotes and backslashes pass as they are, so `text` must be JSON
// already. It must not be a view of `out`, whose buffer may move.
void append_ascii_json(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  auto escape = [&](unsigned unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(unit >> shift) & 0xF];
  };
  for (size_t i = 0; i < text.size();) {
    // Runs of ASCII are copied whole: a large answer is mostly ASCII.
    size_t run = i;
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
    out.append(text, i, run - i);
    i = run;
    if (i == text.size()) break;
    auto c = static_cast<unsigned char>(text[i]);
    // Invalid bytes become U+FFFD, one per maximal subpart, as everywhere else.
    size_t bad = 0;
    size_t len = utf8::sequence_at(text, i, bad);
    if (len == 0) {
      escape(0xFFFD);
      i += bad;
      continue;
    }
    // Keeps the payload of the lead byte: masks 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
    unsigned cp = c & (0x3F >> (len - 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper ten bits give D83D, its lower ten DE00.
      cp -= 0x10000;
      escape(0xD800 + (cp >> 10));
      escape(0xDC00 + (cp & 0x3FF));
    } else {
      escape(cp);
    }
    i += len;
  }
}

namespace {

// The UTF-16 unit of the escape \uXXXX at text[i], or -1.
int escaped_unit(std::string_view text, size_t i) {
  // `i` may lie at or past the end, as when a high surrogate closes the text.
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int unit = 0;
  for (size_t k = 2; k < 6; ++k) {
    int d = utf8::hex_digit(text[i + k]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

}  // namespace

std::string without_lone_surrogates(std::string text) {
  if (text.find("\\u") == std::string::npos) return text;
  std::string out;
  // Pieces are copied or replaced six for six, so the length stays the same.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i++];
      continue;
    }
    int unit = escaped_unit(text, i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      // Any other escape, a \\ among them, is copied whole.
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    int low = unit <= 0xDBFF ? escaped_unit(text, i + 6) : -1;
    if (low >= 0xDC00 && low <= 0xDFFF) {
      out.append(text, i, 12);
      i += 12;
    } else {
      out += "\\ufffd";
      i += 6;
    }
  }
  return out;
}

}  // namespace tavro::json_text
