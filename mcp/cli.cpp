/*
 * Scans the argument list for the version flag and the socket path, and works out the session id
 * and the repository the process runs in. The functions keep no state of their own, and both scans
 * pass over arguments they don't know. cwd_repo_root() hands the working folder to
 * repo_root_above(), which climbs until it finds `.git`.
 */
#include "mcp/cli.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/platform/utf8.h"

namespace tavro::mcp {
namespace fs = std::filesystem;

bool wants_version(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "--version" || a == "-V") return true;
  return false;
}

std::optional<std::string> socket_path_arg(const std::vector<std::string>& args) {
  static constexpr std::string_view kJoined = "--socket-path=";
  for (size_t i = 0; i < args.size(); ++i) {
    const auto& a = args[i];
    if (a == "--socket-path" || a == "-s") {
      // The next argument is taken as it stands, even if it looks like an option: `-s -V` gives
      // the path `-V`.
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
    if (a.compare(0, kJoined.size(), kJoined) == 0) return a.substr(kJoined.size());
  }
  return std::nullopt;
}

std::string resolve_session_id() {
  if (const char* env = std::getenv("CLAUDE_CODE_SESSION_ID"); env && env[0] != '\0' && utf8::valid(env))
    return env;
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom() may deliver fewer bytes than asked, so the loop goes on until 16 are in; an early
  // exit leaves `got` short and selects the pid form below.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  char buf[64];
  if (got == sizeof bytes) {
    std::string id;
    for (unsigned char b : bytes) {
      std::snprintf(buf, sizeof buf, "%02x", b);
      id += buf;
    }
    return id;
  }
  auto since = std::chrono::system_clock::now().time_since_epoch();
  long long nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  if (nanos < 0) nanos = 0;
  std::snprintf(buf, sizeof buf, "pid-%d-%llx", static_cast<int>(::getpid()), static_cast<unsigned long long>(nanos));
  return buf;
}

std::optional<std::string> repo_root_above(const fs::path& dir) {
  for (fs::path p = dir;; p = p.parent_path()) {
    struct stat st {};
    if (::stat((p / ".git").c_str(), &st) == 0) return utf8::lossy(p.string());
    // The root folder is its own parent, which ends the climb.
    if (!p.has_parent_path() || p.parent_path() == p) return std::nullopt;
  }
}

std::optional<std::string> cwd_repo_root() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  fs::path canon = fs::canonical(cwd, ec);
  return repo_root_above(ec ? cwd : canon);
}

}  // namespace tavro::mcp
