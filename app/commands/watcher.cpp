#include "app/commands/watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/repo.h"

namespace tavro::commands {
namespace {

// Every kind of change; never IN_ACCESS or IN_OPEN, which reading a file
// (our own diff included) would raise.
constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_DONT_FOLLOW | IN_EXCL_UNLINK | IN_ONLYDIR;

std::string join_rel(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  out += '/';
  out += name;
  return out;
}

constexpr const char* kGitInfo = ".git/info";
constexpr const char* kGitExclude = ".git/info/exclude";

std::string watch_error(const std::string& path, int err) {
  if (err == ENOSPC)
    return "could not watch " + path +
           ": the limit of inotify watches is reached (fs.inotify.max_user_watches)";
  if (err == EMFILE)
    return "could not watch " + path +
           ": the limit of inotify instances is reached (fs.inotify.max_user_instances)";
  return "could not watch " + path + ": " + std::strerror(err);
}

}  // namespace

// One watched root: an inotify descriptor with a watch per folder, and the
// thread that reads it, filters the changed paths and emits after a pause.
class Watch {
 public:
  Watch(std::string root, host::Host& host)
      : root_(std::move(root)), base_(root_.empty() || root_.back() == '/' ? root_ : root_ + "/"),
        host_(host) {}

  ~Watch() {
    stop();
    if (thread_.joinable()) thread_.join();
    if (inotify_ >= 0) ::close(inotify_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
  }

  // Watches the root and every folder below it. On failure every watch added
  // so far goes with the descriptor.
  Status<> start() {
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0) return fail(watch_error(root_, errno));
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd_ < 0) return fail(std::string("could not create the watch's stop signal: ") + std::strerror(errno));

