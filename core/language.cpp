#include "core/language.h"

namespace tavro::core {

std::optional<std::string_view> detect_language(std::string_view) { return std::nullopt; }

}  // namespace tavro::core
