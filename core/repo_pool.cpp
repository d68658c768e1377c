/*
 * Lends open libgit2 handles and keeps commit orders and diff JSON in memory, with the three lists
 * behind one mutex. A lease looks for an idle handle by the device and inode numbers of its
 * folders, checks its files' stamps outside the lock, and opens a new handle when none fits; the
 * end of the lease puts the handle back. Expiry goes through one routine, shared by several of the
 * pool's calls and an optional timer thread. Functions ending in `_locked` expect the caller to
 * hold the mutex, and what they take out is handed over so that it can be freed once the lock is
 * released.
 */
#include "core/repo_pool.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include <sys/stat.h>

#include "core/repo.h"

namespace tavro::core {
namespace {

class SteadyClock final : public PoolClock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

long long nanoseconds(const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

// Any failure of stat counts as a missing file, so two missing files compare equal. The ctime also
// shows a rewrite that kept the size and set the mtime back.
FileStamp file_stamp(const std::string& file) {
  FileStamp stamp;
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime_ns = nanoseconds(st.st_mtim);
  stamp.ctime_ns = nanoseconds(st.st_ctim);
  return stamp;
}

// The git folder a `.git` file names ("gitdir: PATH", relative to the
// file's folder); empty when it names none.
std::string git_folder_named(const std::string& dot_git, const std::string& folder) {
  std::ifstream in(dot_git, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || !line.starts_with("gitdir:")) return "";
  std::string target = line.substr(7);
  // When only blanks follow the colon, find_first_not_of gives npos and the whole string is
  // erased, which ends as "names none". For "gitdir: ../two.git" in folder /w/one the result is
  // /w/one/../two.git.
  target.erase(0, target.find_first_not_of(" \t"));
  while (!target.empty() && std::isspace(static_cast<unsigned char>(target.back()))) target.pop_back();
  if (target.empty() || target[0] == '/') return target;
  return folder + "/" + target;
}

std::optional<RepoIdentity> identity_of(std::string_view path) {
  // A NUL inside the path would cut it short at c_str(), and stat would then describe another
  // folder.
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string folder(path);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return std::nullopt;
  RepoIdentity identity{st.st_dev, st.st_ino};
  // A folder `.git` is itself the git folder; a file names it. A path that
  // is a git folder already has neither.
  const std::string dot_git = folder + "/.git";
  struct stat git;
  if (stat(dot_git.c_str(), &git) != 0) {
    // After a failed stat the struct's contents are not to be relied on; zeros give each folder
    // without a git folder of its own the same, comparable value.
    git = {};
  } else if (S_ISREG(git.st_mode)) {
    const std::string named = git_folder_named(dot_git, folder);
    if (named.empty() || stat(named.c_str(), &git) != 0) git = {};
  }
  identity.git_device = git.st_dev;
  identity.git_inode = git.st_ino;
  return identity;
}

// A handle that was idle may have missed a change of the index on disk,
// which attribute lookups read; reading it again costs a stat when unchanged.
void refresh_index(git_repository* repo) {
  git_index* raw = nullptr;
  if (git_repository_index(&raw, repo) == 0) {
    Index index(raw);
    git_index_read(index.get(), 0);
  }
  // Failing to refresh is tolerated, so libgit2's error for this thread is cleared and a later
  // caller does not report it as its own.
  git_error_clear();
}

}  // namespace

ConfigStamp config_stamp(git_repository* repo) {
  ConfigStamp stamp;
  stamp.config = file_stamp(std::string(git_repository_path(repo)) + "config");
  stamp.exists = stamp.config.exists;
  if (!stamp.exists) return stamp;
  // The shallow list belongs to the common folder, which linked work trees share, while the path
  // above is the work tree's own git folder.
  stamp.shallow = file_stamp(std::string(git_repository_commondir(repo)) + "shallow");
  return stamp;
}

const PoolClock& steady_pool_clock() {
  // Never destroyed: the shared pool's timer may still ask it the time while
  // the process exits.
  static const auto* clock = new SteadyClock;
  return *clock;
}

size_t CommitOrder::OidHash::operator()(const git_oid& id) const noexcept {
  size_t h;
  // Takes the first sizeof(size_t) bytes, 8 of them on a 64-bit platform; memcpy because the bytes
  // need not be aligned for a size_t. Ids that share these bytes are still told apart by OidEqual.
  std::memcpy(&h, id.id, sizeof h);  // an id is a hash already
  return h;
}

RepoPool::RepoPool(const PoolClock& clock, PoolLimits limits, bool timer)
    : clock_(clock), limits_(limits), timer_enabled_(timer) {}

// Leases hold a plain pointer to the pool, so they must end before it does. The flag is set under
// the lock so that the timer cannot miss it between its check and its wait, and the join comes
// after the lock is released because the timer needs the lock to leave its wait.
RepoPool::~RepoPool() {
  Dropped dropped;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    dropped.handles = std::move(idle_);
    for (Order& o : orders_) dropped.orders.push_back(std::move(o.order));
    orders_.clear();
    for (KeptDiffEntry& d : diffs_) dropped.diffs.push_back(std::move(d.diff));
    diffs_.clear();
  }
  wake_.notify_all();
  if (timer_.joinable()) timer_.join();
}

RepoPool::Dropped RepoPool::take_expired_locked(PoolClock::TimePoint now) {
  Dropped dropped;
  // Both ages must be below their limits. With the defaults, a handle opened at 0 s and given back
  // at 54 s expires at 60 s by its life, not at 64 s by its idle time. The stable partition keeps
  // the oldest-first order that give_back evicts by.
  auto fresh = [&](const Idle& h) { return now - h.since < limits_.idle && now - h.opened < limits_.life; };
  auto keep = std::stable_partition(idle_.begin(), idle_.end(), fresh);
  std::move(keep, idle_.end(), std::back_inserter(dropped.handles));
  idle_.erase(keep, idle_.end());
  auto used = std::stable_partition(orders_.begin(), orders_.end(),
                                    [&](const Order& o) { return now - o.used < limits_.walk_idle; });
  for (auto it = used; it != orders_.end(); ++it) dropped.orders.push_back(std::move(it->order));
  orders_.erase(used, orders_.end());
  std::erase_if(diffs_, [&](KeptDiffEntry& d) {
    if (now - d.born < limits_.diff_life) return false;
    // The size is read before the move below empties the pointer; diff_bytes_ must stay the sum
    // over the entries left.
    diff_bytes_ -= d.diff->json.size();
    dropped.diffs.push_back(std::move(d.diff));
    return true;
  });
  return dropped;
}

CoreResult<RepoLease> RepoPool::lease(std::string_view path) {
  const auto identity = identity_of(path);
  std::optional<Idle> reused;
  {
    Dropped dropped;  // freed after the lock is released
    std::lock_guard<std::mutex> hold(lock_);
    dropped = take_expired_locked(clock_.now());
    if (identity) {
      // Searches from the back, so the handle given back last is lent first and the others of the
      // same folder are left to age out.
      for (auto it = idle_.end(); it != idle_.begin();) {
        if ((--it)->identity != *identity) continue;
        reused = std::move(*it);
        idle_.erase(it);
        break;
      }
    }
  }
  if (reused) {
    // The handle has already left idle_, so no other caller can get it while its files are checked
    // without the lock.
    const ConfigStamp now = config_stamp(reused->repo.get());
    if (now.exists && now == reused->stamp) {
      refresh_index(reused->repo.get());
      // Passes on the first opening time: reuse restarts the idle time but does not lengthen the
      // life.
      return RepoLease(this, reused->identity, std::move(reused->repo), now, reused->opened);
    }
    reused.reset();
  }
  // Taken before opening, so the time spent opening counts towards the handle's age.
  const auto opened_at = clock_.now();
  auto opened = open_repo_exact(path);
  if (!opened) return fail(opened.error());
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++opened_;
  }
  ConfigStamp stamp = config_stamp(opened->get());
  // A link repointed while the repository was opened: the handle may belong
  // to either folder, so it is not kept.
  const auto after = identity_of(path);
  // With `exists` false the lease's destructor closes the handle instead of giving it back, and
  // find_diff and keep_diff turn the lease away.
  if (!identity || !after || *after != *identity) stamp.exists = false;
  return RepoLease(this, identity.value_or(RepoIdentity{}), std::move(*opened), stamp, opened_at);
}

