/*
 * Starts child programs with posix_spawn, then either collects their output and exit status or
 * leaves them running. Both ways go through one routine that sets up the streams, environment,
 * signal state and process group. The collecting path polls the two pipes and a pidfd until the
 * child has exited and its output has ended, or a limit passes, and then reaps it. The detached
 * path leaves the reaping to a background thread. The PATH search stands apart and starts nothing.
 */
#include "core/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include "core/platform/fd.h"

extern char** environ;

namespace tavro::process {
namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(int e) { return std::strerror(e); }

using posix::Fd;

// Starts from our own environment and applies cmd.env over it: a value sets a variable, an empty
// optional removes it. `order` keeps the inherited sequence, since the map sorts its keys; a
// removed key stays in `order` and is skipped when the list is written.
std::vector<std::string> build_env(const Command& cmd) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    std::string key(kv.substr(0, eq));
    if (!vars.count(key)) order.push_back(key);
    vars[key] = eq == std::string_view::npos ? "" : std::string(kv.substr(eq + 1));
  }
  for (const auto& [key, value] : cmd.env) {
    if (value) {
      if (!vars.count(key)) order.push_back(key);
      vars[key] = *value;
    } else {
      vars.erase(key);
    }
  }
  std::vector<std::string> out;
  for (const auto& key : order)
    if (auto it = vars.find(key); it != vars.end()) out.push_back(key + "=" + it->second);
  return out;
}

struct Spawned {
  pid_t pid = -1;
  Fd out, err;
};

// Where a child's standard streams go: stdin /dev/null and the others to
// pipes, all three to /dev/null, or all three ours.
enum class Io { Capture, Null, Inherit };

