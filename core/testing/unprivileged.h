#pragma once
// Running a check as a user other than root, for tests of what file
// permissions refuse: they mean nothing to root.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace tavro::testing {

inline constexpr uid_t kNobody = 65534;

// Runs `body` in a forked child and gives back the text it returned; nullopt
// when the child could not run it (the body answered nullopt, or the child
// died).
inline std::optional<std::string> in_child(const std::function<std::optional<std::string>()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(fds[0]);
    std::optional<std::string> out = body();
    if (!out) ::_exit(3);
    [[maybe_unused]] ssize_t n = ::write(fds[1], out->data(), out->size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// Runs `fn` as the user nobody in a forked child and gives back the text it
// returned. As a non-root user it runs in place. nullopt: no way to drop
// privileges here (the caller skips).
inline std::optional<std::string> run_unprivileged(const std::function<std::string()>& fn) {
  if (::geteuid() != 0) return fn();
  return in_child([&]() -> std::optional<std::string> {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return std::nullopt;
    return fn();
  });
}

}  // namespace tavro::testing
