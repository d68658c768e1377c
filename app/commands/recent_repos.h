#pragma once
// The recent-repositories list: `recent-repos.json` in the program's data
// folder, a JSON array of repository roots, newest first, at most 20.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/result.h"

namespace tavro::commands {

inline constexpr std::size_t kMaxRecentRepos = 20;
inline constexpr const char* kRecentReposFile = "recent-repos.json";

// The data folder, resolved anew at every use; fails with "unknown path".
Result<std::filesystem::path> recent_repos_dir();

// The stored list. Anything but exactly one JSON array of strings (white
// space around it allowed) reads as empty; so does a missing file, and a
// path that is not a regular file (a FIFO, a device, a link).
std::vector<std::string> load_recent_repos(const std::filesystem::path& dir);

// `root` first, then the other entries not byte-equal to it, cut to 20.
std::vector<std::string> push_recent_repo(const std::vector<std::string>& list,
                                          const std::string& root);

// The file's text: pretty-printed with two-space indentation, no final line break.
std::string format_recent_repos(const std::vector<std::string>& list);

// Creates the folder if needed and replaces the file through a temporary file
// in the same folder, so a reader never sees half a list.
Status<> save_recent_repos(const std::filesystem::path& dir, const std::vector<std::string>& list);

// Puts `root` first in the stored list, writing the file only when the list
// changes. Load, change and save run under one process-wide lock so two
// opens at once lose neither root. Failures are dropped: the list is a
// convenience.
void remember_recent_repo(const std::string& root);

}  // namespace tavro::commands
