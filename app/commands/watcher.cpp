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
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/git_handle.h"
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

using Index = core::GitPtr<git_index, git_index_free>;

// What changes a file of ignore rules outside the tree: it is written, made,
// replaced or removed. Added to a watch the tree may already have.
constexpr uint32_t kRulesFileMask =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD;

// `path` resolved (links and dots), with one "/" at its end; nullopt when it
// cannot be resolved.
std::optional<std::string> real_folder(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out = real;
  std::free(real);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

// The repository's file of ignore rules outside the tree: core.excludesFile,
// else git's default in the user's configuration folder; "" when there is none.
std::string excludes_file(git_repository* repo) {
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) == 0) {
    core::Config config(raw);
    git_buf buf = GIT_BUF_INIT;
    if (git_config_get_path(&buf, config.get(), "core.excludesfile") == 0) {
      std::string path(buf.ptr, buf.size);
      git_buf_dispose(&buf);
      const char* work = git_repository_workdir(repo);
      if (!path.empty() && path[0] != '/' && work) path = std::string(work) + path;
      return path;
    }
  }
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] != '\0') return std::string(xdg) + "/git/ignore";
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home) + "/.config/git/ignore";
  return "";
}

// What a change of a file in the repository's own git folder means.
enum class GitFile {
  head,   // HEAD: counts, and the checked-out branch may be another now
  index,  // the index: counts, and may track files in folders left out
  ref,    // the checked-out branch's ref, or the packed refs: counts
  rules,  // info/exclude: counts, and the ignore rules changed
  way,    // a folder on the way to one of these, not there at set-up
};

