#pragma once
// Tells the page when files of a watched working tree change: one
// `working-tree-changed` event with the watched `root` per burst of changes,
// once 250 ms have passed without a further change.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/host/host.h"
#include "core/platform/result.h"

namespace tavro::commands {

inline constexpr std::chrono::milliseconds kWatchQuietPeriod{250};
inline constexpr const char* kWorkingTreeChanged = "working-tree-changed";

class Watch;  // one root's inotify descriptor and thread (watcher.cpp)

// The watched roots, keyed by the root text exactly as the page sent it.
class WatcherRegistry {
 public:
  WatcherRegistry();
  // Ends every watch and joins every watch thread.
  ~WatcherRegistry();
  WatcherRegistry(const WatcherRegistry&) = delete;
  WatcherRegistry& operator=(const WatcherRegistry&) = delete;

  // Watches every folder below `root` that the repository does not ignore
  // (of the top-level .git only itself and its info folder). A change to a
  // .gitignore or to .git/info/exclude looks at the tree again.
  // Folders that hold tracked files are watched even when ignored, and the
  // file of ignore rules outside the tree (core.excludesFile) is followed.
  // So is the repository's own git folder wherever `.git` points: its HEAD
  // and index, and the checked-out branch's ref and info/exclude in the
  // common folder, count as changes.
  // A root already watched succeeds at once. Fails with the notifier's
  // message, registering nothing, when the root cannot be watched or the
  // system runs out of inotify watches. Events go through `host`, which
  // must outlive the registry. Takes as long as the walk of the tree, so it
  // belongs on a worker; the registry's lock is not held meanwhile.
  Status<> watch(const std::string& root, host::Host& host);

  // Ends the watch of `root`; success also when it was not watched. Changes
  // still waiting for their quiet period give no event. A watch of `root`
  // still being set up is stopped and registers nothing. Never waits for a
  // set-up.
  Status<> unwatch(const std::string& root);

  bool is_watched(const std::string& root);

 private:
  // Holds the lock; marks it poisoned when `fn` throws.
  template <class Fn>
  Status<> locked(Fn&& fn);
  void reap_finished();

  std::mutex mutex_;
  std::condition_variable set_up_done_;
  bool poisoned_ = false;
  std::unordered_map<std::string, std::unique_ptr<Watch>> watches_;
  // Roots being set up, outside the lock, by the watch calls that own them.
  std::unordered_map<std::string, Watch*> starting_;
  // Unwatched roots whose threads may still be winding down; joined later so
  // that unwatch never waits on a thread.
  std::vector<std::unique_ptr<Watch>> retired_;
};

}  // namespace tavro::commands
