#pragma once
// File primitives for the agent files: reads that never follow a link nor
// block on a FIFO, exclusive backups and atomic replacement by rename.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/result.h"

namespace tavro::agents::files {

namespace fs = std::filesystem;

// The path as text, invalid UTF-8 replaced.
std::string display(const fs::path& p);

enum class EntryKind { Missing, Link, Other };

// lstat: Missing when the entry or a folder on its path does not exist; the
// cause (strerror text) on any other failure.
Result<EntryKind> entry_kind(const fs::path& p);

struct ReadFailure {
  bool missing = false;  // the file or a folder on its path does not exist
  std::string cause;
};

// Reads a regular file whole. Opened with O_NOFOLLOW|O_NONBLOCK and checked
// with fstat, so a link, FIFO or device is refused ("not a regular file").
Result<std::string, ReadFailure> read_regular(const fs::path& p);

// The permission bits of the file (links followed), if they can be read.
std::optional<mode_t> mode_of(const fs::path& p);

// The texts of one family of files (capitalised for Claude Code, lower case
// for the Codex skill).
struct Texts {
  std::string_view invalid_path;    // {} path
  std::string_view create_dir;      // {} folder, {} cause
  std::string_view create_temp;     // {} folder, {} cause (or just the cause)
  bool create_temp_names_folder = true;
  std::string_view write;           // {} path, {} cause
  std::string_view set_mode;        // {} path, {} cause
  std::string_view replace;         // {} path, {} cause
  std::string_view backup;          // {} target, {} backup, {} cause
};

extern const Texts kClaudeTexts;
extern const Texts kCodexTexts;

// Writes `contents` through a fresh ".tmpXXXXXX" file in the target's folder
// (posix::write_atomically), made first with the folders it needs: write,
// fchmod to `mode` when given, fsync, rename over the target. On failure the
// temporary file is removed and the target keeps its contents.
Status<> write_atomically(const fs::path& target, std::string_view contents, std::optional<mode_t> mode,
                          const Texts& texts);

// Copies the target to the first free name `<stem>.<ext>.bak`, then
// `<stem>.<ext>.bak.1`, ... The backup is created O_EXCL|O_NOFOLLOW, so any
// existing entry, a dangling link too, counts as taken. `ext` empty means the
// target's own extension ("bak" alone when it has none). The copy and then
// its folder are flushed to disk before this returns, so a crash after the
// original is replaced or removed cannot lose both; a failed flush is a
// failed backup.
Result<fs::path> backup(const fs::path& target, std::string_view ext, const Texts& texts);

// Flushes an open file or folder to disk (fsync). Tests put their own in
// place to watch the order of flushes or to make one fail; nullptr restores
// fsync.
using SyncFn = int (*)(int fd);
void set_sync_for_testing(SyncFn fn);

}  // namespace tavro::agents::files
