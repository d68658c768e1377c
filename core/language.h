#pragma once
// Language key of a file, chosen from its path alone (for syntax colours).
#include <optional>
#include <string_view>

namespace tavro::core {

// "rust" for "src/main.rs", "cmake" for "CMakeLists.txt", none for "README".
std::optional<std::string_view> detect_language(std::string_view path);

}  // namespace tavro::core