// The folder `path` names, with one "/" at its end.
std::string as_folder(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

constexpr const char* kPoisoned = "poisoned lock: another task failed inside";
constexpr const char* kGitInfo = ".git/info";
constexpr const char* kGitIndex = ".git/index";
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
        real_base_(base_), host_(host) {}

  ~Watch() {
    stop();
    if (thread_.joinable()) thread_.join();
    if (inotify_ >= 0) ::close(inotify_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
  }

  // Makes the descriptors. Quick; done before set_up so that stop() may be
  // called from another thread while set_up runs.
  Status<> open() {
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0) return fail(watch_error(root_, errno));
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd_ < 0) return fail(std::string("could not create the watch's stop signal: ") + std::strerror(errno));
    return Ok{};
  }

  // Watches the root and every folder below it that counts. Takes long on
  // large trees; stop() cuts it short. On failure every watch added so far
  // goes with the descriptor.
  Status<> set_up() {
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
    if (repo_) place_in_repo();
    return add_tree("", /*fail_on_limit=*/true, /*revisit=*/false);
  }

  // Starts the thread that reads the changes and emits.
  void start_thread() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // A broken invariant, as the registry sees it: the lock is poisoned.
      throw std::runtime_error("failed to spawn thread");
    }
  }

  // Asks the thread (or a set-up under way) to end; pending changes give no event.
  void stop() {
    if (stopped_.exchange(true)) return;
    if (stop_fd_ >= 0) {
      uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(stop_fd_, &one, sizeof one);
    }
  }

  bool stopped() const { return stopped_.load(); }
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

  // Ignore rules are anchored at the work tree, which a root given through a
  // link does not name: paths are tested below the resolved root. The index
  // names paths from the top of the work tree.
  void place_in_repo() {
    auto real = real_folder(root_);
    if (real) real_base_ = *real;
    const char* work = git_repository_workdir(repo_.get());
    auto real_work = work ? real_folder(work) : std::nullopt;
    if (real && real_work && real->starts_with(*real_work)) {
      index_prefix_ = real->substr(real_work->size());
      git_index* raw = nullptr;
      if (git_repository_index(&raw, repo_.get()) == 0) index_.reset(raw);
    }
    watch_rules_file(excludes_file(repo_.get()));
    watch_git_folder();
  }

  // The repository's own git folder, wherever `.git` points (a linked
  // worktree, a separate git folder, a submodule): its HEAD and index, and
  // in the common folder the exclude file and the checked-out branch's ref,
  // which a commit, reset or checkout changes even when it leaves every file
  // of the tree alone. Followed through watches of their folders; looked at
  // again when HEAD or the folders on the way change.
  void watch_git_folder() {
    std::vector<int> before;
    for (const auto& [wd, file] : git_files_) before.push_back(wd);
    git_files_.clear();
    const char* git_path = git_repository_path(repo_.get());
    const char* common_path = git_repository_commondir(repo_.get());
    if (!git_path || !common_path) return;
    const std::string git = as_folder(git_path), common = as_folder(common_path);
    watch_git_file(git, "HEAD", GitFile::head);
    watch_git_file(git, "index", GitFile::index);
    watch_git_file(common, "packed-refs", GitFile::ref);
    watch_git_file(common, "info/exclude", GitFile::rules);
    if (auto ref = checked_out_ref()) watch_git_file(common, *ref, GitFile::ref);
    // Watches nothing needs any more (the branch checked out before).
    for (int wd : before)
      if (!git_files_.count(wd) && !paths_.count(wd) && !rules_files_.count(wd)) ::inotify_rm_watch(inotify_, wd);
  }

  // Watches `rel` below the folder `top` through its folder; while that
  // folder is not there, the nearest one on the way that is, for the next
  // folder's appearance.
  void watch_git_file(const std::string& top, const std::string& rel, GitFile kind) {
    std::string path = top + rel;
    for (auto slash = path.rfind('/'); slash != std::string::npos && slash + 1 >= top.size();) {
      int wd = ::inotify_add_watch(inotify_, path.substr(0, slash).c_str(), kRulesFileMask);
      if (wd >= 0) {
        git_files_.emplace(wd, std::pair(path.substr(slash + 1), kind));
        return;
      }
      if (errno != ENOENT) return;
      path.resize(slash);
      slash = path.rfind('/');
      kind = GitFile::way;
    }
  }

  // The ref HEAD names ("refs/heads/main"); none when HEAD is detached.
  std::optional<std::string> checked_out_ref() const {
    git_reference* raw = nullptr;
    if (git_reference_lookup(&raw, repo_.get(), "HEAD") != 0) {
      git_error_clear();
      return std::nullopt;
    }
    core::Reference head(raw);
    const char* target = git_reference_type(raw) == GIT_REFERENCE_SYMBOLIC ? git_reference_symbolic_target(raw) : nullptr;
    std::string_view ref = target ? target : "";
    // A name no ref may have stays out of the path.
    if (!ref.starts_with("refs/") || ref.find("..") != std::string_view::npos) return std::nullopt;
    return std::string(ref);
  }

  const std::pair<std::string, GitFile>* git_file(int wd, std::string_view name) const {
    auto [from, to] = git_files_.equal_range(wd);
    for (auto it = from; it != to; ++it)
      if (it->second.first == name) return &it->second;
    return nullptr;
  }

  // The file of ignore rules outside the tree is followed through a watch of
  // its folder (and of its target's, when it is a link).
  void watch_rules_file(const std::string& path) {
    if (path.empty()) return;
    std::vector<std::string> files{path};
    if (char* target = ::realpath(path.c_str(), nullptr)) {
      if (path != target) files.emplace_back(target);
      std::free(target);
    }
    for (const auto& file : files) {
      auto slash = file.rfind('/');
      if (slash == std::string::npos || slash + 1 == file.size()) continue;
      std::string dir = slash == 0 ? "/" : file.substr(0, slash);
      int wd = ::inotify_add_watch(inotify_, dir.c_str(), kRulesFileMask);
      if (wd >= 0) rules_files_.emplace(wd, file.substr(slash + 1));
    }
  }

  bool is_rules_file(int wd, std::string_view name) const {
    auto [from, to] = rules_files_.equal_range(wd);
    for (auto it = from; it != to; ++it)
      if (it->second == name) return true;
    return false;
  }

  // Whether the index has `rel` (below the root), or anything below it when
  // `folder`. Without an index nothing is tracked.
  bool tracked(const std::string& rel, bool folder) const {
    if (!index_) return false;
    std::string path = index_prefix_ + rel;
    std::size_t at = 0;
    if (!folder) return git_index_find(&at, index_.get(), path.c_str()) == 0;
    path += '/';
    return git_index_find_prefix(&at, index_.get(), path.c_str()) == 0;
  }

  // A folder the repository ignores is neither watched nor entered: its
  // changes would be dropped anyway, and a large ignored tree (node_modules)
  // would use up the watch limit. Unless it holds tracked files: those count
  // whatever the rules say. The top-level .git is never left out. The
  // trailing "/" tells libgit2 it is a folder, which saves a stat. Folders
  // left out are remembered, for when the index starts tracking files there.
  bool leave_out(const std::string& rel) {
    if (!repo_ || rel == ".git" || !core::is_path_ignored(repo_.get(), real_base_ + rel + "/")) return false;
    if (tracked(rel, true)) return false;
    left_out_.insert(rel);
    return true;
  }

  // In .git only its info folder is watched, for the exclude file.
  void watch_git_info() {
    int wd = ::inotify_add_watch(inotify_, (base_ + kGitInfo).c_str(), kWatchMask);
    if (wd >= 0) remember(wd, kGitInfo);
  }

  // The ignore rules changed: drop the folders now left out, then watch the
  // ones no longer left out.
  void rescan() {
    reread_index();
    left_out_.clear();
    std::vector<std::string> now_left_out;
    for (const auto& [wd, rel] : paths_)
      if (!rel.empty() && rel != kGitInfo && leave_out(rel)) now_left_out.push_back(rel);
    for (const auto& rel : now_left_out) forget_tree(rel);
    (void)add_tree("", false, true);
  }

  void reread_index() {
    if (index_) git_index_read(index_.get(), /*force=*/0);
  }

  // The index changed: folders left out that now hold tracked files (a `git
  // add -f`) are watched from now on.
  void index_changed() {
    reread_index();
    std::vector<std::string> now_tracked;
    for (const auto& rel : left_out_)
      if (tracked(rel, true)) now_tracked.push_back(rel);
    for (const auto& rel : now_tracked) {
      left_out_.erase(rel);
      int wd = ::inotify_add_watch(inotify_, (base_ + rel).c_str(), kWatchMask);
      if (wd < 0) continue;
      remember(wd, rel);
      (void)add_tree(rel, false, false);
    }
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
          if (leave_out(child)) continue;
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
  // the ignore rules say; elsewhere ignored paths do not, unless tracked.
  bool counts(const std::string& rel) const {
    std::string_view r = rel;
    std::string_view first = r.substr(0, r.find('/'));
    if (first == ".git") return r == ".git/HEAD" || r == kGitIndex;
    if (!repo_) return true;
    return !core::is_path_ignored(repo_.get(), real_base_ + rel) || tracked(rel, false) || tracked(rel, true);
  }

  // Reads what is queued on the descriptor; true when a change counted.
  bool drain() {
    alignas(inotify_event) char buf[64 * 1024];
    bool changed = false;
    bool rules_changed = false;
    bool index_written = false;
    bool git_moved = false;  // HEAD names another branch, or a folder on the way appeared
    for (;;) {
      ssize_t n = ::read(inotify_, buf, sizeof buf);
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + ev->len;
        if (ev->mask & IN_Q_OVERFLOW) {
          // Changes were lost (a change of the ignore rules too): count
          // one, and look at the tree again.
          changed = git_moved = true;
          rescan();
          continue;
        }
        if (ev->mask & IN_IGNORED) {
          forget(ev->wd);
          git_files_.erase(ev->wd);
          rules_files_.erase(ev->wd);
          continue;
        }
        // What the rules ignore changes what the diff shows.
        if (ev->len && is_rules_file(ev->wd, ev->name)) changed = rules_changed = true;
        if (const auto* file = ev->len ? git_file(ev->wd, ev->name) : nullptr) {
          changed = true;
          if (file->second == GitFile::head || file->second == GitFile::way) git_moved = true;
          if (file->second == GitFile::index) index_written = true;
          if (file->second == GitFile::rules) rules_changed = true;
        }
        auto it = paths_.find(ev->wd);
        if (it == paths_.end()) continue;
        std::string rel = ev->len ? join_rel(it->second, ev->name) : it->second;
        if (ev->len && (std::string_view(ev->name) == ".gitignore" || rel == kGitExclude)) rules_changed = true;
        if (rel == kGitIndex) index_written = true;
        if ((ev->mask & IN_ISDIR) && ev->len) {
          if (ev->mask & IN_MOVED_FROM) forget_tree(rel);
          if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) && rel == kGitInfo) watch_git_info();
          // Folders appear: watch them and what they already hold, unless
          // left out (in .git only its info folder, above).
          if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) && it->second != ".git" && it->second != kGitInfo &&
              !leave_out(rel)) {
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
    else if (index_written) index_changed();
    // A rescan may have dropped a folder the git folder's watches share.
    if (repo_ && (git_moved || rules_changed)) watch_git_folder();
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
    index_.reset();
    repo_.reset();
    finished_.store(true);
  }

  const std::string root_;  // as the page sent it; the event carries it back
  const std::string base_;  // the root with one "/" at its end, for joining
  std::string real_base_;   // the same, resolved, for the ignore rules
  std::string index_prefix_;  // the root below the top of the work tree, as the index names it
  host::Host& host_;
  bool trust_nlink_ = false;  // folder link counts tell sub-folders apart
  dev_t root_dev_ = 0;
  // Used by set_up, then only on the watch thread once it runs.
  core::Repository repo_;
  Index index_;
  int inotify_ = -1;
  int stop_fd_ = -1;
  std::unordered_map<int, std::string> paths_;  // watch descriptor -> folder below the root
  std::unordered_multimap<int, std::string> rules_files_;  // watch descriptor -> a rules file's name
  std::unordered_multimap<int, std::pair<std::string, GitFile>> git_files_;  // the same for the git folder's files
  std::unordered_set<std::string> left_out_;  // ignored folders without tracked files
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
  if (poisoned_) return fail(std::string(kPoisoned));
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
  std::unique_lock lock(mutex_);
  // Two calls for one root never both set it up: the later one waits for
  // the earlier one's outcome.
  set_up_done_.wait(lock, [&] { return poisoned_ || !starting_.count(root); });
  if (poisoned_) return fail(std::string(kPoisoned));
  reap_finished();
  if (watches_.count(root)) return Ok{};
  auto w = std::make_unique<Watch>(root, host);
  if (auto opened = w->open(); !opened) return opened;
  // The walk of a large tree takes a while: the lock is not held meanwhile,
  // so that an unwatch of this root (it stops the walk) or of another
  // root never waits for it.
  starting_.emplace(root, w.get());
  lock.unlock();
  Status<> set_up = w->set_up();
  lock.lock();
  starting_.erase(root);
  set_up_done_.notify_all();
  if (!set_up) return set_up;
  if (w->stopped()) return Ok{};  // unwatched while it was set up: nothing stays
  try {
    w->start_thread();
  } catch (...) {
    poisoned_ = true;
    throw;
  }
  watches_.emplace(root, std::move(w));
  return Ok{};
}

Status<> WatcherRegistry::unwatch(const std::string& root) {
  return locked([&]() -> Status<> {
    reap_finished();
    if (auto starting = starting_.find(root); starting != starting_.end()) starting->second->stop();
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
