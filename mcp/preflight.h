#pragma once
// Checks with `git` that a change exists before the desktop program is asked
// to show it. Blocking: runs git processes one after another.
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/platform/result.h"
#include "mcp/protocol.h"

namespace tavro::mcp {

struct DiffPreflight {
  std::string repo_root;       // canonical top folder of the repository
  DiffSource resolved_source;  // every ref replaced by its commit id
  std::size_t changed_files = 0;
};

// Paths as git printed them, sorted, each once.
using PathSet = std::set<std::string>;

// The repository around `path` and the change `source` there, or one line
// saying what is wrong.
Result<DiffPreflight> git_preflight(const std::string& path, DiffSource source);

// `git -C folder args...`: its trimmed standard output, else its trimmed
// standard error (or "git ARGS failed" when that is empty).
Result<std::string> run_git(const std::filesystem::path& folder, const std::vector<std::string>& args);

// The 40-digit commit id that `ref` names.
Result<std::string> resolve_commit(const std::filesystem::path& folder, const std::string& ref);

// Tracked paths changed against HEAD plus untracked paths that are not ignored.
Result<PathSet> working_tree_files(const std::filesystem::path& folder);

// The non-empty lines of `output`, a trailing CR dropped from each.
PathSet output_lines(std::string output);

// Moves every path of `more` into `target`.
void collect_paths(PathSet& target, PathSet&& more);

}  // namespace tavro::mcp
