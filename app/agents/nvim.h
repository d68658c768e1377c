#pragma once
// Neovim: is it there, which colour schemes does it have, and one of them
// imported as a UI theme.
#include <optional>
#include <string>
#include <vector>

#include "core/platform/result.h"
#include "core/theme/theme.h"

namespace tavro::agents {

// The usual install places looked at after the PATH walk.
std::vector<std::string> nvim_candidate_locations();
// The PATH walk, then the usual places: the first that answers `--version`.
std::optional<std::string> find_nvim();
// `nvim` when it answers, else find_nvim(), else `nvim`; cached per process.
const std::string& resolve_nvim_binary();
bool probe_nvim(const std::string& program);

// The first line of `nvim --version`, trimmed; null when it does not run.
std::optional<std::string> nvim_version();

// Runs Neovim with the arguments and gives its whole standard output. Gives
// up after 5 seconds, killing its whole process group.
Result<std::string> run_nvim(const std::string& program, const std::vector<std::string>& args);

Result<std::vector<std::string>> list_nvim_colorschemes();
Result<theme::ImportedTheme> import_colorscheme(const std::string& name);

// The pieces of the import that take Neovim's output apart.
Result<std::vector<std::string>> colorschemes_from_output(const std::string& output);
Result<theme::ImportedTheme> theme_from_output(const std::string& name, const std::string& output);
Status<> check_colorscheme_name(const std::string& name);

}  // namespace tavro::agents
