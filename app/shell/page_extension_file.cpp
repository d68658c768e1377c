/*
 * Chooses the web view's storage folder and writes the embedded web-process extension below it.
 * webview_data_folder supplies the pair of paths that install_page_extension takes; before
 * writing, that calls check_private_path to examine each folder from the app's data folder down to
 * the extension's. A refusal or failed write is reported on standard error and yields no folder,
 * so the caller can go on without the extension.
 */
#include "app/shell/page_extension_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/agents/files.h"
#include "core/platform/folders.h"

namespace tavro::shell {

namespace fs = std::filesystem;

namespace {

const agents::files::Texts kTexts{
    "invalid page extension path: {}",
    "could not create {}: {}",
    "could not create a temporary file in {}: {}",
    true,
    "could not write {}: {}",
    "could not set permissions on {}: {}",
    "could not replace {}: {}",
    "",
};

// Checks the folder open at `fd`, then closes it.
Status<> check_open_folder(int fd, const fs::path& dir) {
  struct stat st {};
  // The message is built before the close, which could overwrite errno.
  Status<> ours =
      ::fstat(fd, &st) == 0 ? folders::check_private(dir, st) : fail(dir.string() + ": " + std::strerror(errno));
  ::close(fd);
  return ours;
}

}  // namespace

std::optional<WebviewFolder> webview_data_folder() {
  if (auto data = folders::app_data_folder()) {
    fs::path dir = *data / "webview";
    if (folders::ensure_private_dir(dir, false)) return WebviewFolder{*data, dir};
  }
  // The user id keeps users who share one temporary folder from colliding on the name.
  fs::path shared = folders::temp_folder() / ("dev.tavro.app-webview-" + std::to_string(::getuid()));
  if (folders::ensure_private_dir(shared, true)) return WebviewFolder{shared, shared};
  // mkdtemp creates a new folder open to its owner only, under a name not yet taken, so nothing
  // already there is reused.
  std::string fresh = (folders::temp_folder() / "dev.tavro.app-webview-XXXXXX").string();
  if (!::mkdtemp(fresh.data())) return std::nullopt;
  return WebviewFolder{fresh, fresh};
}

Status<> check_private_path(const fs::path& top, const fs::path& dir) {
  // Compares the paths as text, without touching the disk. Equal paths give ".", and a `dir`
  // outside `top` gives a result that is empty or starts with "..".
  const fs::path below = dir.lexically_relative(top);
  if (below.empty() || *below.begin() == "..") return fail(dir.string() + " is not inside " + top.string());
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(top.string() + ": " + std::strerror(errno));
  fs::path at = top;
  for (const auto& part : below) {
    if (part == ".") continue;
    // Opening relative to the descriptor held, not by full path, means a folder renamed or swapped
    // meanwhile cannot redirect the walk. It must come before the check of `fd`, which closes it.
    int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved because the check and its close may change errno before the failure is reported below.
    int err = errno;
    if (auto ours = check_open_folder(fd, at); !ours) {
      if (next >= 0) ::close(next);
      return ours;
    }
    at /= part;
    if (next < 0)
      return fail(at.string() + ": " +
                  (err == ELOOP || err == ENOTDIR ? "a symbolic link or not a folder" : std::strerror(err)));
    fd = next;
  }
  // The loop checks a folder only when stepping to the next one, so the last is left for here. For
  // "webview/extension" the loop covers `top` and webview, and this covers extension; for "." this
  // is the only check.
  return check_open_folder(fd, at);
}

std::optional<fs::path> install_page_extension(const WebviewFolder& folder, std::string_view module) {
  fs::path dir = folder.dir / "extension";
  // Code is loaded from here by name: whoever may write to a folder on the
  // way could put other code in its place.
  Status<> ours = folders::ensure_private_dir(dir, true);
  if (ours) ours = check_private_path(folder.app_data, dir);
  if (!ours) {
    std::fprintf(stderr, "tavro: page extension folder %s: %s; the page runs without it\n", dir.c_str(),
                 ours.error().c_str());
    return std::nullopt;
  }
  fs::path file = dir / "libtavro-page.so";
  // Equal bytes leave the file untouched, so an ordinary start writes nothing.
  if (auto held = agents::files::read_regular(file); held && *held == module) return dir;
  // Read permission is enough to load a shared library; it needs no execute bit.
  if (auto written = agents::files::write_atomically(file, module, 0600, kTexts); !written) {
    std::fprintf(stderr, "tavro: %s\n", written.error().c_str());
    return std::nullopt;
  }
  return dir;
}

}  // namespace tavro::shell
