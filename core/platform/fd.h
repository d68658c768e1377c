#pragma once
// File descriptors owned once, writes that write everything, and files
// replaced whole by rename.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "core/platform/result.h"

namespace tavro::posix {

// A system call that failed, by its errno.
struct SysError {
  int code = 0;
  // strerror's wording, e.g. "No space left on device": the cause callers
  // put after their own words.
  std::string text() const;
};

// An owned file descriptor, closed once: by close(), reset() or the
// destructor. Movable, not copyable; -1 is none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives up ownership: the caller closes what this answers.
  int release() { return std::exchange(fd_, -1); }
  // Closes the one held, if any, and takes `fd`.
  void reset(int fd = -1) noexcept;
  // Closes now and answers close's errno: 0 when it went well or none was
  // held. A failed close can mean lost data, which a writer must report.
  int close() noexcept;

 private:
  int fd_ = -1;
};

// Writes all of `data` to `fd`, going on after short writes and EINTR.
Status<SysError> write_all(int fd, std::string_view data);

// How write_atomically makes its temporary file.
struct AtomicWrite {
  // Its name in the target's folder. A trailing "XXXXXX" becomes six random
  // letters and digits, drawn again while the name is taken; any other name
  // is used as it stands and must not exist.
  std::string_view temp_name = ".tmpXXXXXX";
  mode_t mode = 0666;       // the permission bits, less the umask...
  bool exact_mode = false;  // ... or exactly these (fchmod), the umask ignored
  // Flushes the written file; fsync when null. A test puts its own here to
  // watch the flushes or make one fail.
  int (*sync)(int fd) = nullptr;
};

struct AtomicWriteError {
  // create: the temporary file could not be made; write: writing, flushing
  // or closing it failed; set_mode: fchmod failed; replace: the rename did.
  enum class Step { create, write, set_mode, replace };
  Step step = Step::create;
  SysError cause;
};

// Replaces `target` with `contents` whole: a temporary file in the target's
// folder is written, flushed to disk and renamed over it, so a reader sees
// the old file or the new one, never part of either. On any failure the
// temporary file is removed and the target is as it was. The folder must
// exist; it is not flushed.
Status<AtomicWriteError> write_atomically(const std::filesystem::path& target, std::string_view contents,
                                          const AtomicWrite& how = {});

}  // namespace tavro::posix
