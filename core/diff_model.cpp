#include "core/diff_model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/language.h"
#include "core/platform/utf8.h"
#include "core/work_files.h"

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

// Fills `file` from delta `index`, its patch kept in `patch`.
template <class File>
CoreResult<Ok> build_file(git_diff* diff, size_t index, File& file, Patch& patch) {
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

  git_patch* raw = nullptr;
  const int rc = [&] {
    ReadIntoMemory into_memory(delta->new_file.size > 0);
    return git_patch_from_diff(&raw, diff, index);
  }();
  if (rc) {
    CoreError error = last_git_error(rc);
    // Where a working tree is diffed, the file it reads is the new side.
    if (delta->new_file.mode != 0 && delta->new_file.path) error.file = delta->new_file.path;
    return fail(std::move(error));
  }
  patch = Patch(raw);
  if (!patch) {
    file.binary = delta->status != GIT_DELTA_RENAMED && (delta->flags & GIT_DIFF_FLAG_BINARY);
    return Ok{};
  }
  file.binary = (git_patch_get_delta(patch.get())->flags & GIT_DIFF_FLAG_BINARY) != 0;
  const size_t hunks = git_patch_num_hunks(patch.get());
  file.hunks.resize(hunks);
  uint64_t emphasis_work_left = kFileWorkBudget;
  for (size_t h = 0; h < hunks; ++h) {
    if (auto st = build_hunk(patch.get(), h, file, file.hunks[h]); !st) return st;
    emphasize_hunk(file.hunks[h].lines, emphasis_work_left);
  }
  return Ok{};
}

}  // namespace

CoreResult<FileDiff> build_file_diff(git_diff* diff, size_t index) {
  FileDiff file;
  Patch patch;
  if (auto st = build_file(diff, index, file, patch); !st) return fail(st.error());
  return file;
}

CoreResult<Ok> build_file_view(git_diff* diff, size_t index, FileView& file) {
  return build_file(diff, index, file, file.patch);
}

CoreResult<DiffModel> build_diff_model(git_diff* diff) {
  DiffModel model;
  const size_t count = git_diff_num_deltas(diff);
  model.files.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    auto file = build_file_diff(diff, i);
    if (!file) return fail(file.error());
    model.total_adds += file->adds;
    model.total_dels += file->dels;
    model.files.push_back(std::move(*file));
  }
  return model;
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