    // The root may be a link to the work tree; links below it are not followed.
    int wd = ::inotify_add_watch(inotify_, root_.c_str(), kWatchMask & ~IN_DONT_FOLLOW);
    if (wd < 0) return fail(watch_error(root_, errno));
    struct stat st {};
    struct statfs fs {};
    if (::stat(root_.c_str(), &st) == 0 && ::statfs(root_.c_str(), &fs) == 0) {
      root_dev_ = st.st_dev;
      trust_nlink_ = fs.f_type == 0xEF53 /* ext2/3/4 */ || fs.f_type == 0x58465342 /* xfs */ ||
                     fs.f_type == 0x01021994 /* tmpfs */;
    }
    remember(wd, "");
    // The repository that holds the root, for its ignore rules; none is fine.
    repo_ = core::discover_repo(root_);
    if (auto added = add_tree("", /*fail_on_limit=*/true, /*revisit=*/false); !added) return added;

    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // A broken invariant, as the registry sees it: the lock is poisoned.
      throw std::runtime_error("failed to spawn thread");
    }
    return Ok{};
  }

  // Asks the thread to end; pending changes give no event.
  void stop() {
    if (stopped_.exchange(true)) return;
    if (stop_fd_ >= 0) {
      uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(stop_fd_, &one, sizeof one);
    }
  }

  bool finished() const { return finished_.load(); }

 private:
  void remember(int wd, const std::string& rel) { paths_[wd] = rel; }

  void forget(int wd) { paths_.erase(wd); }

  // Drops the watches of `rel` and everything below it (a folder moved away).
  // Folder moves are rare, so a scan of all watches is fine here.
  void forget_tree(const std::string& rel) {
    std::vector<int> gone;
    for (const auto& [wd, p] : paths_) {
      if (p.compare(0, rel.size(), rel) != 0) continue;
      if (p.size() == rel.size() || p[rel.size()] == '/') gone.push_back(wd);
    }
    for (int wd : gone) {
      ::inotify_rm_watch(inotify_, wd);
      forget(wd);
    }
  }

  // A folder the repository ignores is neither watched nor entered: its
  // changes would be dropped anyway, and a large ignored tree (node_modules)
  // would use up the watch limit. The top-level .git is never "ignored".
  // The trailing "/" tells libgit2 it is a folder, which saves a stat.
  bool ignored_folder(const std::string& rel) const {
    return repo_ && rel != ".git" && core::is_path_ignored(repo_.get(), base_ + rel + "/");
  }

  // In .git only its info folder is watched, for the exclude file.
  void watch_git_info() {
    int wd = ::inotify_add_watch(inotify_, (base_ + kGitInfo).c_str(), kWatchMask);
    if (wd >= 0) remember(wd, kGitInfo);
  }

  // The ignore rules changed: drop the folders now ignored, then watch the
  // ones no longer ignored.
  void rescan() {
    std::vector<std::string> now_ignored;
    for (const auto& [wd, rel] : paths_)
      if (!rel.empty() && rel != kGitInfo && ignored_folder(rel)) now_ignored.push_back(rel);
    for (const auto& rel : now_ignored) forget_tree(rel);
    (void)add_tree("", false, true);
  }

  // Adds a watch to every folder below `rel` (already watched itself), depth
  // first, leaving out ignored ones. Folders that vanish or cannot be read are
  // skipped; running out of watches fails when `fail_on_limit`, else the rest
  // goes unwatched. With `revisit`, folders already watched are listed again
  // (after lost events or changed ignore rules).
  Status<> add_tree(const std::string& rel, bool fail_on_limit, bool revisit) {
    // Raw getdents64 into one buffer: no DIR allocation per folder, which
    // matters on trees of tens of thousands of folders.
    alignas(8) char entries[32 * 1024];
    std::string path;
    std::vector<std::string> todo{rel};
    while (!todo.empty()) {
      if (stopped_.load()) return Ok{};
      std::string cur = std::move(todo.back());
      todo.pop_back();
      // Below the top-level .git only HEAD and index count, and those live
      // in .git itself: of its sub-folders only info is watched.
      if (cur == ".git") {
        watch_git_info();
        continue;
      }
      path = base_;
      path += cur;
      int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (cur.empty() ? 0 : O_NOFOLLOW));
      if (fd < 0) continue;
      if (!cur.empty()) path += '/';
      const std::size_t dir_len = path.size();
      for (;;) {
        ssize_t n = ::getdents64(fd, entries, sizeof entries);
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
          auto* e = reinterpret_cast<dirent64*>(entries + off);
          off += e->d_reclen;
          std::string_view name = e->d_name;
          if (name == "." || name == "..") continue;
          bool is_dir = e->d_type == DT_DIR;
          if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            is_dir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
          }
          if (!is_dir) continue;
          std::string child = join_rel(cur, name);
          if (ignored_folder(child)) continue;
          path.resize(dir_len);
          path += name;
          int wd = ::inotify_add_watch(inotify_, path.c_str(), kWatchMask);
          if (wd < 0) {
            int err = errno;
            if (err == ENOSPC || err == ENOMEM) {
              ::close(fd);
              if (fail_on_limit) return fail(watch_error(root_, err));
              return Ok{};
            }
            continue;  // vanished, unreadable, or a link
          }
          // A folder already known was listed after its watch was added, so
          // what lies below it is covered.
          auto [it, inserted] = paths_.try_emplace(wd, child);
          if (!inserted) {
            if (!revisit && it->second == child) continue;
            it->second = child;
          }
          // On these file systems a folder's link count is 2 plus its
          // sub-folders, so a count of 2 needs no listing (most folders are
          // such leaves). Asked after the watch exists: a sub-folder made
          // later raises an event instead.
          bool leaf = false;
          if (trust_nlink_) {
            struct stat st {};
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
              leaf = S_ISDIR(st.st_mode) && st.st_nlink == 2 && st.st_dev == root_dev_;
          }
          if (!leaf) todo.push_back(std::move(child));
        }
      }
      ::close(fd);
    }
    return Ok{};
  }

  // The path filter: true when a change of `rel` (relative to the root)
  // counts. In .git only HEAD and index directly inside it count, whatever
  // the ignore rules say; elsewhere ignored paths do not.
  bool counts(const std::string& rel) const {
    std::string_view r = rel;
    std::string_view first = r.substr(0, r.find('/'));
    if (first == ".git") return r == ".git/HEAD" || r == ".git/index";
    if (!repo_) return true;
    return !core::is_path_ignored(repo_.get(), rel.empty() ? root_ : base_ + rel);
  }

  // Reads what is queued on the descriptor; true when a change counted.
  bool drain() {
    alignas(inotify_event) char buf[64 * 1024];
    bool changed = false;
    bool rules_changed = false;
    for (;;) {
      ssize_t n = ::read(inotify_, buf, sizeof buf);
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + ev->len;
        if (ev->mask & IN_Q_OVERFLOW) {
          // Changes were lost (a change of the ignore rules too): count
          // one, and look at the tree again.
          changed = true;
          rescan();
          continue;
        }
        if (ev->mask & IN_IGNORED) {
          forget(ev->wd);
          continue;
        }
        auto it = paths_.find(ev->wd);
        if (it == paths_.end()) continue;
        std::string rel = ev->len ? join_rel(it->second, ev->name) : it->second;
        if (ev->len && (std::string_view(ev->name) == ".gitignore" || rel == kGitExclude)) rules_changed = true;
        if ((ev->mask & IN_ISDIR) && ev->len) {
          if (ev->mask & IN_MOVED_FROM) forget_tree(rel);
          if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) && rel == kGitInfo) watch_git_info();
          // Folders appear: watch them and what they already hold, unless
          // ignored (in .git only its info folder, above).
          if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) && it->second != ".git" && it->second != kGitInfo &&
              !ignored_folder(rel)) {
            int wd = ::inotify_add_watch(inotify_, (base_ + rel).c_str(), kWatchMask);
            if (wd >= 0) {
              bool known = paths_.count(wd) && paths_[wd] == rel;
              remember(wd, rel);
              if (!known) (void)add_tree(rel, false, false);
            }
          }
        }
        if (!changed && counts(rel)) changed = true;
      }
    }
    if (rules_changed) rescan();
    return changed;
  }

  void run() {
    using clock = std::chrono::steady_clock;
    bool quiet = false;  // in a burst: emit once the quiet period has passed
    clock::time_point quiet_until{};
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    while (!stopped_.load()) {
      int timeout = -1;
      if (quiet) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(quiet_until - clock::now());
        timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
      }
      int r = ::poll(fds, 2, timeout);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || (fds[1].revents & POLLIN) || stopped_.load()) break;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
      if (fds[0].revents & POLLIN) {
        if (drain()) {
          quiet = true;
          quiet_until = clock::now() + kWatchQuietPeriod;
        }
        continue;
      }
      if (quiet && clock::now() >= quiet_until) {
        quiet = false;
        if (stopped_.load()) break;
        (void)host_.emit(kWorkingTreeChanged, host::Json{{"root", root_}});
      }
    }
    // Give the kernel its watches back now, not when the entry is reaped.
    ::close(inotify_);
    inotify_ = -1;
    repo_.reset();
    finished_.store(true);
  }

  const std::string root_;  // as the page sent it; the event carries it back
  const std::string base_;  // the root with one "/" at its end, for joining
  host::Host& host_;
  bool trust_nlink_ = false;  // folder link counts tell sub-folders apart
  dev_t root_dev_ = 0;
  core::Repository repo_;  // used only on the watch thread once it runs
  int inotify_ = -1;
  int stop_fd_ = -1;
  std::unordered_map<int, std::string> paths_;  // watch descriptor -> folder below the root
  std::atomic<bool> stopped_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

