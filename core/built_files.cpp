/*
 * Remembers the files built for the last diff, so that a later diff of the same repository can
 * reuse those whose inputs have not changed. `BuiltFiles::of` hands out the remembered set, or an
 * empty one when the root, the configuration stamp or the age no longer fits. Files are looked up
 * in it by a key made of everything in the delta and attributes that identifies them, and an empty
 * key means the file cannot be reused. `BuiltFiles::keep` then replaces the one set shared by the
 * whole process, under a lock held just long enough to swap a pointer.
 */
#include "core/built_files.h"

#include <mutex>

#include <sys/stat.h>

namespace tavro::core {
namespace {

// The attributes that change how libgit2 reads a file (filters) or shows
// it (binary, the diff driver's hunk headers).
constexpr const char* kAttributes[] = {"diff", "binary", "text", "eol", "crlf", "filter", "ident", "working-tree-encoding"};
constexpr size_t kAttributeCount = sizeof kAttributes / sizeof *kAttributes;

// Past this much text the rest of a diff's files are not kept.
constexpr size_t kKeptBytes = size_t{128} << 20;

// Mode 0 marks a side that does not exist, as in an added or deleted file, and needs no id. An
// existing side without a valid id cannot be told apart by content, so it gets no key.
bool known(const git_diff_file& file) {
  return file.mode == 0 || ((file.flags & GIT_DIFF_FLAG_VALID_ID) && !git_oid_is_zero(&file.id));
}

// What the last diff kept. Never destroyed, so that a diff still running
// on another thread while the process exits does not keep into a dead one.
struct Kept {
  std::mutex lock;
  std::shared_ptr<const BuiltFiles> files;  // under `lock`
};

Kept& kept() {
  static auto* kept = new Kept;
  return *kept;
}

}  // namespace

// Appends one letter per attribute, in the order of `kAttributes`, each ended by a NUL. With
// `diff=cpp`, `binary` unspecified and `text` set, the key grows by "scpp", "u" and "t" and so on.
// On failure `key` is left as it was.
bool add_attributes(std::string& key, git_repository* repo, const char* path) {
  const char* values[kAttributeCount] = {};
  if (git_attr_get_many(values, repo, 0, path, kAttributeCount, const_cast<const char**>(kAttributes)) != 0) {
    git_error_clear();
    return false;
  }
  for (const char* v : values) {
    switch (git_attr_value(v)) {
      case GIT_ATTR_VALUE_UNSPECIFIED: key += 'u'; break;
      case GIT_ATTR_VALUE_TRUE: key += 't'; break;
      case GIT_ATTR_VALUE_FALSE: key += 'f'; break;
      case GIT_ATTR_VALUE_STRING:
        key += 's';
        key += v;
        break;
    }
    key += '\0';
  }
  return true;
}

std::string work_tree_stamp(git_repository* repo, const char* path) {
  const char* top = git_repository_workdir(repo);
  struct stat st;
  // lstat stamps a symbolic link itself, not its target. A bare repository or a missing file
  // yields an empty stamp.
  if (!top || !path || lstat((std::string(top) + path).c_str(), &st) != 0) return {};
  std::string stamp;
  for (long long n : {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                      static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                      static_cast<long long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_ctim.tv_sec),
                      static_cast<long long>(st.st_ctim.tv_nsec)}) {
    stamp += std::to_string(n);
    stamp += ':';
  }
  return stamp;
}

std::string built_file_key(git_repository* repo, const git_diff_delta& delta, std::string_view work_stamp) {
  const git_diff_file& old_file = delta.old_file;
  const git_diff_file& new_file = delta.new_file;
  if (!known(old_file) || !known(new_file)) return {};
  if ((old_file.mode && !old_file.path) || (new_file.mode && !new_file.path)) return {};
  std::string key = std::to_string(delta.status);
  for (const git_diff_file* side : {&old_file, &new_file}) {
    // Paths cannot contain a NUL, so it keeps neighbouring fields from running together. The raw
    // id needs no terminator because its length is fixed.
    key += '\0';
    if (side->path) key += side->path;
    key += '\0';
    key += std::to_string(side->mode);
    key += '\0';
    if (side->mode != 0) key.append(reinterpret_cast<const char*>(side->id.id), GIT_OID_RAWSZ);
  }
  const char* old_path = old_file.mode ? old_file.path : nullptr;
  const char* new_path = new_file.mode ? new_file.path : nullptr;
  if (old_path && !add_attributes(key, repo, old_path)) return {};
  // A renamed file can have different attributes under each path, so both are added; an unchanged
  // path is looked up once.
  if (new_path && (!old_path || std::string_view(old_path) != new_path) && !add_attributes(key, repo, new_path))
    return {};
  key += work_stamp;
  return key;
}

std::shared_ptr<const BuiltFiles> BuiltFiles::of(std::string_view root, git_repository* repo) {
  const auto now = std::chrono::steady_clock::now();
  std::shared_ptr<const BuiltFiles> last;
  {
    std::lock_guard hold(kept().lock);
    last = kept().files;
  }
  const ConfigStamp stamp = config_stamp(repo);
  if (last && last->root_ == root && last->stamp_ == stamp && now - last->born_ < PoolLimits{}.life) return last;
  auto fresh = std::make_shared<BuiltFiles>();
  fresh->root_ = root;
  fresh->stamp_ = stamp;
  fresh->born_ = now;
  // The empty set is not published here; only `keep` changes what later diffs see.
  return fresh;
}

void BuiltFiles::keep(std::string_view root, git_repository* repo, const BuiltFiles& from, Files files) {
  auto next = std::make_shared<BuiltFiles>();
  next->root_ = root;
  next->stamp_ = config_stamp(repo);
  // A set that follows from a still matching one inherits its birth time. Otherwise frequent diffs
  // would keep renewing it and it would never reach the age limit in `of`.
  next->born_ = from.root_ == root && from.stamp_ == next->stamp_ ? from.born_ : std::chrono::steady_clock::now();
  next->files_ = std::move(files);
  std::shared_ptr<const BuiltFiles> old;
  {
    std::lock_guard hold(kept().lock);
    old = std::move(kept().files);
    kept().files = std::move(next);
  }
  // `old` is freed here, outside the lock.
}

// The result points into this set, so the caller must hold on to the set while using it.
const BuiltFile* BuiltFiles::find(const std::string& key) const {
  if (key.empty()) return nullptr;
  auto it = files_.find(key);
  return it == files_.end() ? nullptr : &it->second;
}

// `keep` does not check the size of what it is given; this limit is for the code that collects the
// files.
size_t BuiltFiles::kept_bytes() { return kKeptBytes; }

}  // namespace tavro::core
