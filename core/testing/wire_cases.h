#pragma once
// Small diffs built by hand whose answers are kept in core/testdata/wire:
// NAME.json, the answer's value text, and NAME.page, the text the page
// receives for it. The writer's and the bridge's bytes are checked against
// them, and the page's reader reads them.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/testing/git_fixture.h"

namespace tavro::testing {

struct WireCase {
  const char* name;
  // Leaves the repository with the change whose working-tree diff is kept.
  std::function<void(GitRepo&)> build;
};

const std::vector<WireCase>& wire_cases();

// Takes a repository with the change of "reload-a" to that of "reload-b".
void reload_a_to_b(GitRepo& repo);

// The folder of the golden files in the source tree.
std::filesystem::path wire_golden_dir();

// Whether a test writes the golden files anew (TAVRO_WRITE_GOLDEN=1)
// instead of checking against them.
bool writing_golden();

// A golden file's bytes; nullopt when it is missing.
std::optional<std::string> read_golden(const std::string& file);
void write_golden(const std::string& file, const std::string& text);

}  // namespace tavro::testing
