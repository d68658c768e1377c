/*
 * Works out where the user's files live from environment variables, and makes folders that only
 * this user may enter. The variables are read afresh on every call, so a change takes effect at
 * once. ensure_private_dir looks before it creates and, where something is already there, leaves
 * the verdict to check_existing.
 */
#include "core/platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavro::folders {
namespace fs = std::filesystem;

fs::path temp_folder() {
  const char* t = std::getenv("TMPDIR");
  if (t && t[0] == '/') return fs::path(t);
  return fs::path("/tmp");
}

Home home() {
  // An empty HOME counts, and data_folder() is then the relative path ".tavro".
  if (const char* h = std::getenv("HOME")) return {fs::path(h), false};
  if (const char* u = std::getenv("USERPROFILE")) return {fs::path(u), false};
  return {temp_folder(), true};
}

fs::path data_folder() { return home().path / ".tavro"; }

std::optional<fs::path> app_data_folder() {
  constexpr const char* kIdentifier = "dev.tavro.app";
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return fs::path(xdg) / kIdentifier;
  const char* h = std::getenv("HOME");
  if (h && h[0] != '\0') return fs::path(h) / ".local" / "share" / kIdentifier;
  return std::nullopt;
}

Status<> check_private(const fs::path& dir, const struct stat& st) {
  if (st.st_uid != ::geteuid()) return fail(dir.string() + " belongs to another user");
  // 0755 passes; 0775 fails on the group's write bit.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return fail(dir.string() + " is writable by other users");
  return Ok{};
}

namespace {
// An existing entry at `dir`: fine when it is a folder (or, unless strict, a
// link to one) that we may use.
Status<> check_existing(const fs::path& dir, const struct stat& st, bool strict) {
  if (strict) {
    // Links go first: `st` describes the link itself, whose own mode bits say nothing about the
    // folder behind it.
    if (S_ISLNK(st.st_mode)) return fail(std::string("refusing symbolic link ") + dir.string());
    if (auto ours = check_private(dir, st); !ours) return ours;
  }
  if (S_ISDIR(st.st_mode)) return Ok{};
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    if (::stat(dir.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return Ok{};
  }
  return fail(std::string(std::strerror(EEXIST)) + ": " + dir.string());
}
}  // namespace

Status<> ensure_private_dir(const fs::path& dir, bool strict) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0) return check_existing(dir, st, strict);
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    fs::path parent = dir.parent_path();
    if (!parent.empty() && ::access(parent.c_str(), F_OK) != 0) {
      // `strict` covers only `dir` itself: a parent may be a link or belong to someone else. The
      // recursion ends at a parent that exists.
      auto made = ensure_private_dir(parent, false);
      if (!made) return made;
    }
  }
  if (::mkdir(dir.c_str(), 0700) == 0) return Ok{};
  // Kept now, since the lstat below may overwrite errno.
  int err = errno;
  // Someone else made it between our look and mkdir: check theirs as well.
  if (err == EEXIST && ::lstat(dir.c_str(), &st) == 0) return check_existing(dir, st, strict);
  return fail(std::string(std::strerror(err)));
}

}  // namespace tavro::folders
