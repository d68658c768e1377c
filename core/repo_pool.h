#pragma once
// Repository handles kept open between calls, so that a warm diff does not
// open the repository, read its index and map its packs all over again; and
// the commit order of a history, so that later pages of a listing cost a
// lookup; and the JSON of recent commit diffs, since a commit's diff only
// changes with what libgit2 reads besides the commit (configuration and
// attributes). What a call answers stays what a fresh handle would answer.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

#include "core/error.h"
#include "core/git_handle.h"
#include "core/platform/json_text.h"

namespace tavro::core {

// The folder a path names, after following links, and the git folder its
// `.git` names: a link pointed at another repository names another folder,
// and so does a `.git` file rewritten to name another git folder.
struct RepoIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  dev_t git_device = 0;
  ino_t git_inode = 0;

  friend bool operator==(const RepoIdentity&, const RepoIdentity&) = default;
};

// What identifies one version of a file.
struct FileStamp {
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  long long mtime_ns = 0;
  long long ctime_ns = 0;

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// What identifies one version of a repository's own configuration file and
// of its list of shallow commits (a fetch that deepens the history gives
// commits parents): a handle opened before either changed is not lent again.
struct ConfigStamp {
  bool exists = false;  // the configuration file is there
  FileStamp config;
  FileStamp shallow;

  friend bool operator==(const ConfigStamp&, const ConfigStamp&) = default;
};

// The stamp of `repo`'s configuration and shallow files as they are now.
ConfigStamp config_stamp(git_repository* repo);

// The pool's sense of time, replaced in tests.
class PoolClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~PoolClock() = default;
  virtual TimePoint now() const = 0;
};

// The steady clock.
const PoolClock& steady_pool_clock();

struct PoolLimits {
  // An idle handle holds its packs' mappings and its object cache: a few are
  // kept, and not for long.
  size_t max_idle = 4;
  size_t max_idle_per_repo = 2;
  std::chrono::steady_clock::duration idle = std::chrono::seconds(10);
  // A handle misses changes of the global and system configuration, so even
  // a busy one is retired after this long.
  std::chrono::steady_clock::duration life = std::chrono::seconds(60);
  // Commit orders kept, each freed when unused this long.
  size_t max_walks = 4;
  std::chrono::steady_clock::duration walk_idle = std::chrono::seconds(60);
  // Commit diffs' JSON kept, at most this many bytes in all, each freed
  // this long after the handle it was made with was opened: it retires
  // with its handle, which misses changes of the global configuration.
  size_t max_diff_bytes = size_t{32} << 20;
  std::chrono::steady_clock::duration diff_life = std::chrono::seconds(60);
  // How often the timer looks for what has expired (real time).
  std::chrono::steady_clock::duration sweep_every = std::chrono::seconds(2);
};

// The commits reachable from one HEAD in the listing's order, with each
// id's place in it.
struct CommitOrder {
  struct OidHash {
    size_t operator()(const git_oid& id) const noexcept;
  };
  struct OidEqual {
    bool operator()(const git_oid& a, const git_oid& b) const noexcept { return git_oid_equal(&a, &b); }
  };
  std::vector<git_oid> ids;
  std::unordered_map<git_oid, size_t, OidHash, OidEqual> place;
};

// A commit's diff as JSON, with what it was made under: the attributes of
// each of its paths that change how a file is read, read again before the
// text is reused.
struct KeptDiff {
  std::string json;
  std::vector<std::string> paths;
  std::vector<std::string> attributes;  // of `paths`, in order
  std::vector<json_text::Stretch> hunk_lists;  // of each file, in `json`
};

class RepoPool;

// A handle lent to one caller, given back to its pool when the lease ends.
// Never used by two threads at once; it may move between threads.
class RepoLease {
 public:
  RepoLease(RepoLease&&) = default;
  RepoLease& operator=(RepoLease&&) = default;
  ~RepoLease();

  git_repository* get() const { return repo_.get(); }
  const RepoIdentity& identity() const { return identity_; }

