#include "app/shell/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace tavro::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kApp = "tavro_app";
constexpr const char* kSidecar = "tavro-mcp";
// The sidecar goes in first: a running app keeps working with either sidecar.
constexpr const char* kPrograms[] = {kSidecar, kApp};
constexpr const char* kJournal = ".tavro-update-journal";
constexpr la_int64_t kMaxEntry = 1ll << 30;  // no program of ours comes near it

// Every file an install writes beside a program starts with this.
std::string work_prefix(std::string_view program) { return "." + std::string(program) + ".update-"; }
fs::path staged_path(const fs::path& dir, std::string_view p) { return dir / (work_prefix(p) + "new"); }
fs::path backup_path(const fs::path& dir, std::string_view p) { return dir / (work_prefix(p) + "old"); }

bool present(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

std::string why(int err) { return std::strerror(err); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, answering close's errno (0 when it went well).
  int close() {
    int rc = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Status<> write_all(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(why(errno));
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return Ok{};
}

// Makes the folder's entries (renames, new and removed names) durable.
void sync_dir(const InstallLock& lock) { ::fsync(lock.fd()); }

// A copy of the installed program `from`, for a file system without hard links.
Status<> copy_program(const fs::path& from, const fs::path& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(why(errno));
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return fail(why(errno));
  if (!S_ISREG(st.st_mode)) return fail(std::string("it is not a regular file"));
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return fail(why(errno));
  Status<> status = Ok{};
  std::vector<char> buf(1 << 16);
  while (status) {
    ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = fail(why(errno));
    if (n <= 0) break;
    status = write_all(out.get(), buf.data(), static_cast<size_t>(n));
  }
  if (status && ::fchmod(out.get(), st.st_mode & 07777) != 0) status = fail(why(errno));
  if (status && ::fsync(out.get()) != 0) status = fail(why(errno));
  if (int err = out.close(); status && err) status = fail(why(err));
  if (!status) ::unlink(to.c_str());
  return status;
}

// Keeps the installed `program` as its backup, by hard link or else by copy.
// Answers whether there was one to keep.
Result<bool> keep_old(const fs::path& dir, std::string_view program, InstallFiles& files) {
  const fs::path target = dir / program, backup = backup_path(dir, program);
  int err = files.link(target, backup);
  if (err == 0) return true;
  if (err == ENOENT) return false;
  if (auto copied = copy_program(target, backup); !copied)
    return fail("keep the old " + target.string() + ": " + why(err) + "; copying it failed: " + copied.error());
  return true;
}

// Removes what earlier installs left beside the programs. Only called when
// no journal asks for them.
void sweep(const InstallLock& lock) {
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (const auto& entry : fs::directory_iterator(lock.dir(), ec)) {
    std::string name = entry.path().filename().string();
    for (auto p : kPrograms)
      if (name.starts_with(work_prefix(p))) leftovers.push_back(entry.path());
  }
  for (const auto& p : leftovers) ::unlink(p.c_str());
  if (!leftovers.empty()) sync_dir(lock);
}

// Puts the old programs back over the new ones that went in, after a rename
// failed. Empty when it went well.
std::string roll_back(const fs::path& dir, InstallFiles& files) {
  std::string failures;
  for (auto p : kPrograms) {
    if (present(staged_path(dir, p))) continue;  // never went in
    const fs::path target = dir / p;
    int err = 0;
    if (present(backup_path(dir, p))) err = files.rename(backup_path(dir, p), target);
    // No old copy: the folder had no such program before.
    else if (::unlink(target.c_str()) != 0 && errno != ENOENT) err = errno;
    if (err) failures += "; the old " + target.string() + " could not be put back: " + why(err);
  }
  return failures;
}

struct Finished {
  Recovered recovered;
  std::string failure;  // why the install was rolled back
};

// With the journal written: renames the staged programs in, or puts the old
// ones back when one cannot go in; then drops the journal and the leftovers.
// Fails only when the old programs could not be put back either, and then
// keeps the journal, so that the next start tries again.
Result<Finished> finish(const InstallLock& lock, InstallFiles& files) {
  const fs::path& dir = lock.dir();
  Finished done;
  done.recovered.outcome = Recovery::completed;
  for (auto p : kPrograms) {
    if (!present(staged_path(dir, p))) continue;  // already in
    if (int err = files.rename(staged_path(dir, p), dir / p); err != 0) {
      done.failure = "replace " + (dir / p).string() + ": " + why(err);
      break;
    }
    if (std::string_view(p) == kApp) done.recovered.app_replaced = true;
  }
  if (!done.failure.empty()) {
    if (std::string failures = roll_back(dir, files); !failures.empty()) {
      sync_dir(lock);
      return fail(done.failure + failures);
    }
    done.recovered = {Recovery::rolled_back, false};
  }
  sync_dir(lock);
  if (::unlink((dir / kJournal).c_str()) != 0 && errno != ENOENT)
    return fail("remove " + (dir / kJournal).string() + ": " + why(errno));
  sync_dir(lock);
  sweep(lock);
  return done;
}

Status<> write_journal(const InstallLock& lock) {
  const fs::path path = lock.dir() / kJournal;
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return fail("create " + path.string() + ": " + why(errno));
  constexpr std::string_view kText = "tavro is replacing tavro-mcp and tavro_app\n";
  auto ok = write_all(fd.get(), kText.data(), kText.size());
  if (ok && ::fsync(fd.get()) != 0) ok = fail(why(errno));
  if (int err = fd.close(); ok && err) ok = fail(why(err));
  if (!ok) {
    ::unlink(path.c_str());
    return fail("write " + path.string() + ": " + ok.error());
  }
  sync_dir(lock);
  return Ok{};
}

// Writes the archive entry being read into a new file at `path`, executable.
Status<> write_entry(archive* ar, const fs::path& path, std::string_view name) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return fail("create " + path.string() + ": " + why(errno));
  la_int64_t written = 0;
  Status<> status = Ok{};
  const void* block;
  size_t size;
  la_int64_t offset;
  while (status) {
    int r = archive_read_data_block(ar, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      status = fail(std::string(archive_error_string(ar)));
      break;
    }
    if (offset != written) {  // a sparse hole: fill it with zeros
      if (offset < written || offset > kMaxEntry) {
        status = fail(std::string("malformed file data"));
        break;
      }
      std::vector<char> zeros(static_cast<size_t>(offset - written));
      status = write_all(fd.get(), zeros.data(), zeros.size());
      written = offset;
    }
    if (!status) break;
    written += static_cast<la_int64_t>(size);
    if (written > kMaxEntry) status = fail(std::string(name) + " is too large");
    else status = write_all(fd.get(), block, size);
  }
  if (status && ::fchmod(fd.get(), 0755) != 0) status = fail(why(errno));
  if (status && ::fsync(fd.get()) != 0) status = fail(why(errno));
  if (int err = fd.close(); status && err) status = fail(why(err));
  if (!status) return fail("write " + std::string(name) + ": " + status.error());
  return Ok{};
}

}  // namespace

int InstallFiles::link(const fs::path& from, const fs::path& to) {
  return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int InstallFiles::rename(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

InstallFiles& real_install_files() {
  static InstallFiles files;
  return files;
}

Result<InstallLock> InstallLock::take(const fs::path& dir, bool* busy) {
  if (dir.empty()) return fail(std::string("install update: the program's own folder is unknown"));
  if (!dir.is_absolute())
    return fail("install update: the install folder " + dir.string() + " is not an absolute path");
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("install update: open the install folder " + dir.string() + ": " + why(errno));
  // flock, not fcntl locks: two installs in one process exclude each other too.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstallLock(dir, fd);
  int err = errno;
  ::close(fd);
  if (err != EWOULDBLOCK) return fail("install update: lock the install folder " + dir.string() + ": " + why(err));
  if (busy) *busy = true;
  return fail("install update: another update is being installed in " + dir.string());
}

InstallLock::InstallLock(InstallLock&& other) noexcept : dir_(std::move(other.dir_)), fd_(other.fd_) {
  other.fd_ = -1;
}

InstallLock::~InstallLock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

Result<Recovered> recover_install(const InstallLock& lock, InstallFiles& files) {
  if (!present(lock.dir() / kJournal)) {
    sweep(lock);
    return Recovered{};
  }
  auto done = finish(lock, files);
  if (!done) return fail(done.error());
  return done->recovered;
}

Result<Recovered> recover_install_at_start(const fs::path& dir, InstallFiles& files) {
  if (dir.empty() || !present(dir / kJournal)) return Recovered{};
  bool busy = false;
  auto lock = InstallLock::take(dir, &busy);
  if (busy) return Recovered{};  // the process installing now finishes the journal itself
  if (!lock) return fail(lock.error());
  return recover_install(*lock, files);
}

Status<> install_release_archive(const InstallLock& lock, std::string_view bytes, InstallFiles& files) {
  const fs::path& dir = lock.dir();
  if (auto earlier = recover_install(lock, files); !earlier)
    return fail("install update: finish the earlier install: " + earlier.error());

  std::unique_ptr<archive, decltype(&archive_read_free)> ar(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(ar.get());
  archive_read_support_format_tar(ar.get());
  if (archive_read_open_memory(ar.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail("install update: " + std::string(archive_error_string(ar.get())));

  std::vector<std::string_view> staged;
  std::vector<std::string_view> kept;
  auto abort_with = [&](std::string reason) -> Status<> {
    for (auto p : staged) ::unlink(staged_path(dir, p).c_str());
    for (auto p : kept) ::unlink(backup_path(dir, p).c_str());
    return fail("install update: " + reason);
  };
  archive_entry* entry = nullptr;
  while (true) {
    int rc = archive_read_next_header(ar.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return abort_with(archive_error_string(ar.get()));
    std::string_view name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    while (name.starts_with("./")) name.remove_prefix(2);
    const char* program = nullptr;
    for (auto p : kPrograms)
      if (name == p) program = p;
    if (!program) continue;  // only the two programs are ever written
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry))
      return abort_with(std::string(name) + " in the archive is not a regular file");
    if (std::find(staged.begin(), staged.end(), program) != staged.end())
      return abort_with(std::string(name) + " appears twice in the archive");
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaxEntry)
      return abort_with(std::string(name) + " is too large");
    staged.push_back(program);
    if (auto ok = write_entry(ar.get(), staged_path(dir, program), name); !ok) return abort_with(ok.error());
  }
  for (auto p : kPrograms)
    if (std::find(staged.begin(), staged.end(), p) == staged.end())
      return abort_with("the archive does not contain " + std::string(p));

  // The old programs stay in place until the renames, and are kept until the
  // journal is gone, so that a cut-off install can be put right either way.
  for (auto p : kPrograms) {
    auto had = keep_old(dir, p, files);
    if (!had) return abort_with(had.error());
    if (*had) kept.push_back(p);
  }
  sync_dir(lock);
  if (auto ok = write_journal(lock); !ok) return abort_with(ok.error());
  auto done = finish(lock, files);
  if (!done) return fail("install update: " + done.error());
  if (!done->failure.empty()) return fail("install update: " + done->failure);
  return Ok{};
}

}  // namespace tavro::shell
