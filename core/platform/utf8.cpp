/*
 * Checks and repairs UTF-8 and trims Unicode white space, working on bytes without decoding code
 * points. sequence() judges one sequence at a time; valid() uses it to reject a text, and lossy()
 * to choose between copying bytes and writing U+FFFD. The trimming functions recognise white space
 * by its byte patterns.
 */
#include "core/platform/utf8.h"

#include <cstdint>
#include <cstring>

namespace tavro::utf8 {
namespace {

// Length of the well-formed sequence starting at i, or 0 with `bad` set to
// the length of the maximal subpart to replace.
size_t sequence(std::string_view s, size_t i, size_t& bad) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  bad = 1;
  if (c < 0x80) return 1;
  size_t need;
  // Only the first continuation byte has a range that depends on the lead: after E0 it starts at
  // A0, which shuts out overlong forms, and after ED it ends at 9F, which shuts out surrogates.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) { bad = k; return 0; }
    unsigned char d = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    // The k bytes that fitted so far are replaced together: E1 80 followed by 'A' fails at k = 2,
    // so both bytes become one U+FFFD and 'A' is read afresh.
    if (d < l || d > h) { bad = k; return 0; }
  }
  return need + 1;
}

// Length of the leading run of ASCII bytes, eight at a time.
size_t ascii_prefix(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    // Copied because the text need not be aligned for a uint64_t; the mask then tests the top bit
    // of all eight bytes at once.
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

size_t sequence_at(std::string_view s, size_t i, size_t& bad) { return sequence(s, i, bad); }

bool valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    i += ascii_prefix(s.substr(i));
    if (i == s.size()) break;
    size_t bad;
    size_t n = sequence(s, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy(std::string_view s) {
  if (valid(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t bad;
    size_t n = sequence(s, i, bad);
    if (n) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

// Length of the white-space character at s[i] (UTF-8), or 0.
size_t space_at(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  // Past the end this gives 0, which no pattern below matches, so a cut-off character is not white
  // space.
  auto byte = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (c == 0xc2 && (byte(1) == 0x85 || byte(1) == 0xa0)) return 2;
  if (c == 0xe1 && byte(1) == 0x9a && byte(2) == 0x80) return 3;
  if (c == 0xe2 && byte(1) == 0x80 && ((byte(2) >= 0x80 && byte(2) <= 0x8a) || byte(2) == 0xa8 || byte(2) == 0xa9 || byte(2) == 0xaf))
    return 3;
  if (c == 0xe2 && byte(1) == 0x81 && byte(2) == 0x9f) return 3;
  if (c == 0xe3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;
  return 0;
}

namespace {

// Length of a white-space character that ends at s[end-1], or 0.
size_t space_before(std::string_view s, size_t end) {
  // The length must match exactly, which rejects a character that runs past `end`. With E3 80 80
  // before `end`, lengths 1 and 2 start on an 80 and give 0, and length 3 matches.
  for (size_t len = 1; len <= 3 && len <= end; ++len)
    if (space_at(s, end - len) == len) return len;
  return 0;
}

}  // namespace

std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t n = space_at(s, i);
    if (!n) break;
    i += n;
  }
  return s.substr(i);
}

std::string_view trim(std::string_view s) {
  s = trim_start(s);
  size_t end = s.size();
  while (end > 0) {
    size_t n = space_before(s, end);
    if (!n) break;
    end -= n;
  }
  return s.substr(0, end);
}

}  // namespace tavro::utf8