WatcherRegistry::WatcherRegistry() = default;

WatcherRegistry::~WatcherRegistry() {
  std::lock_guard lock(mutex_);
  for (auto& [root, w] : watches_) w->stop();
  for (auto& w : retired_) w->stop();
  watches_.clear();
  retired_.clear();
}

template <class Fn>
Status<> WatcherRegistry::locked(Fn&& fn) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return fail(std::string("poisoned lock: another task failed inside"));
  try {
    return fn();
  } catch (...) {
    poisoned_ = true;
    throw;
  }
}

void WatcherRegistry::reap_finished() {
  std::erase_if(retired_, [](const std::unique_ptr<Watch>& w) { return w->finished(); });
}

Status<> WatcherRegistry::watch(const std::string& root, host::Host& host) {
  return locked([&]() -> Status<> {
    reap_finished();
    if (watches_.count(root)) return Ok{};
    auto w = std::make_unique<Watch>(root, host);
    if (auto started = w->start(); !started) return started;
    watches_.emplace(root, std::move(w));
    return Ok{};
  });
}

Status<> WatcherRegistry::unwatch(const std::string& root) {
  return locked([&]() -> Status<> {
    reap_finished();
    auto it = watches_.find(root);
    if (it == watches_.end()) return Ok{};
    it->second->stop();
    retired_.push_back(std::move(it->second));
    watches_.erase(it);
    return Ok{};
  });
}

bool WatcherRegistry::is_watched(const std::string& root) {
  std::lock_guard lock(mutex_);
  return watches_.count(root) > 0;
}

}  // namespace tavro::commands