void RepoPool::give_back(RepoLease& lease) {
  Dropped dropped;  // freed after the lock is released
  std::lock_guard<std::mutex> hold(lock_);
  const auto now = clock_.now();
  dropped = take_expired_locked(now);
  if (stopping_ || now - lease.opened_ >= limits_.life) {
    dropped.handles.push_back({lease.identity_, std::move(lease.repo_), lease.stamp_, lease.opened_, now});
  } else {
    auto same = [&](const Idle& h) { return h.identity == lease.identity_; };
    // The first match from the front is the oldest. With a limit of 2, a third handle of one
    // folder pushes out the earliest returned, even when the pool as a whole has room.
    if (static_cast<size_t>(std::count_if(idle_.begin(), idle_.end(), same)) >= limits_.max_idle_per_repo) {
      auto oldest = std::find_if(idle_.begin(), idle_.end(), same);
      dropped.handles.push_back(std::move(*oldest));
      idle_.erase(oldest);
    }
    if (!idle_.empty() && idle_.size() >= limits_.max_idle) {
      dropped.handles.push_back(std::move(idle_.front()));
      idle_.erase(idle_.begin());
    }
    idle_.push_back({lease.identity_, std::move(lease.repo_), lease.stamp_, lease.opened_, now});
    start_timer_locked();
  }
}

