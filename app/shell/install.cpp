#include "app/shell/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/agents/files.h"
#include "core/platform/fd.h"

namespace tavro::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kApp = "tavro_app";
constexpr const char* kSidecar = "tavro-mcp";
// The sidecar goes in first: a running app keeps working with either sidecar.
constexpr const char* kPrograms[] = {kSidecar, kApp};
constexpr const char* kJournal = ".tavro-update-journal";
// The journal is rewritten through this name, so it is always whole.
constexpr const char* kJournalDraft = ".tavro-update-journal.new";
constexpr size_t kMaxJournal = 1 << 16;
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

using posix::Fd;

// The cause of a failed write, as the messages give it.
Status<> write_all(int fd, std::string_view data) {
  if (auto written = posix::write_all(fd, data); !written) return fail(written.error().text());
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
    status = write_all(out.get(), {buf.data(), static_cast<size_t>(n)});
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

// What earlier installs left in the folder: work files beside the programs
// and a journal draft.
std::vector<fs::path> leftovers(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    bool ours = name == kJournalDraft;
    for (auto p : kPrograms) ours = ours || name.starts_with(work_prefix(p));
    if (ours) found.push_back(entry.path());
  }
  return found;
}

// Removes those leftovers. Only called when no journal asks for them.
void sweep(const InstallLock& lock) {
  auto found = leftovers(lock.dir());
  for (const auto& p : found) ::unlink(p.c_str());
  if (!found.empty()) sync_dir(lock);
}

// Who a file is: a program that anyone else replaced or rewrote since no
// longer has the identity the journal recorded for it.
struct Identity {
  std::uint64_t inode = 0, size = 0;
  std::int64_t mtime_sec = 0, mtime_nsec = 0;
  bool operator==(const Identity&) const = default;
};
using MaybeIdentity = std::optional<Identity>;  // none: no such file

MaybeIdentity identity_of(const fs::path& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  return Identity{static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size),
                  static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// The journal: what the install replaces, with what, and how far it got. A
// roll-back is recorded before its first rename, so that a cut-off one is
// resumed, never undone by finishing the install.
enum class Step { install, roll_back };
struct ProgramRecord {
  MaybeIdentity replaced;  // the installed program (none: the folder had none)
  MaybeIdentity kept;      // its backup
  Identity fresh;          // the staged new program
};
struct Journal {
  Step step = Step::install;
  std::array<ProgramRecord, std::size(kPrograms)> programs;  // in the order of kPrograms
};

using Json = nlohmann::ordered_json;

Json identity_json(const MaybeIdentity& id) {
  if (!id) return nullptr;
  return Json{{"inode", id->inode}, {"size", id->size}, {"mtimeSec", id->mtime_sec}, {"mtimeNsec", id->mtime_nsec}};
}

// False when `j` is neither null nor a whole identity.
bool identity_from(const Json& j, MaybeIdentity& out) {
  if (j.is_null()) return out = std::nullopt, true;
  if (!j.is_object()) return false;
  Identity id;
  auto field = [&](const char* key, auto& value) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    value = it->get<std::remove_reference_t<decltype(value)>>();
    return true;
  };
  if (!field("inode", id.inode) || !field("size", id.size) || !field("mtimeSec", id.mtime_sec) ||
      !field("mtimeNsec", id.mtime_nsec))
    return false;
  out = id;
  return true;
}

std::string journal_text(const Journal& journal) {
  Json programs = Json::object();
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    const auto& rec = journal.programs[i];
    programs[kPrograms[i]] = {{"replaced", identity_json(rec.replaced)},
                              {"kept", identity_json(rec.kept)},
                              {"new", identity_json(rec.fresh)}};
  }
  Json j = {{"step", journal.step == Step::install ? "install" : "roll-back"}, {"programs", programs}};
  return j.dump() + "\n";
}

