#pragma once
// Turns a Neovim colour scheme's highlight groups into the UI's theme: the 26
// CSS variables and a TextMate theme for syntax colours. Pure computation.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/theme/nvim_highlights.h"

namespace tavro::theme {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

Rgb rgb_of(uint64_t colour);
double relative_luminance(Rgb c);
Rgb mix_colour(Rgb a, Rgb b, double t);
std::string hex_colour(Rgb c);
std::string rgba_colour(Rgb c, double alpha);

// The group with its links followed (at most 32 groups merged, cycles cut);
// nullopt when the name is not in the map. `link` of the result is unset.
std::optional<HlGroup> resolve_highlight(const std::map<std::string, HlGroup>& hl, const std::string& name);

struct TokenStyle {
  std::optional<std::string> foreground, background, font_style;
};

struct TokenRule {
  std::optional<std::vector<std::string>> scope;
  TokenStyle settings;
};

struct TextMateTheme {
  std::string name;
  std::string type;
  std::vector<std::pair<std::string, std::string>> colors;
  std::vector<TokenRule> settings;
};

struct ImportedTheme {
  std::string name;
  std::string appearance;
  std::vector<std::pair<std::string, std::string>> css_vars;
  TextMateTheme textmate;
};

// Never fails: missing groups and colours fall back to fixed colours.
ImportedTheme theme_from_nvim(const std::string& name, const NvimHighlights& dump);

nlohmann::ordered_json to_json(const ImportedTheme& theme);

}  // namespace tavro::theme
