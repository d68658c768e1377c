#pragma once
// Bodies of the repository and diff commands: thin layers over the engine
// that turn its failure into the text the page shows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/diff_wire.h"
#include "core/repo.h"

namespace tavro::commands {

template <class T>
using Text = Result<T, std::string>;

// The repository that holds `path` (searching upward); its root goes first in
// the recent list.
Text<core::RepoInfo> open_repo(const std::string& path);
// Fresh facts of each stored root that still opens, in stored order.
Text<std::vector<core::RepoInfo>> list_recent_repos();

// `root` must be a repository root as open_repo returned it.
Text<std::vector<core::CommitInfo>> list_commits(const std::string& root, uint64_t limit,
                                                 const std::optional<std::string>& cursor);
Text<core::Refs> list_refs(const std::string& root);
Text<std::optional<std::string>> detect_base_branch(const std::string& root);
Text<core::DiffWire> working_tree_diff(const std::string& root);
Text<core::DiffWire> commit_diff(const std::string& root, const std::string& rev);
Text<core::DiffWire> range_diff(const std::string& root, const std::string& base,
                                const std::string& head);

}  // namespace tavro::commands
