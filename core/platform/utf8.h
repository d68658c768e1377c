#pragma once
// UTF-8 helpers: every text from the OS or Git goes through these before it
// reaches a JSON writer.
#include <cstddef>
#include <string>
#include <string_view>

namespace tavro::utf8 {

// True when the bytes are well-formed UTF-8.
bool valid(std::string_view bytes);

// The bytes as UTF-8, each maximal invalid subpart replaced by U+FFFD (the
// rule WHATWG's TextDecoder follows).
std::string lossy(std::string_view bytes);

// Length of the well-formed sequence that starts at bytes[i], or 0 with
// `bad` set to the length of the maximal invalid subpart there, which one
// U+FFFD replaces.
std::size_t sequence_at(std::string_view bytes, std::size_t i, std::size_t& bad);

// The text without Unicode white space at either end. Invalid bytes are
// kept; they are never white space.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);

// Length of the white-space character that starts at s[i], or 0.
std::size_t space_at(std::string_view s, std::size_t i);

// The value of a hexadecimal digit, or -1.
constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace tavro::utf8
