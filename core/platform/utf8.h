#pragma once
// UTF-8 helpers: every text from the OS or Git goes through these before it
// reaches a JSON writer.
#include <string>
#include <string_view>

namespace tavro::utf8 {

// True when the bytes are well-formed UTF-8.
bool valid(std::string_view bytes);

// The bytes as UTF-8, each maximal invalid subpart replaced by U+FFFD (the
// rule WHATWG's TextDecoder follows).
std::string lossy(std::string_view bytes);

}  // namespace tavro::utf8
