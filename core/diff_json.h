#pragma once
// Pieces of the diff model's JSON text, for writing a diff as its files are
// finished. Together they give exactly the text of to_json_text(model).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/diff.h"

namespace tavro::core {

struct FileView;

// Appends the JSON object of one file to `out`.
void append_file_json(const FileDiff& file, std::string& out);
void append_file_json(const FileView& file, std::string& out);

// What comes before the first file, and what follows the last.
std::string_view model_json_head();
std::string model_json_tail(uint32_t total_adds, uint32_t total_dels);

}  // namespace tavro::core
