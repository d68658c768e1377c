#include "core/work_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace tavro::core {
namespace {

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// libgit2's text of a failure whose system cause was empty ends in ": ".
std::string_view without_empty_cause(std::string_view message) {
  if (message.ends_with(": ")) message.remove_suffix(2);
  return message;
}

}  // namespace

timespec try_began() {
  timespec now{};
  // The clock the kernel stamps files with, so a change made after this is
  // never stamped before it.
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

WorkFileFate work_file_fate(std::string_view root, std::string_view rel, const timespec& began) {
  std::string full(root);
  if (!full.empty() && full.back() != '/') full += '/';
  full += rel;
  struct stat st;
  if (lstat(full.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? WorkFileFate::Removed : WorkFileFate::Unchanged;
  return before(st.st_ctim, began) ? WorkFileFate::Unchanged : WorkFileFate::Changed;
}

CoreError work_file_error(const CoreError& error, WorkFileFate fate) {
  std::string text = "could not read '" + error.file + "': ";
  switch (fate) {
    case WorkFileFate::Removed: text += "it was removed while the diff was being made"; break;
    case WorkFileFate::Changed: text += "it changed while the diff was being made"; break;
    case WorkFileFate::Unchanged: text += without_empty_cause(error.text); break;
  }
  CoreError named = CoreError::git(text);
  named.file = error.file;
  return named;
}

}  // namespace tavro::core
