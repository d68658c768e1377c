#pragma once
// The diff model of files, hunks and numbered lines, into which the three
// kinds of change the UI shows are computed through libgit2 (diff_wire.h
// answers them).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/emphasis.h"
#include "core/error.h"
#include "core/git_handle.h"

namespace tavro::core {

enum class FileStatus { Added, Modified, Deleted, Renamed, Typechange };
enum class LineKind { Context, Add, Del };

struct DiffLine {
  LineKind kind = LineKind::Context;
  std::optional<uint32_t> old_no;
  std::optional<uint32_t> new_no;
  std::string content;  // without its line ending
  std::vector<EmphasisSpan> emphasis;

  friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

// A hunk and a file of lines of type `Line`: the model's own, or views of a
// patch's lines (diff_model.h).
template <class Line>
struct HunkOf {
  std::string header;
  uint32_t old_start = 0;
  uint32_t old_lines = 0;
  uint32_t new_start = 0;
  uint32_t new_lines = 0;
  std::vector<Line> lines;

  friend bool operator==(const HunkOf&, const HunkOf&) = default;
};

template <class Line>
struct FileOf {
  std::string path;
  std::optional<std::string> old_path;  // only for a rename
  FileStatus status = FileStatus::Modified;
  bool binary = false;
  std::optional<std::string> lang;
  uint32_t adds = 0;
  uint32_t dels = 0;
  std::vector<HunkOf<Line>> hunks;

  friend bool operator==(const FileOf&, const FileOf&) = default;
};

using Hunk = HunkOf<DiffLine>;
using FileDiff = FileOf<DiffLine>;

struct DiffModel {
  std::vector<FileDiff> files;
  uint32_t total_adds = 0;
  uint32_t total_dels = 0;

  friend bool operator==(const DiffModel&, const DiffModel&) = default;
};

// The commit a revision text names (ids, refs, expressions such as HEAD~2).
CoreResult<Commit> resolve_revision(git_repository* repo, std::string_view rev);

// Rename detection (no copies) in place.
CoreResult<Ok> detect_renames(git_diff* diff);

const char* to_string(FileStatus status);
const char* to_string(LineKind kind);

}  // namespace tavro::core
