#pragma once
// Read-only questions about a Git repository. The calls on a root take a
// handle of the pool (core/repo_pool.h) or open their own, and release
// everything else before they return.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/git_handle.h"

namespace tavro::core {

struct RepoInfo {
  std::string root;  // work-tree path as libgit2 gives it, ending in "/"
  std::string name;  // last component of root
  std::optional<std::string> branch;
  std::optional<std::string> head;
  bool is_dirty = false;
  std::optional<uint32_t> ahead_of_upstream;

  friend bool operator==(const RepoInfo&, const RepoInfo&) = default;
};

struct CommitInfo {
  std::string id;
  std::string short_id;
  std::string summary;
  std::string author_name;
  std::string author_email;
  int64_t timestamp = 0;
  std::vector<std::string> parent_ids;

  friend bool operator==(const CommitInfo&, const CommitInfo&) = default;
};

struct Refs {
  std::vector<std::string> branches;
  std::vector<std::string> tags;

  friend bool operator==(const Refs&, const Refs&) = default;
};

// Searches upward from `path` (any folder inside a work tree).
CoreResult<RepoInfo> repo_info(std::string_view path);

// Up to `limit` commits from HEAD in topological-and-time order, starting after
// the commit whose full id is `cursor`. Paths below open exactly: the root.
// The order is walked once per repository and HEAD and kept in the pool.
CoreResult<std::vector<CommitInfo>> read_commits(std::string_view path, size_t limit,
                                                 std::optional<std::string_view> cursor);

CoreResult<Refs> read_refs(std::string_view path);

// The branch that origin's HEAD points to, such as "origin/main".
CoreResult<std::optional<std::string>> find_base_branch(std::string_view path);

// Opens the repository containing `path` (searching upward); null when none.
Repository discover_repo(std::string_view path);

// Whether the repository's ignore rules exclude `path`; false on any failure.
bool is_path_ignored(git_repository* repo, std::string_view path);

// Whether the index marks `path` as kept out of the work tree (sparse
// checkout): its absence there is no change.
bool skips_work_tree(git_index* index, const char* path);

// Opens exactly at `path` (the work-tree root or the Git folder).
CoreResult<Repository> open_repo_exact(std::string_view path);

nlohmann::ordered_json to_json(const RepoInfo& info);
nlohmann::ordered_json to_json(const CommitInfo& commit);
nlohmann::ordered_json to_json(const std::vector<CommitInfo>& commits);
nlohmann::ordered_json to_json(const Refs& refs);

}  // namespace tavro::core
