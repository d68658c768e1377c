#pragma once
// Small text rules shared by the agent tools, Neovim and the sidecar check.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/utf8.h"

namespace tavro::agents {

using utf8::space_at;
using utf8::trim;
using utf8::trim_start;

// The words of the text, split at runs of Unicode white space.
std::vector<std::string_view> words(std::string_view s);

// The pieces between line feeds; a carriage return right before its line
// feed is dropped, and a final line feed starts no further empty line.
std::vector<std::string_view> lines(std::string_view s);

// "{}" in `tmpl` replaced by the arguments in order.
std::string format(std::string_view tmpl, std::initializer_list<std::string_view> args);

}  // namespace tavro::agents
