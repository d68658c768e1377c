#pragma once
// Repository handles kept open between diffs, so that a warm diff does not
// open the repository, read its index and map its packs all over again.
#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/error.h"
#include "core/git_handle.h"

namespace tavro::core {

// What identifies one version of a repository's own configuration file: a
// handle opened before the file changed is not lent again.
struct ConfigStamp {
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  long long mtime_ns = 0;
  long long ctime_ns = 0;

  friend bool operator==(const ConfigStamp&, const ConfigStamp&) = default;
};

// A handle lent to one caller, given back to the pool when the lease ends.
// Never used by two threads at once; it may move between threads.
class RepoLease {
 public:
  RepoLease(RepoLease&&) = default;
  RepoLease& operator=(RepoLease&&) = default;
  ~RepoLease();

  git_repository* get() const { return repo_.get(); }

 private:
  friend CoreResult<RepoLease> lease_repo_exact(std::string_view path);
  RepoLease(std::string path, Repository repo, ConfigStamp stamp)
      : path_(std::move(path)), repo_(std::move(repo)), stamp_(stamp) {}

  std::string path_;
  Repository repo_;
  ConfigStamp stamp_;
};

// The repository exactly at `path` (the rule of open_repo_exact), from the
// pool when a handle for that path is idle there, has not idled for long and
// its configuration file is unchanged; otherwise freshly opened.
CoreResult<RepoLease> lease_repo_exact(std::string_view path);

}  // namespace tavro::core
