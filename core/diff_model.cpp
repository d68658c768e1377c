#include "core/diff_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/language.h"
#include "core/platform/utf8.h"

namespace tavro::core {
namespace {

FileStatus file_status(git_delta_t status) {
  switch (status) {
    case GIT_DELTA_ADDED:
    case GIT_DELTA_UNTRACKED:
      return FileStatus::Added;
    case GIT_DELTA_DELETED:
      return FileStatus::Deleted;
    case GIT_DELTA_RENAMED:
      return FileStatus::Renamed;
    case GIT_DELTA_TYPECHANGE:
      return FileStatus::Typechange;
    default:
      return FileStatus::Modified;
  }
}

std::string_view trim_line_end(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<uint32_t> line_number(int n) {
  if (n < 0) return std::nullopt;
  return static_cast<uint32_t>(n);
}

// A line's text as the model keeps it: without its line ending, as UTF-8.
void set_content(DiffLine& line, std::string_view text, FileDiff&) { line.content = utf8::lossy(text); }

void set_content(LineView& line, std::string_view text, FileView& file) {
  if (utf8::valid(text)) {
    line.content = text;
  } else {
    line.content = file.converted.emplace_back(utf8::lossy(text));
  }
}

template <class File, class HunkT>
CoreResult<Ok> build_hunk(git_patch* patch, size_t h, File& file, HunkT& hunk) {
  const git_diff_hunk* gh = nullptr;
  size_t line_count = 0;
  if (int rc = git_patch_get_hunk(&gh, &line_count, patch, h)) return fail(last_git_error(rc));
  std::string_view header(gh->header, strnlen(gh->header, gh->header_len));
  while (!header.empty() && header.back() == '\n') header.remove_suffix(1);
  hunk.header = utf8::lossy(header);
  hunk.old_start = static_cast<uint32_t>(gh->old_start);
  hunk.old_lines = static_cast<uint32_t>(gh->old_lines);
  hunk.new_start = static_cast<uint32_t>(gh->new_start);
  hunk.new_lines = static_cast<uint32_t>(gh->new_lines);
  hunk.lines.reserve(line_count);
  for (size_t l = 0; l < line_count; ++l) {
    const git_diff_line* gl = nullptr;
    if (int rc = git_patch_get_line_in_hunk(&gl, patch, h, l)) return fail(last_git_error(rc));
    LineKind kind;
    switch (gl->origin) {
      case GIT_DIFF_LINE_ADDITION:
        kind = LineKind::Add;
        break;
      case GIT_DIFF_LINE_DELETION:
        kind = LineKind::Del;
        break;
      case GIT_DIFF_LINE_CONTEXT_EOFNL:
      case GIT_DIFF_LINE_ADD_EOFNL:
      case GIT_DIFF_LINE_DEL_EOFNL:
      case GIT_DIFF_LINE_FILE_HDR:
      case GIT_DIFF_LINE_HUNK_HDR:
      case GIT_DIFF_LINE_BINARY:
        continue;
      default:
        kind = LineKind::Context;
    }
    auto& line = hunk.lines.emplace_back();
    line.kind = kind;
    line.old_no = line_number(gl->old_lineno);
    line.new_no = line_number(gl->new_lineno);
    set_content(line, trim_line_end(std::string_view(gl->content, gl->content_len)), file);
    if (kind == LineKind::Add) ++file.adds;
    if (kind == LineKind::Del) ++file.dels;
  }
  return Ok{};
}

// A work-tree file that could not be read, named by its path in the
// repository; a working-tree diff tells what became of it (tried_twice).
CoreError work_read_error(const char* rel, std::string_view cause) {
  CoreError error = CoreError::git(cause);
  error.file = rel;
  return error;
}

// The work-tree file `rel` as git stores it: read into memory of our own
// (a mapping of it would be read again after an agent changed it), then
// put through the filters libgit2 applies before storing a file. What is
// read is what is shown, whatever size the scan saw.
// The full path of `rel` in the work tree, which a bare repository has not.
CoreResult<std::string> work_tree_path(git_repository* repo, const char* rel) {
  const char* workdir = git_repository_workdir(repo);
  if (!workdir) return fail(CoreError::git(std::string("the contents of '") + rel + "' are not in the repository"));
  return std::string(workdir) + rel;
}

CoreResult<std::string> work_tree_blob_text(git_repository* repo, const char* rel) {
  auto path = work_tree_path(repo, rel);
  if (!path) return path;
  const std::string& file = *path;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(work_read_error(rel, std::strerror(errno)));
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close_at_end{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(work_read_error(rel, std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return fail(work_read_error(rel, "not a regular file"));
  // Room for one byte more than the file had, so that a file that did not
  // grow is read without a second allocation.
  std::string bytes(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(work_read_error(rel, std::strerror(errno)));
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  git_filter_list* raw_filters = nullptr;
  // As libgit2 reads a work-tree file for a diff: a conversion that would
  // not come back the same is shown, not refused.
  if (int rc = git_filter_list_load(&raw_filters, repo, nullptr, rel, GIT_FILTER_TO_ODB, GIT_FILTER_ALLOW_UNSAFE))
    return fail(last_git_error(rc));
  if (!raw_filters) return bytes;
  std::unique_ptr<git_filter_list, decltype(&git_filter_list_free)> filters(raw_filters, git_filter_list_free);
  git_buf out = GIT_BUF_INIT;
  if (int rc = git_filter_list_apply_to_buffer(&out, filters.get(), bytes.data(), bytes.size())) {
    git_buf_dispose(&out);
    return fail(last_git_error(rc));
  }
  std::string filtered(out.ptr ? out.ptr : "", out.size);
  git_buf_dispose(&out);
  return filtered;
}

// One side's text as git shows it in a type change: a link's target, a
// file's contents (from the object database, else from the work tree), a
// submodule's commit.
CoreResult<std::string> side_text(git_repository* repo, const git_diff_file& side) {
  if (side.mode == 0 || !side.path) return std::string();
  char hex[GIT_OID_HEXSZ + 1];
  if (side.mode == GIT_FILEMODE_COMMIT)
    return "Subproject commit " + std::string(git_oid_tostr(hex, sizeof hex, &side.id)) + "\n";
  if ((side.flags & GIT_DIFF_FLAG_VALID_ID) && !git_oid_is_zero(&side.id)) {
    git_blob* raw = nullptr;
    if (git_blob_lookup(&raw, repo, &side.id) == 0) {
      std::string text(static_cast<const char*>(git_blob_rawcontent(raw)), static_cast<size_t>(git_blob_rawsize(raw)));
      git_blob_free(raw);
      return text;
    }
    git_error_clear();
  }
  if (side.mode == GIT_FILEMODE_LINK) {
    auto file = work_tree_path(repo, side.path);
    if (!file) return file;
    std::string target(4096, '\0');
    for (;;) {
      const ssize_t n = ::readlink(file->c_str(), target.data(), target.size());
      if (n < 0) return fail(CoreError::git("could not read the link '" + *file + "': " + std::strerror(errno)));
      if (static_cast<size_t>(n) < target.size()) {
        target.resize(static_cast<size_t>(n));
        return target;
      }
      target.resize(target.size() * 2);
    }
  }
  return work_tree_blob_text(repo, side.path);
}

// Whether the new side of `delta`, in a diff against the work tree, is a
// regular file there whose contents the patch shows.
bool shows_work_file(const git_diff_delta& delta) {
  switch (delta.status) {
    case GIT_DELTA_ADDED:
    case GIT_DELTA_UNTRACKED:
    case GIT_DELTA_MODIFIED:
    case GIT_DELTA_RENAMED:
    case GIT_DELTA_COPIED:
      break;
    default:
      return false;  // no new side, or (a type change) one libgit2 gives no lines
  }
  auto regular = [](uint16_t mode) { return mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE; };
  return delta.new_file.path && regular(delta.new_file.mode) && (delta.old_file.mode == 0 || regular(delta.old_file.mode));
}

// The flags a file's diff driver gives the patch: a patch of two buffers
// has no repository to look the driver up in, so the `diff` attribute
// (`binary`, `-diff`, `diff`, or a driver with `diff.<name>.binary`) would
// be lost on a file that has no old side.
uint32_t driver_flags(git_repository* repo, const char* path) {
  const char* value = nullptr;
  if (git_attr_get(&value, repo, GIT_ATTR_CHECK_FILE_THEN_INDEX, path, "diff") != 0) {
    git_error_clear();
    return 0;
  }
  switch (git_attr_value(value)) {
    case GIT_ATTR_VALUE_FALSE:
      return GIT_DIFF_FORCE_BINARY;
    case GIT_ATTR_VALUE_TRUE:
      return GIT_DIFF_FORCE_TEXT;
    case GIT_ATTR_VALUE_STRING: {
      git_config* raw = nullptr;
      if (git_repository_config_snapshot(&raw, repo) != 0) break;
      Config config(raw);
      int binary = 0;
      if (git_config_get_bool(&binary, config.get(), ("diff." + std::string(value) + ".binary").c_str()) != 0) break;
      return binary ? GIT_DIFF_FORCE_BINARY : GIT_DIFF_FORCE_TEXT;
    }
    default:
      break;
  }
  git_error_clear();
  return 0;
}

// The patch of a delta whose new side is a work-tree file (shows_work_file):
// the file read into `text`, which the patch's lines point into, against
// the old side's blob, whose repository gives both sides their diff driver.
CoreResult<Patch> work_file_patch(git_repository* repo, const git_diff_delta& delta, std::string& text) {
  auto read = work_tree_blob_text(repo, delta.new_file.path);
  if (!read) return fail(read.error());
  text = std::move(*read);
  git_diff_options opts = diff_options();
  git_patch* raw = nullptr;
  if (delta.old_file.mode != 0 && !git_oid_is_zero(&delta.old_file.id)) {
    git_blob* raw_blob = nullptr;
    if (int rc = git_blob_lookup(&raw_blob, repo, &delta.old_file.id)) return fail(last_git_error(rc));
    Blob old_blob(raw_blob);
    if (int rc = git_patch_from_blob_and_buffer(&raw, old_blob.get(), delta.old_file.path, text.data(), text.size(),
                                                delta.new_file.path, &opts))
      return fail(last_git_error(rc));
  } else {
    opts.flags |= driver_flags(repo, delta.new_file.path);
    if (int rc = git_patch_from_buffers(&raw, nullptr, 0, nullptr, text.data(), text.size(), delta.new_file.path, &opts))
      return fail(last_git_error(rc));
  }
  return Patch(raw);
}

// Appends the hunks of `patch` to `file`, each given its emphasis.
CoreResult<Ok> build_hunks(git_patch* patch, auto& file) {
  const size_t hunks = git_patch_num_hunks(patch);
  const size_t first = file.hunks.size();
  file.hunks.resize(first + hunks);
  uint64_t emphasis_work_left = kFileWorkBudget;
  for (size_t h = 0; h < hunks; ++h) {
    if (auto st = build_hunk(patch, h, file, file.hunks[first + h]); !st) return st;
    emphasize_hunk(file.hunks[first + h].lines, emphasis_work_left);
  }
  return Ok{};
}

// A type change's lines, kept in `sides`: the old side deleted in one hunk,
// the new side added in the next, as git shows the change as two patches.
// Binary when either side is.
template <class File>
CoreResult<Ok> build_type_change(git_repository* repo, const git_diff_delta& delta, File& file,
                                 std::unique_ptr<TypeChange>& sides) {
  sides = std::make_unique<TypeChange>();
  auto old_text = side_text(repo, delta.old_file);
  if (!old_text) return fail(old_text.error());
  auto new_text = side_text(repo, delta.new_file);
  if (!new_text) return fail(new_text.error());
  sides->old_text = std::move(*old_text);
  sides->new_text = std::move(*new_text);
  git_patch* raw = nullptr;
  if (int rc = git_patch_from_buffers(&raw, sides->old_text.data(), sides->old_text.size(), delta.old_file.path,
                                      nullptr, 0, nullptr, nullptr))
    return fail(last_git_error(rc));
  sides->removed.reset(raw);
  if (int rc = git_patch_from_buffers(&raw, nullptr, 0, nullptr, sides->new_text.data(), sides->new_text.size(),
                                      delta.new_file.path, nullptr))
    return fail(last_git_error(rc));
  sides->added.reset(raw);
  for (git_patch* side : {sides->removed.get(), sides->added.get()})
    if (git_patch_get_delta(side)->flags & GIT_DIFF_FLAG_BINARY) {
      file.binary = true;
      return Ok{};
    }
  for (git_patch* side : {sides->removed.get(), sides->added.get()})
    if (auto st = build_hunks(side, file); !st) return st;
  return Ok{};
}

// Fills `file` from delta `index`, its patch kept in `patch` (the new side's
// text, when it is read from the work tree of `work_tree`, in `work_text`,
// and a type change's sides in `type_change`).
template <class File>
CoreResult<Ok> build_file(git_diff* diff, size_t index, git_repository* work_tree, File& file, Patch& patch,
                          std::string& work_text, std::unique_ptr<TypeChange>& type_change) {
  const git_diff_delta* delta = git_diff_get_delta(diff, index);
  if (!delta) {
    std::fputs("delta index in range\n", stderr);
    std::abort();
  }
  file.status = file_status(delta->status);
  const char* path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
  if (path) file.path = utf8::lossy(path);
  if (delta->status == GIT_DELTA_RENAMED && delta->old_file.path) file.old_path = utf8::lossy(delta->old_file.path);
  // From the raw bytes: a name that is not UTF-8 has no language, though its
  // converted form would look like an ordinary name.
  if (auto lang = detect_language(path ? path : "")) file.lang = std::string(*lang);

  if (work_tree && shows_work_file(*delta)) {
    auto made = work_file_patch(work_tree, *delta, work_text);
    if (!made) return fail(made.error());
    patch = std::move(*made);
  } else {
    git_patch* raw = nullptr;
    if (int rc = git_patch_from_diff(&raw, diff, index)) {
      CoreError error = last_git_error(rc);
      // A link or a submodule of the work tree that libgit2 read.
      if (work_tree && delta->new_file.mode != 0 && delta->new_file.path) error.file = delta->new_file.path;
      return fail(std::move(error));
    }
    patch = Patch(raw);
  }
  if (!patch) {
    file.binary = delta->status != GIT_DELTA_RENAMED && (delta->flags & GIT_DIFF_FLAG_BINARY);
    return Ok{};
  }
  file.binary = (git_patch_get_delta(patch.get())->flags & GIT_DIFF_FLAG_BINARY) != 0;
  if (delta->status == GIT_DELTA_TYPECHANGE && !file.binary && git_patch_num_hunks(patch.get()) == 0)
    return build_type_change(git_patch_owner(patch.get()), *delta, file, type_change);
  return build_hunks(patch.get(), file);
}

}  // namespace

git_diff_options diff_options() {
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.context_lines = 3;
  opts.flags |= GIT_DIFF_INCLUDE_TYPECHANGE;
  return opts;
}

CoreResult<FileDiff> build_file_diff(git_diff* diff, size_t index, git_repository* work_tree) {
  FileDiff file;
  std::string work_text;
  Patch patch;
  std::unique_ptr<TypeChange> type_change;
  if (auto st = build_file(diff, index, work_tree, file, patch, work_text, type_change); !st) return fail(st.error());
  return file;
}

CoreResult<Ok> build_file_view(git_diff* diff, size_t index, git_repository* work_tree, FileView& file) {
  return build_file(diff, index, work_tree, file, file.patch, file.work_text, file.type_change);
}

const char* to_string(FileStatus status) {
  switch (status) {
    case FileStatus::Added:
      return "added";
    case FileStatus::Modified:
      return "modified";
    case FileStatus::Deleted:
      return "deleted";
    case FileStatus::Renamed:
      return "renamed";
    case FileStatus::Typechange:
      return "typechange";
  }
  return "modified";
}

const char* to_string(LineKind kind) {
  switch (kind) {
    case LineKind::Context:
      return "context";
    case LineKind::Add:
      return "add";
    case LineKind::Del:
      return "del";
  }
  return "context";
}

}  // namespace tavro::core
