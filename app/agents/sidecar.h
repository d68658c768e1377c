#pragma once
// Finding the tavro-mcp sidecar beside the desktop program.
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/result.h"

namespace tavro::agents {

namespace fs = std::filesystem;

// The target triple in the development sidecar's name.
const char* sidecar_target_triple();

// The places looked at for a program at `exe`: beside it, then the
// development copy in `binaries/` under the program folder's second ancestor.
std::vector<fs::path> sidecar_candidates(const fs::path& exe);

// The first candidate that exists and answers `--version` with output that
// begins with "tavro-mcp".
Result<fs::path> locate_sidecar_for(const fs::path& exe);
// The same for the running program.
Result<fs::path> locate_sidecar();
Result<std::string> sidecar_path_string();

}  // namespace tavro::agents
