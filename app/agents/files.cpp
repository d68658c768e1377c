#include "app/agents/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "app/agents/text.h"
#include "core/platform/utf8.h"

namespace tavro::agents::files {
namespace {

std::string cause(int e) { return std::strerror(e); }

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool missing_errno(int e) { return e == ENOENT || e == ENOTDIR; }

Status<> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(cause(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok{};
}

std::string random_suffix() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  std::string s;
  for (unsigned char b : bytes) s += alphabet[b % 62];
  return s;
}

std::atomic<SyncFn> g_sync{nullptr};

int sync_fd(int fd) {
  SyncFn fn = g_sync.load();
  return fn ? fn(fd) : ::fsync(fd);
}

// Flushes the folder's entries, so a new name in it survives a crash.
Status<> sync_dir(const fs::path& dir) {
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) return fail(cause(errno));
  if (sync_fd(fd.fd) != 0) return fail(cause(errno));
  return Ok{};
}

// Creates every missing folder of `dir`; existing ones are fine.
Status<> make_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  return Ok{};
}

}  // namespace

const Texts kClaudeTexts{
    "Invalid artifact path: {}",
    "Could not create {}: {}",
    "Could not create a temporary file in {}: {}",
    true,
    "Could not write {}: {}",
    "Could not set permissions on {}: {}",
    "Could not replace {}: {}",
    "Could not back up {} to {}: {}",
};

const Texts kCodexTexts{
    "invalid Codex skill path: {}",
    "could not create {}: {}",
    "could not create a temporary skill file: {}",
    false,
    "could not write {}: {}",
    "could not preserve {} permissions: {}",
    "could not replace {}: {}",
    "could not back up {} to {}: {}",
};

std::string display(const fs::path& p) { return utf8::lossy(p.native()); }

Result<EntryKind> entry_kind(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) {
    if (missing_errno(errno)) return EntryKind::Missing;
    return fail(cause(errno));
  }
  return S_ISLNK(st.st_mode) ? EntryKind::Link : EntryKind::Other;
}

Result<std::string, ReadFailure> read_regular(const fs::path& p) {
  Fd fd(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.fd < 0) {
    int e = errno;
    return fail(ReadFailure{missing_errno(e), e == ELOOP ? "not a regular file" : cause(e)});
  }
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return fail(ReadFailure{false, cause(errno)});
  if (!S_ISREG(st.st_mode)) return fail(ReadFailure{false, "not a regular file"});
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n > 0) {
      data.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return data;
    } else if (errno != EINTR) {
      return fail(ReadFailure{false, cause(errno)});
    }
  }
}

std::optional<mode_t> mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return st.st_mode & 07777;
}

Status<> write_atomically(const fs::path& target, std::string_view contents, std::optional<mode_t> mode,
                          const Texts& texts) {
  const std::string shown = display(target);
  fs::path dir = target.parent_path();
  if (dir.empty() || !target.has_filename()) return fail(format(texts.invalid_path, {shown}));
  if (auto made = make_dirs(dir); !made) return fail(format(texts.create_dir, {display(dir), made.error()}));

  fs::path temp;
  int raw = -1;
  for (int attempt = 0; attempt < 65536; ++attempt) {
    temp = dir / (".tmp" + random_suffix());
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (raw >= 0 || errno != EEXIST) break;
  }
  if (raw < 0) {
    std::string why = cause(errno);
    if (texts.create_temp_names_folder) return fail(format(texts.create_temp, {display(dir), why}));
    return fail(format(texts.create_temp, {why}));
  }
  Fd fd(raw);
  auto discard = [&](std::string text) -> Status<> {
    ::unlink(temp.c_str());
    return fail(std::move(text));
  };
  if (auto w = write_all(fd.fd, contents); !w) return discard(format(texts.write, {shown, w.error()}));
  if (sync_fd(fd.fd) != 0) return discard(format(texts.write, {shown, cause(errno)}));
  if (mode && ::fchmod(fd.fd, *mode) != 0) return discard(format(texts.set_mode, {shown, cause(errno)}));
  if (::rename(temp.c_str(), target.c_str()) != 0) return discard(format(texts.replace, {shown, cause(errno)}));
  return Ok{};
}

Result<fs::path> backup(const fs::path& target, std::string_view ext, const Texts& texts) {
  std::string base;
  if (ext.empty()) {
    std::string own = target.extension().string();  // ".md", or "" / "."
    base = target.stem().string() + (own.size() > 1 ? own + ".bak" : std::string(".bak"));
  } else {
    base = target.stem().string() + "." + std::string(ext);
  }
  fs::path dir = target.parent_path();
  fs::path candidate;
  int raw = -1;
  for (unsigned long n = 0;; ++n) {
    candidate = dir / (n == 0 ? base : base + "." + std::to_string(n));
    raw = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw >= 0 || errno != EEXIST) break;
  }
  auto failed = [&](const std::string& why) {
    return fail(format(texts.backup, {display(target), display(candidate), why}));
  };
  if (raw < 0) return failed(cause(errno));
  Fd fd(raw);
  auto undo = [&](const std::string& why) -> Result<fs::path> {
    ::unlink(candidate.c_str());
    return failed(why);
  };
  auto data = read_regular(target);
  if (!data) return undo(data.error().cause);
  if (auto w = write_all(fd.fd, data.value()); !w) return undo(w.error());
  // A copy keeps the permissions of its source.
  if (auto mode = mode_of(target)) ::fchmod(fd.fd, *mode);
  if (sync_fd(fd.fd) != 0) return undo(cause(errno));
  if (auto flushed = sync_dir(dir); !flushed) return undo(flushed.error());
  return candidate;
}

void set_sync_for_testing(SyncFn fn) { g_sync.store(fn); }

}  // namespace tavro::agents::files
