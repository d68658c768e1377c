#pragma once
// The one way a program ends on a start-up failure.
#include <string_view>

namespace tavro {

// `message` and a line break on standard error, then exit status 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace tavro