 private:
  friend class RepoPool;
  RepoLease(RepoPool* pool, RepoIdentity identity, Repository repo, ConfigStamp stamp,
            PoolClock::TimePoint opened)
      : pool_(pool), identity_(identity), repo_(std::move(repo)), stamp_(stamp), opened_(opened) {}

  RepoPool* pool_;
  RepoIdentity identity_;
  Repository repo_;
  ConfigStamp stamp_;  // exists == false: not given back
  PoolClock::TimePoint opened_;
};

class RepoPool {
 public:
  // With `timer`, a thread of the pool (started when the first thing is
  // kept) frees what has expired; without it only the pool's own calls and
  // sweep() do.
  explicit RepoPool(const PoolClock& clock = steady_pool_clock(), PoolLimits limits = {}, bool timer = true);
  ~RepoPool();
  RepoPool(const RepoPool&) = delete;
  RepoPool& operator=(const RepoPool&) = delete;

  // The repository exactly at `path` (the rule of open_repo_exact): an idle
  // handle of the same folder when one is there, young enough and its
  // configuration file unchanged; otherwise a freshly opened one.
  CoreResult<RepoLease> lease(std::string_view path);

  // Frees the idle handles and commit orders that have expired.
  void sweep();

  // The commit order kept for this repository and HEAD, or null.
  std::shared_ptr<const CommitOrder> find_order(const RepoIdentity& repo, const git_oid& head);
  void keep_order(const RepoIdentity& repo, const git_oid& head, std::shared_ptr<const CommitOrder> order);

  // The diff kept for this commit of the lease's repository, made under the
  // lease's configuration file as it is now and young enough; or null.
  std::shared_ptr<const KeptDiff> find_diff(const RepoLease& lease, const git_oid& commit);
  // Keeps `diff` unless the lease's handle is not kept or it alone is over
  // the budget; the least recently used go first.
  void keep_diff(const RepoLease& lease, const git_oid& commit, std::shared_ptr<const KeptDiff> diff);
  // Whether a diff's JSON of `bytes` fits the budget at all.
  bool may_keep_diff(size_t bytes) const { return bytes <= limits_.max_diff_bytes; }

  size_t idle_count() const;
  // Handles opened over the pool's life (not lent from idle ones).
  size_t opened_count() const;

 private:
  friend class RepoLease;
  struct Idle {
    RepoIdentity identity;
    Repository repo;
    ConfigStamp stamp;
    PoolClock::TimePoint opened, since;
  };
  struct Order {
    RepoIdentity identity;
    git_oid head;
    std::shared_ptr<const CommitOrder> order;
    PoolClock::TimePoint used;
  };
  struct KeptDiffEntry {
    RepoIdentity identity;
    git_oid commit;
    ConfigStamp stamp;
    std::shared_ptr<const KeptDiff> diff;
    PoolClock::TimePoint born;  // of the handle it was made with
  };
  // Kept things that must be freed outside the lock (freeing a handle unmaps
  // its packs, which takes a while).
  struct Dropped {
    std::vector<Idle> handles;
    std::vector<std::shared_ptr<const CommitOrder>> orders;
    std::vector<std::shared_ptr<const KeptDiff>> diffs;
  };

  void give_back(RepoLease& lease);
  Dropped take_expired_locked(PoolClock::TimePoint now);
  void start_timer_locked();
  void timer_loop();

  const PoolClock& clock_;
  const PoolLimits limits_;
  const bool timer_enabled_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Idle> idle_;  // oldest first
  std::vector<Order> orders_;  // least recently used first
  std::vector<KeptDiffEntry> diffs_;  // least recently used first
  size_t diff_bytes_ = 0;
  size_t opened_ = 0;
  bool stopping_ = false;
  bool timer_running_ = false;
  std::thread timer_;
};

// The process's pool. Never destroyed, so a diff still running on another
// thread while the process exits does not give its handle back to a dead
// pool.
RepoPool& shared_repo_pool();

// shared_repo_pool().lease(path).
CoreResult<RepoLease> lease_repo_exact(std::string_view path);

}  // namespace tavro::core
