#pragma once
// Installing a verified release: `tavro_app` and `tavro-mcp` replace the
// installed programs by rename. A journal written before the renames lets the
// next start (or the next install) finish an install that was cut off between
// them, or a roll-back cut off in its turn, so the two programs never stay
// mismatched; one install runs at a time. The journal names the programs it
// replaces, so that programs installed by hand since are left alone.
#include <filesystem>
#include <string_view>

#include "core/platform/result.h"

namespace tavro::shell {

// The file-system calls that swap the programs, so that a test can make one
// fail: a file system without hard links, a rename refused, a kill between
// the renames. Each answers 0 or an errno value.
class InstallFiles {
 public:
  virtual ~InstallFiles() = default;
  virtual int link(const std::filesystem::path& from, const std::filesystem::path& to);
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to);
};
InstallFiles& real_install_files();

// The install folder, held exclusively (across processes too) while an install
// or its recovery runs. Movable, not copyable; released when destroyed.
class InstallLock {
 public:
  // Fails for a folder that is not an absolute path, one that cannot be
  // opened, and one another install holds (then sets `busy`).
  static Result<InstallLock> take(const std::filesystem::path& dir, bool* busy = nullptr);
  InstallLock(InstallLock&& other) noexcept;
  InstallLock& operator=(InstallLock&&) = delete;
  ~InstallLock();

  const std::filesystem::path& dir() const { return dir_; }
  int fd() const { return fd_; }

 private:
  InstallLock(std::filesystem::path dir, int fd) : dir_(std::move(dir)), fd_(fd) {}
  std::filesystem::path dir_;
  int fd_ = -1;
};

// Unpacks `tavro_app` and `tavro-mcp` from a .tar.gz held in memory and puts
// them in place of the installed ones. Nothing else in the archive is written;
// both must be there as regular files. First finishes what an earlier install
// left (see recover_install). On failure both programs stay as they were.
Status<> install_release_archive(const InstallLock& lock, std::string_view archive,
                                 InstallFiles& files = real_install_files());

// `dropped`: the journal was unreadable or its programs were replaced since,
// so it went with its files and the programs stay as they are.
enum class Recovery { nothing, completed, rolled_back, dropped };
struct Recovered {
  Recovery outcome = Recovery::nothing;
  bool app_replaced = false;  // tavro_app itself changed now: the running program is not the installed one
};

// Finishes an install cut off between its renames: puts in the new programs
// still waiting, or, when one cannot go in or a roll-back was under way, the
// old ones back; drops a journal whose programs are no longer those. Then
// removes whatever failed installs left in the folder.
Result<Recovered> recover_install(const InstallLock& lock, InstallFiles& files = real_install_files());

// The start-up check: recovers (or sweeps leftovers) when an install was cut
// off and no other process is installing now. Cheap when there is nothing to do.
Result<Recovered> recover_install_at_start(const std::filesystem::path& dir,
                                           InstallFiles& files = real_install_files());

}  // namespace tavro::shell
