#include "core/repo_pool.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include "core/repo.h"

namespace tavro::core {
namespace {

using Clock = std::chrono::steady_clock;

// A handle holds its packs' mappings and its object cache: a few are kept,
// and not for long.
constexpr size_t kMaxIdle = 4;
constexpr size_t kMaxIdlePerPath = 2;
constexpr auto kIdleLimit = std::chrono::seconds(10);

struct Idle {
  std::string path;
  Repository repo;
  ConfigStamp stamp;
  Clock::time_point since;
};

std::mutex pool_lock;
// Oldest first. Never destroyed, so a diff still running on another thread
// while the process exits does not give its handle back to a dead pool.
std::vector<Idle>& idle_handles() {
  static auto* idle = new std::vector<Idle>;
  return *idle;
}

ConfigStamp config_stamp(git_repository* repo) {
  ConfigStamp stamp;
  struct stat st;
  const std::string file = std::string(git_repository_path(repo)) + "config";
  if (stat(file.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime_ns = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
  stamp.ctime_ns = st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec;
  return stamp;
}

// Moves out the handles idle for too long; the caller frees them after
// releasing the lock (freeing unmaps packs, which takes a while).
std::vector<Idle> take_expired(Clock::time_point now) {
  auto& idle = idle_handles();
  std::vector<Idle> expired;
  auto keep = std::stable_partition(idle.begin(), idle.end(), [&](const Idle& h) { return now - h.since < kIdleLimit; });
  std::move(keep, idle.end(), std::back_inserter(expired));
  idle.erase(keep, idle.end());
  return expired;
}

// A handle that was idle may have missed a change of the index on disk,
// which attribute lookups read; reading it again costs a stat when unchanged.
void refresh_index(git_repository* repo) {
  git_index* index = nullptr;
  if (git_repository_index(&index, repo) == 0) {
    git_index_read(index, 0);
    git_index_free(index);
  }
  git_error_clear();
}

}  // namespace

CoreResult<RepoLease> lease_repo_exact(std::string_view path) {
  std::string key(path);
  std::vector<Idle> dropped;
  std::optional<Idle> reused;
  {
    std::lock_guard<std::mutex> hold(pool_lock);
    dropped = take_expired(Clock::now());
    auto& idle = idle_handles();
    for (auto it = idle.end(); it != idle.begin();) {
      if ((--it)->path != key) continue;
      reused = std::move(*it);
      idle.erase(it);
      break;
    }
  }
  dropped.clear();
  if (reused) {
    const ConfigStamp now = config_stamp(reused->repo.get());
    if (now.exists && now == reused->stamp) {
      refresh_index(reused->repo.get());
      return RepoLease(std::move(key), std::move(reused->repo), now);
    }
    reused.reset();
  }
  auto opened = open_repo_exact(path);
  if (!opened) return fail(opened.error());
  const ConfigStamp stamp = config_stamp(opened->get());
  return RepoLease(std::move(key), std::move(*opened), stamp);
}

RepoLease::~RepoLease() {
  if (!repo_ || !stamp_.exists) return;
  std::vector<Idle> dropped;
  {
    std::lock_guard<std::mutex> hold(pool_lock);
    const auto now = Clock::now();
    dropped = take_expired(now);
    auto& idle = idle_handles();
    const auto same_path = std::count_if(idle.begin(), idle.end(), [&](const Idle& h) { return h.path == path_; });
    if (static_cast<size_t>(same_path) >= kMaxIdlePerPath) {
      auto oldest = std::find_if(idle.begin(), idle.end(), [&](const Idle& h) { return h.path == path_; });
      dropped.push_back(std::move(*oldest));
      idle.erase(oldest);
    }
    if (idle.size() >= kMaxIdle) {
      dropped.push_back(std::move(idle.front()));
      idle.erase(idle.begin());
    }
    idle.push_back({std::move(path_), std::move(repo_), stamp_, now});
  }
}

}  // namespace tavro::core
