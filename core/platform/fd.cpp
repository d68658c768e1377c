/*
 * Writes files so that a target is either replaced whole or left alone. write_atomically has
 * create_temp open a new file beside the target, fills it through write_all, then flushes, closes
 * and renames it. Fd owns the descriptor all the way, and each failing step reports its errno.
 */
#include "core/platform/fd.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavro::posix {
namespace {

constexpr std::string_view kRandomTail = "XXXXXX";

// Answers at most 16 letters, the size of `bytes`; each byte picks one by its remainder, e.g. 200
// % 62 = 14 gives 'O'.
std::string random_letters(size_t count) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[16];
  count = std::min(count, sizeof bytes);
  size_t got = 0;
  while (got < count) {
    ssize_t n = ::getrandom(bytes + got, count - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  std::string s;
  for (size_t i = 0; i < count; ++i) s += alphabet[bytes[i] % 62];
  return s;
}

// Creates the temporary file of `how` in `dir`, O_EXCL and never through a
// link; answers it open with its path.
Result<Fd, SysError> create_temp(const std::filesystem::path& dir, const AtomicWrite& how,
                                 std::filesystem::path& temp) {
  const std::string_view name = how.temp_name;
  const bool random = name.ends_with(kRandomTail);
  const std::string stem(random ? name.substr(0, name.size() - kRandomTail.size()) : name);
  // Six letters and digits give 62^6 names: a clash is already rare.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = dir / (random ? stem + random_letters(kRandomTail.size()) : stem);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, how.mode);
    if (fd >= 0) return Fd(fd);
    // Only a clash on a random name is worth another draw. Otherwise errno still holds open's
    // cause for the failure below.
    if (errno != EEXIST || !random) break;
  }
  return fail(SysError{errno});
}

}  // namespace

std::string SysError::text() const { return std::strerror(code); }

void Fd::reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

int Fd::close() noexcept {
  if (fd_ < 0) return 0;
  // The field is emptied before ::close, so even after a failed close the destructor cannot close
  // the number again.
  return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

Status<SysError> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(SysError{errno});
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok{};
}

Status<AtomicWriteError> write_atomically(const std::filesystem::path& target, std::string_view contents,
                                          const AtomicWrite& how) {
  using Step = AtomicWriteError::Step;
  std::filesystem::path dir = target.parent_path();
  // A bare "target" has no parent path; the temporary file must share its file system for rename
  // to work.
  if (dir.empty()) dir = ".";
  std::filesystem::path temp;
  auto created = create_temp(dir, how, temp);
  if (!created) return fail(AtomicWriteError{Step::create, created.error()});
  Fd fd = std::move(created).value();
  // `err` is taken by value before the clean-up calls here can change errno.
  auto discard = [&](Step step, int err) -> Status<AtomicWriteError> {
    fd.reset();
    ::unlink(temp.c_str());
    return fail(AtomicWriteError{step, SysError{err}});
  };
  if (auto written = write_all(fd.get(), contents); !written) return discard(Step::write, written.error().code);
  if (how.exact_mode && ::fchmod(fd.get(), how.mode) != 0) return discard(Step::set_mode, errno);
  // The flush comes before the rename, or a crash could leave the target's name on data that never
  // reached the disk.
  if ((how.sync ? how.sync(fd.get()) : ::fsync(fd.get())) != 0) return discard(Step::write, errno);
  if (int err = fd.close(); err != 0) return discard(Step::write, err);
  if (::rename(temp.c_str(), target.c_str()) != 0) return discard(Step::replace, errno);
  return Ok{};
}

}  // namespace tavro::posix