void RepoPool::sweep() {
  Dropped dropped;
  std::lock_guard<std::mutex> hold(lock_);
  dropped = take_expired_locked(clock_.now());
}

std::shared_ptr<const CommitOrder> RepoPool::find_order(const RepoIdentity& repo, const git_oid& head) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto now = clock_.now();
  for (auto it = orders_.begin(); it != orders_.end(); ++it) {
    if (it->identity != repo || !git_oid_equal(&it->head, &head)) continue;
    // An expired order is not returned but stays in the list until the next expiry pass or a
    // keep_order for the same key.
    if (now - it->used >= limits_.walk_idle) return nullptr;
    // Moving the entry to the back keeps the list in order of use. Each hit renews `used`, so
    // unlike a handle an order has no greatest age.
    Order found = std::move(*it);
    orders_.erase(it);
    found.used = now;
    orders_.push_back(std::move(found));
    return orders_.back().order;
  }
  return nullptr;
}

void RepoPool::keep_order(const RepoIdentity& repo, const git_oid& head, std::shared_ptr<const CommitOrder> order) {
  Dropped dropped;
  std::lock_guard<std::mutex> hold(lock_);
  if (stopping_) return;
  std::erase_if(orders_, [&](const Order& o) { return o.identity == repo && git_oid_equal(&o.head, &head); });
  if (!orders_.empty() && orders_.size() >= limits_.max_walks) {
    dropped.orders.push_back(std::move(orders_.front().order));
    orders_.erase(orders_.begin());
  }
  orders_.push_back({repo, head, std::move(order), clock_.now()});
  start_timer_locked();
}

