#pragma once
// The diff model of one delta of a libgit2 diff.
#include <cstddef>
#include <deque>
#include <memory>

#include "core/diff.h"

namespace tavro::core {

// The same file as the model gives, with each line's text a view into the
// delta's patch (or, for text that is not valid UTF-8, into its converted
// copy): all the JSON writer needs, without a copy of every line.
struct LineView {
  LineKind kind = LineKind::Context;
  std::optional<uint32_t> old_no;
  std::optional<uint32_t> new_no;
  std::string_view content;
  std::vector<EmphasisSpan> emphasis;
};

// A type change (a link made a file, or the other way), which libgit2 gives
// no lines: the old side's text as a deletion and the new side's as an
// addition, as git shows it.
struct TypeChange {
  std::string old_text, new_text;
  Patch removed, added;
};

struct FileView : FileOf<LineView> {
  // Not moved: a short `work_text` would move its bytes away from the views.
  FileView() = default;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // What the views point into.
  std::string work_text;  // the new side, when read from the work tree
  Patch patch;
  std::unique_ptr<TypeChange> type_change;
  std::deque<std::string> converted;
};

// The options every diff and patch is made with.
git_diff_options diff_options();

// The file of delta `index`, with its hunks, lines and emphasis. Makes the
// delta's patch, which updates the delta. With `work_tree` (the repository
// of a diff whose new side is its work tree), a work-tree file is read into
// memory of our own.
CoreResult<FileDiff> build_file_diff(git_diff* diff, size_t index, git_repository* work_tree);

// The same as views, into `file`.
CoreResult<Ok> build_file_view(git_diff* diff, size_t index, git_repository* work_tree, FileView& file);

}  // namespace tavro::core
