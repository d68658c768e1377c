#pragma once
// The three kinds of change the UI shows, computed through libgit2 into one
// diff model of files, hunks and numbered lines.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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

// Everything not committed (staged, unstaged, untracked) against HEAD. A
// try that meets a file changed or removed under it is made once more; a
// failure that remains names the file and what became of it.
CoreResult<DiffModel> diff_working_tree(std::string_view path);

// One commit against its first parent.
CoreResult<DiffModel> diff_commit(std::string_view path, std::string_view rev);

// `head` against the merge base of `base` and `head`.
CoreResult<DiffModel> diff_range(std::string_view path, std::string_view base,
                                 std::string_view head);

// Takes a diff's JSON text piece by piece, in order, on the calling thread.
using JsonSink = std::function<void(std::string_view)>;

// The same three diffs written as JSON, exactly the text of to_json_text of
// their models, each file handed to `sink` as soon as it and those before it
// are finished: the whole model is never held. After a failure the sink may
// have had part of the text, which the caller drops. A working-tree diff is
// tried once more only while the sink has had nothing.
CoreResult<Ok> write_working_tree_diff(std::string_view path, const JsonSink& sink);
CoreResult<Ok> write_commit_diff(std::string_view path, std::string_view rev, const JsonSink& sink);
CoreResult<Ok> write_range_diff(std::string_view path, std::string_view base, std::string_view head,
                                const JsonSink& sink);

// A diff's whole JSON text, as the command layer answers it.
struct DiffJson {
  // Handed over once, by to_json_text, without a copy.
  mutable std::string text;
};
CoreResult<DiffJson> working_tree_diff_json(std::string_view path);
CoreResult<DiffJson> commit_diff_json(std::string_view path, std::string_view rev);
CoreResult<DiffJson> range_diff_json(std::string_view path, std::string_view base, std::string_view head);
std::string to_json_text(const DiffJson& json);

// The commit a revision text names (ids, refs, expressions such as HEAD~2).
CoreResult<Commit> resolve_revision(git_repository* repo, std::string_view rev);

// Rename detection (no copies) in place.
CoreResult<Ok> detect_renames(git_diff* diff);

// The model of every file of `diff`; `work_tree` as for build_file_diff.
CoreResult<DiffModel> build_diff_model(git_diff* diff, git_repository* work_tree = nullptr);

const char* to_string(FileStatus status);
const char* to_string(LineKind kind);

nlohmann::ordered_json to_json(const DiffModel& model);

// The same JSON as to_json(model).dump(), written directly: several times
// faster and without the tree's memory, for sending large diffs.
std::string to_json_text(const DiffModel& model);

}  // namespace tavro::core