std::shared_ptr<const KeptDiff> RepoPool::find_diff(const RepoLease& lease, const git_oid& commit) {
  if (!lease.stamp_.exists) return nullptr;
  Dropped dropped;
  std::lock_guard<std::mutex> hold(lock_);
  dropped = take_expired_locked(clock_.now());
  for (auto it = diffs_.begin(); it != diffs_.end(); ++it) {
    if (it->identity != lease.identity_ || !git_oid_equal(&it->commit, &commit)) continue;
    // Keys are unique in the list, so the search can stop here; the outdated entry stays until it
    // is replaced, evicted or expired.
    if (it->stamp != lease.stamp_) return nullptr;
    // Moves the hit to the back: A, B, C with a hit on A becomes B, C, A. `born` is untouched, so
    // use does not prolong its life.
    std::rotate(it, it + 1, diffs_.end());
    return diffs_.back().diff;
  }
  return nullptr;
}

void RepoPool::keep_diff(const RepoLease& lease, const git_oid& commit, std::shared_ptr<const KeptDiff> diff) {
  if (!lease.stamp_.exists || !may_keep_diff(diff->json.size())) return;
  Dropped dropped;
  std::lock_guard<std::mutex> hold(lock_);
  if (stopping_ || clock_.now() - lease.opened_ >= limits_.diff_life) return;
  auto drop = [&](std::vector<KeptDiffEntry>::iterator it) {
    diff_bytes_ -= it->diff->json.size();
    dropped.diffs.push_back(std::move(it->diff));
    return diffs_.erase(it);
  };
  // The entry being replaced goes first, so its bytes do not count against the new one. With a
  // budget of 10 and entries of 4 and 5, replacing the 4 by a 6 leaves 5; 5 + 6 is over 10, so the
  // 5 goes too and the total becomes 6. The eviction loop can always make room, since a diff
  // larger than the budget was refused at the top.
  for (auto it = diffs_.begin(); it != diffs_.end();)
    it = it->identity == lease.identity_ && git_oid_equal(&it->commit, &commit) ? drop(it) : it + 1;
  while (!diffs_.empty() && diff_bytes_ + diff->json.size() > limits_.max_diff_bytes) drop(diffs_.begin());
  diff_bytes_ += diff->json.size();
  diffs_.push_back({lease.identity_, commit, lease.stamp_, std::move(diff), lease.opened_});
  start_timer_locked();
}

size_t RepoPool::idle_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return idle_.size();
}

size_t RepoPool::opened_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return opened_;
}

void RepoPool::start_timer_locked() {
  if (!timer_enabled_ || stopping_) return;
  if (timer_running_) {
    // The timer may be in its untimed wait because nothing was kept until now.
    wake_.notify_one();
    return;
  }
  try {
    // The new thread first blocks on the lock the caller still holds. If it cannot be started,
    // timer_running_ stays false and the next thing kept tries again.
    timer_ = std::thread([this] { timer_loop(); });
    timer_running_ = true;
  } catch (const std::system_error&) {
    // No thread to be had: the pool's own calls still free what expires.
  }
}

// Runs until the pool is destroyed (the shared pool's, for the whole
// process), asleep while nothing is kept.
void RepoPool::timer_loop() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stopping_) {
    if (idle_.empty() && orders_.empty() && diffs_.empty()) {
      // No predicate is needed: a spurious wakeup goes back through the loop, which tests
      // stopping_ and the lists again.
      wake_.wait(hold);
      continue;
    }
    wake_.wait_for(hold, limits_.sweep_every);
    if (stopping_) break;
    Dropped dropped = take_expired_locked(clock_.now());
    // Released by hand because `dropped` would otherwise be destroyed at the end of the pass with
    // the lock held; it is taken again before the loop reads shared state.
    hold.unlock();
    dropped = {};  // freed without the lock
    hold.lock();
  }
}

RepoLease::~RepoLease() {
  // A move copies pool_, so the test of repo_ is what keeps a moved-from lease from giving
  // anything back.
  if (repo_ && stamp_.exists && pool_) pool_->give_back(*this);
}

RepoPool& shared_repo_pool() {
  static auto* pool = new RepoPool();
  return *pool;
}

CoreResult<RepoLease> lease_repo_exact(std::string_view path) { return shared_repo_pool().lease(path); }

}  // namespace tavro::core