// None when the journal cannot be read as one of ours.
std::optional<Journal> read_journal(const fs::path& dir) {
  auto text = agents::files::read_regular(dir / kJournal);
  if (!text || text->size() > kMaxJournal) return std::nullopt;
  Json j = Json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  Journal journal;
  auto step = j.find("step");
  if (step == j.end() || (*step != "install" && *step != "roll-back")) return std::nullopt;
  journal.step = *step == "install" ? Step::install : Step::roll_back;
  auto programs = j.find("programs");
  if (programs == j.end() || !programs->is_object()) return std::nullopt;
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    auto entry = programs->find(kPrograms[i]);
    if (entry == programs->end() || !entry->is_object()) return std::nullopt;
    auto& rec = journal.programs[i];
    MaybeIdentity fresh;
    for (auto [key, out] :
         {std::pair{"replaced", &rec.replaced}, std::pair{"kept", &rec.kept}, std::pair{"new", &fresh}}) {
      auto it = entry->find(key);
      if (it == entry->end() || !identity_from(*it, *out)) return std::nullopt;
    }
    if (!fresh) return std::nullopt;
    rec.fresh = *fresh;
  }
  return journal;
}

// Writes the journal whole (a draft renamed over it) and makes it durable.
Status<> write_journal(const InstallLock& lock, const Journal& journal) {
  const fs::path draft = lock.dir() / kJournalDraft, path = lock.dir() / kJournal;
  ::unlink(draft.c_str());  // a draft a kill left
  auto written = posix::write_atomically(path, journal_text(journal), {.temp_name = kJournalDraft, .mode = 0600});
  if (!written) {
    const std::string cause = written.error().cause.text();
    if (written.error().step == posix::AtomicWriteError::Step::create)
      return fail("create " + draft.string() + ": " + cause);
    return fail("write " + path.string() + ": " + cause);
  }
  sync_dir(lock);
  return Ok{};
}

// Whether the folder is as this journal's install left it: each program is
// the one it replaced or the new one, and a program still to go in waits
// as it was staged. Otherwise someone installed by hand since.
bool programs_are_those(const fs::path& dir, const Journal& journal) {
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    const auto& rec = journal.programs[i];
    const auto p = kPrograms[i];
    MaybeIdentity now = identity_of(dir / p), staged = identity_of(staged_path(dir, p));
    if (journal.step == Step::install) {
      if (staged ? staged != rec.fresh || now != rec.replaced : now != rec.fresh) return false;
    } else if (now != rec.fresh && now != rec.replaced && now != rec.kept) {
      return false;
    }
  }
  return true;
}

// Puts the old programs back over the new ones that went in, the last one
// in first. Empty when it went well.
std::string roll_back(const fs::path& dir, const Journal& journal, InstallFiles& files) {
  std::string failures;
  for (size_t i = std::size(kPrograms); i-- > 0;) {
    const auto& rec = journal.programs[i];
    const fs::path target = dir / kPrograms[i], backup = backup_path(dir, kPrograms[i]);
    if (identity_of(target) != rec.fresh) continue;  // never went in, or already back
    std::string cause;
    if (!rec.kept) {
      // The folder had no such program before.
      if (::unlink(target.c_str()) != 0 && errno != ENOENT) cause = why(errno);
    } else if (identity_of(backup) != rec.kept) {
      cause = "its kept copy " + backup.string() + " is gone or was changed";
    } else if (int err = files.rename(backup, target); err != 0) {
      cause = why(err);
    }
    if (!cause.empty()) failures += "; the old " + target.string() + " could not be put back: " + cause;
  }
  return failures;
}

// Ends an install: the journal goes, then what the install left.
Status<> close_journal(const InstallLock& lock) {
  sync_dir(lock);
  if (::unlink((lock.dir() / kJournal).c_str()) != 0 && errno != ENOENT)
    return fail("remove " + (lock.dir() / kJournal).string() + ": " + why(errno));
  sync_dir(lock);
  sweep(lock);
  return Ok{};
}

struct Finished {
  Recovery outcome = Recovery::completed;
  std::string failure;  // why the install was rolled back
};

