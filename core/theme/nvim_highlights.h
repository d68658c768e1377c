#pragma once
// The highlight dump that Neovim prints for a colour scheme, and its reader.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/result.h"

namespace tavro::theme {

// One highlight group. Colours are 0xRRGGBB; only the low 24 bits count.
struct HlGroup {
  std::optional<uint64_t> fg, bg, sp;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<std::string> link;
};

struct NvimHighlights {
  std::map<std::string, HlGroup> hl;
  std::optional<std::string> bg;
  std::optional<std::string> colors_name;
};

// Reads one JSON object (or the positional array form) strictly: a known key
// given twice, a value of the wrong type or malformed JSON fails the whole
// read with a message; unknown keys are skipped with their values.
Result<NvimHighlights> parse_nvim_highlights(std::string_view json);

}  // namespace tavro::theme
