#pragma once
// The JSON of the files of a repository's last diff, kept so that a reload
// (a working tree watched while one file changes among thousands) builds
// only the files whose contents changed. A file is found again by all that
// decides its text: its delta (status, paths, blob ids, modes) and the
// attributes that change how its contents are read and shown.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/diff_wire.h"
#include "core/git_handle.h"
#include "core/repo_pool.h"

namespace tavro::core {

// A file's JSON text as written, with its line counts.
struct BuiltFile {
  FileJson json;
  uint32_t adds = 0, dels = 0;
};

// The key of a delta's file in `repo`, or empty when a side that exists is
// not known by its blob id (a work-tree file libgit2 did not hash).
// `work_stamp` is the new side's work_tree_stamp when that side is read from
// the working tree (empty otherwise): part of the key, so that an id found
// before the file changed again never names the later text.
std::string built_file_key(git_repository* repo, const git_diff_delta& delta, std::string_view work_stamp);

// Appends the attributes of `path` that change how libgit2 reads a file
// (filters) or shows it (binary, the diff driver's hunk headers); false
// when they cannot be read.
bool add_attributes(std::string& key, git_repository* repo, const char* path);

// What identifies one version of the work-tree file at `path` (below the
// repository's work tree): inode, size and change times; empty when it
// cannot be read. Equal before and after a file is built, the text built is
// the version the key names.
std::string work_tree_stamp(git_repository* repo, const char* path);

class BuiltFiles {
 public:
  using Files = std::unordered_map<std::string, BuiltFile>;

  // What is kept for the repository at `root` whose handle is `repo`: empty
  // unless the last diff kept was of this root, its configuration file is
  // unchanged and what is kept is younger than the pool's handle life (a
  // change of the global configuration goes unseen no longer than a
  // handle's).
  static std::shared_ptr<const BuiltFiles> of(std::string_view root, git_repository* repo);

  // Keeps `files` as `root`'s, in place of what was kept; `from` is what
  // of() answered when the diff began, whose age they inherit when built
  // from it.
  static void keep(std::string_view root, git_repository* repo, const BuiltFiles& from, Files files);

  // How much text a diff keeps at most, in diff order.
  static size_t kept_bytes();

  const BuiltFile* find(const std::string& key) const;

 private:
  std::string root_;
  ConfigStamp stamp_;
  std::chrono::steady_clock::time_point born_;
  Files files_;
};

}  // namespace tavro::core