// Records the roll-back, then makes it. Fails, keeping the journal so that
// the next start tries again, when it cannot be recorded or made.
Status<> record_and_roll_back(const InstallLock& lock, Journal journal, InstallFiles& files) {
  if (journal.step != Step::roll_back) {
    journal.step = Step::roll_back;
    if (auto recorded = write_journal(lock, journal); !recorded)
      return fail("the roll-back could not be recorded: " + recorded.error());
  }
  std::string failures = roll_back(lock.dir(), journal, files);
  sync_dir(lock);
  if (!failures.empty()) return fail(failures.substr(2));
  return Ok{};
}

// With the journal written: renames the staged programs in, or puts the old
// ones back when one cannot go in (or the journal says a roll-back was under
// way); then drops the journal and the leftovers. Fails only when the old
// programs could not be put back either, and then keeps the journal.
Result<Finished> finish(const InstallLock& lock, const Journal& journal, InstallFiles& files) {
  const fs::path& dir = lock.dir();
  Finished done;
  if (journal.step == Step::install) {
    for (auto p : kPrograms) {
      if (!present(staged_path(dir, p))) continue;  // already in
      if (int err = files.rename(staged_path(dir, p), dir / p); err != 0) {
        done.failure = "replace " + (dir / p).string() + ": " + why(err);
        break;
      }
    }
  }
  if (journal.step == Step::roll_back || !done.failure.empty()) {
    if (auto back = record_and_roll_back(lock, journal, files); !back)
      return fail(done.failure.empty() ? back.error() : done.failure + "; " + back.error());
    done.outcome = Recovery::rolled_back;
  }
  if (auto closed = close_journal(lock); !closed) return fail(closed.error());
  return done;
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
      status = write_all(fd.get(), {zeros.data(), zeros.size()});
      written = offset;
    }
    if (!status) break;
    written += static_cast<la_int64_t>(size);
    if (written > kMaxEntry) status = fail(std::string(name) + " is too large");
    else status = write_all(fd.get(), {static_cast<const char*>(block), size});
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
  const fs::path& dir = lock.dir();
  if (!present(dir / kJournal)) {
    sweep(lock);
    return Recovered{};
  }
  const MaybeIdentity app_before = identity_of(dir / kApp);
  Recovered recovered;
  auto journal = read_journal(dir);
  if (journal && programs_are_those(dir, *journal)) {
    auto done = finish(lock, *journal, files);
    if (!done) return fail(done.error());
    recovered.outcome = done->outcome;
  } else {
    // Unreadable, or the programs were installed by hand since: finishing
    // would put an older release over them.
    if (auto closed = close_journal(lock); !closed) return fail(closed.error());
    recovered.outcome = Recovery::dropped;
  }
  recovered.app_replaced = identity_of(dir / kApp) != app_before;
  return recovered;
}

Result<Recovered> recover_install_at_start(const fs::path& dir, InstallFiles& files) {
  if (dir.empty() || (!present(dir / kJournal) && leftovers(dir).empty())) return Recovered{};
  bool busy = false;
  auto lock = InstallLock::take(dir, &busy);
  if (busy) return Recovered{};  // the process installing now owns those files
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
  Journal journal;
  for (size_t i = 0; i < std::size(kPrograms); ++i) {
    auto& rec = journal.programs[i];
    rec.replaced = identity_of(dir / kPrograms[i]);
    rec.kept = identity_of(backup_path(dir, kPrograms[i]));
    auto fresh = identity_of(staged_path(dir, kPrograms[i]));
    if (!fresh) return abort_with("the unpacked " + std::string(kPrograms[i]) + " is gone");
    rec.fresh = *fresh;
  }
  sync_dir(lock);
  if (auto ok = write_journal(lock, journal); !ok) return abort_with(ok.error());
  auto done = finish(lock, journal, files);
  if (!done) return fail("install update: " + done.error());
  if (!done->failure.empty()) return fail("install update: " + done->failure);
  return Ok{};
}

}  // namespace tavro::shell