Result<Spawned> start(const Command& cmd, Io io, bool new_session) {
  const bool capture = io == Io::Capture;
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  if (capture) {
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(errno_text(errno));
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      return fail(errno_text(e));
    }
  }
  // A pipe reaches end of file only when every write end is closed, so our copies of the write
  // ends must not outlive this function.
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]), err_r(err_pipe[0]), err_w(err_pipe[1]);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (io != Io::Inherit) posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // dup2 clears close-on-exec on descriptors 1 and 2, while the original pipe ends vanish at exec.
  if (capture) {
    posix_spawn_file_actions_adddup2(&fa, out_w.get(), 1);
    posix_spawn_file_actions_adddup2(&fa, err_w.get(), 2);
  } else if (io == Io::Null) {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  if (cmd.cwd) posix_spawn_file_actions_addchdir_np(&fa, cmd.cwd->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals survive exec, so the child gets an empty mask and default actions;
  // otherwise a SIGPIPE ignored here would stay ignored there.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    // Group 0 makes the child leader of a new group numbered by its own pid, which run relies on
    // when it kills -pid.
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);

  std::vector<std::string> argv_s;
  argv_s.push_back(cmd.program);
  argv_s.insert(argv_s.end(), cmd.args.begin(), cmd.args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_s, so it must be complete before they are taken: growing it
  // later could move the strings.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto env_s = build_env(cmd);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  bool lookup = cmd.program.find('/') == std::string::npos;
  int rc = lookup ? ::posix_spawnp(&pid, cmd.program.c_str(), &fa, &attr, argv.data(), envp.data())
                  : ::posix_spawn(&pid, cmd.program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself and does not report through errno.
  if (rc != 0) return fail(errno_text(rc));

  Spawned s;
  s.pid = pid;
  s.out = std::move(out_r);
  s.err = std::move(err_r);
  return s;
}

void fill_status(Output& o, int status) {
  if (WIFEXITED(status)) {
    o.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    o.exit_code = -1;
    o.signal = WTERMSIG(status);
  }
}

int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

// Fails only when the child cannot be started; a timeout, a non-zero exit or a fatal signal is
// reported inside Output.
Result<Output> run(const Command& cmd) {
  auto started = start(cmd, Io::Capture, false);
  if (!started) return fail(started.error());
  Spawned& s = started.value();
  Fd pidfd(pidfd_open(s.pid));
  std::optional<Clock::time_point> deadline;
  if (cmd.timeout) deadline = Clock::now() + *cmd.timeout;

  Output o;
  char buf[65536];
  // Bytes past keep_at_most are still read, then dropped, so the child never stalls on a full
  // pipe. With a limit of 100000, two reads of 65536 keep 65536 and then 34464. With block_ok it
  // reads once per poll, as a second read could block; without it, it reads until the pipe is
  // empty.
  auto drain = [&](Fd& fd, std::string& into, bool block_ok) {
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n > 0) {
        if (into.size() < cmd.keep_at_most)
          into.append(buf, std::min(static_cast<size_t>(n), cmd.keep_at_most - into.size()));
        if (!block_ok) continue;
        return;
      }
      if (n == 0) {
        fd.reset();
        return;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN) fd.reset();
      return;
    }
  };

  // Without a pidfd the exit cannot be watched: the pipes closing stands in.
  const bool can_watch = bool(pidfd);
  bool exited = false;
  std::optional<Clock::time_point> linger_until;
  for (;;) {
    const bool reading = s.out || s.err;
    // A child may close its output and go on running, so closed pipes alone do not end the loop
    // while the exit can be watched.
    if (!reading && (exited || !can_watch)) break;
    if (exited && !linger_until && cmd.read_after_exit) linger_until = Clock::now() + *cmd.read_after_exit;
    pollfd fds[3];
    int n = 0;
    int io_out = -1, io_err = -1, io_pid = -1;
    if (s.out) { io_out = n; fds[n++] = {s.out.get(), POLLIN, 0}; }
    if (s.err) { io_err = n; fds[n++] = {s.err.get(), POLLIN, 0}; }
    if (can_watch && !exited) { io_pid = n; fds[n++] = {pidfd.get(), POLLIN, 0}; }
    // Once set, the linger limit replaces the timeout, so running out of it does not count as
    // timed out.
    const std::optional<Clock::time_point> until = linger_until ? linger_until : deadline;
    int wait_ms = -1;
    if (until) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    // A limit that has passed ends the run even while output keeps coming.
    int r = wait_ms == 0 ? 0 : ::poll(fds, n, wait_ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) {
      if (linger_until) break;  // what a grandchild still holds open is not waited for
      // Time is up: kill the whole group, then keep only what is already buffered.
      ::kill(-s.pid, SIGKILL);
      o.timed_out = true;
      break;
    }
    // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the read of 0
    // bytes is what closes our end.
    if (io_out >= 0 && fds[io_out].revents) drain(s.out, o.out, true);
    if (io_err >= 0 && fds[io_err].revents) drain(s.err, o.err, true);
    if (io_pid >= 0 && fds[io_pid].revents) exited = true;
  }

  int status = 0;
  // The child is reaped only here, after any kill, so its pid cannot have been reused by then.
  while (::waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (o.timed_out) {
    // A process that left the group may still hold a pipe open, so the reads are made non-blocking
    // before the remains are collected.
    for (Fd* fd : {&s.out, &s.err}) {
      if (!*fd) continue;
      ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
      drain(*fd, fd == &s.out ? o.out : o.err, false);
    }
  }
  fill_status(o, status);
  return o;
}

Status<> spawn_detached(const Command& cmd, Streams streams) {
  auto started = start(cmd, streams == Streams::Inherit ? Io::Inherit : Io::Null, true);
  if (!started) return fail(started.error());
  pid_t pid = started.value().pid;
  // Someone must wait for the child or it stays a zombie after it exits; the thread does so
  // without holding up the caller.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return Ok{};
}

// Gives every match in PATH order, not just the first.
std::vector<std::filesystem::path> find_in_path(std::string_view name) {
  std::vector<std::filesystem::path> found;
  const char* path = std::getenv("PATH");
  if (!path || name.empty()) return found;
  std::string_view rest(path);
  for (;;) {
    auto colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    // An empty entry means the current directory: "/usr/bin::/bin" searches /usr/bin, then ".",
    // then /bin.
    std::filesystem::path candidate = std::filesystem::path(entry.empty() ? "." : std::string(entry)) / std::string(name);
    // Directories can pass the X_OK check too, hence the test for a regular file; stat follows
    // symbolic links.
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      found.push_back(candidate);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return found;
}

}  // namespace tavro::process
