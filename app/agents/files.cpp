/*
 * Reads, backs up and replaces the agent files, turning failures into the wording of one Texts
 * set. Reading goes through one descriptor that is checked before use; replacing hands over to
 * posix::write_atomically; a backup claims a new name, copies the content and mode, and flushes
 * the file and then its folder. Both writing paths flush through sync_fd, so the test hook sees
 * them all.
 */
#include "app/agents/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "app/agents/text.h"
#include "core/platform/fd.h"
#include "core/platform/utf8.h"

namespace tavro::agents::files {
namespace {

std::string cause(int e) { return std::strerror(e); }

// ENOTDIR means that something on the path is not a folder, so the entry cannot exist either.
bool missing_errno(int e) { return e == ENOENT || e == ENOTDIR; }

std::atomic<SyncFn> g_sync{nullptr};

int sync_fd(int fd) {
  SyncFn fn = g_sync.load();
  return fn ? fn(fd) : ::fsync(fd);
}

// Flushes the folder's entries, so a new name in it survives a crash.
Status<> sync_dir(const fs::path& dir) {
  // A bare file name has an empty parent path, which stands for the current folder.
  posix::Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(cause(errno));
  if (sync_fd(fd.get()) != 0) return fail(cause(errno));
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

// The values follow the field order of Texts. The flag must agree with the text before it: true
// goes with two placeholders, folder and cause, false with the cause alone.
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
  // O_NONBLOCK lets the open of a FIFO return without a writer. O_NOFOLLOW covers the last part of
  // the path only; links among the folders are followed.
  posix::Fd fd(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    int e = errno;
    return fail(ReadFailure{missing_errno(e), e == ELOOP ? "not a regular file" : cause(e)});
  }
  struct stat st {};
  // Checks the open descriptor and not the path, so the file judged is the file read even if the
  // name is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return fail(ReadFailure{false, cause(errno)});
  if (!S_ISREG(st.st_mode)) return fail(ReadFailure{false, "not a regular file"});
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) {
      data.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return data;
    } else if (errno != EINTR) {
      // A read interrupted by a signal (EINTR) is tried again; any other error discards what was
      // read.
      return fail(ReadFailure{false, cause(errno)});
    }
  }
}

std::optional<mode_t> mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  // Keeps the set-user-ID, set-group-ID and sticky bits along with the nine permission bits.
  return st.st_mode & 07777;
}

Status<> write_atomically(const fs::path& target, std::string_view contents, std::optional<mode_t> mode,
                          const Texts& texts) {
  const std::string shown = display(target);
  fs::path dir = target.parent_path();
  // Refuses a bare "SKILL.md", which has no folder part, and "dir/", which has no file name.
  if (dir.empty() || !target.has_filename()) return fail(format(texts.invalid_path, {shown}));
  if (auto made = make_dirs(dir); !made) return fail(format(texts.create_dir, {display(dir), made.error()}));

  posix::AtomicWrite how{".tmpXXXXXX", mode.value_or(0666), mode.has_value(), sync_fd};
  auto written = posix::write_atomically(target, contents, how);
  if (written) return Ok{};
  using Step = posix::AtomicWriteError::Step;
  const std::string why = written.error().cause.text();
  switch (written.error().step) {
    case Step::create:
      if (texts.create_temp_names_folder) return fail(format(texts.create_temp, {display(dir), why}));
      return fail(format(texts.create_temp, {why}));
    case Step::write: return fail(format(texts.write, {shown, why}));
    case Step::set_mode: return fail(format(texts.set_mode, {shown, why}));
    case Step::replace: break;
  }
  return fail(format(texts.replace, {shown, why}));
}

Result<fs::path> backup(const fs::path& target, std::string_view ext, const Texts& texts) {
  std::string base;
  if (ext.empty()) {
    // "SKILL.md" gives "SKILL.md.bak"; "notes" and "notes." both give "notes.bak". A non-empty ext
    // is used as it stands, so "md.bak" also gives "SKILL.md.bak".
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
    // O_EXCL tests and claims the name in one step, so no existing entry is overwritten; a taken
    // name moves on to ".1", ".2" and so on. Mode 0600 keeps the copy private until the source's
    // mode is applied.
    raw = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (raw >= 0 || errno != EEXIST) break;
  }
  auto failed = [&](const std::string& why) {
    return fail(format(texts.backup, {display(target), display(candidate), why}));
  };
  if (raw < 0) return failed(cause(errno));
  posix::Fd fd(raw);
  // For failures after the name was claimed: removes the partial copy. A failed open uses failed
  // alone, since there is nothing of ours to remove.
  auto undo = [&](const std::string& why) -> Result<fs::path> {
    ::unlink(candidate.c_str());
    return failed(why);
  };
  auto data = read_regular(target);
  if (!data) return undo(data.error().cause);
  if (auto w = posix::write_all(fd.get(), data.value()); !w) return undo(w.error().text());
  // A copy keeps the permissions of its source.
  if (auto mode = mode_of(target)) ::fchmod(fd.get(), *mode);
  // The flush comes after the content and the mode are set, and the folder follows so that the new
  // name lasts too.
  if (sync_fd(fd.get()) != 0) return undo(cause(errno));
  if (auto flushed = sync_dir(dir); !flushed) return undo(flushed.error());
  return candidate;
}

void set_sync_for_testing(SyncFn fn) { g_sync.store(fn); }

}  // namespace tavro::agents::files
