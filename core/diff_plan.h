#pragma once
// How a diff is computed and its model built, the files shared among threads
// when there are many.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diff.h"

namespace tavro::core {

// What to compare, by tree ids, so that another thread can compute the very
// same diff on its own repository handle.
struct DiffPlan {
  std::optional<git_oid> old_tree;
  std::optional<git_oid> new_tree;  // none: the working tree with the index
  // The scan keeps the path it is at, so that its failure names the file
  // (CoreError::file): for a working-tree diff tried a second time.
  bool name_scanned_file = false;
};

// How a large diff is shared among threads: one thread per so many files
// (each helper opens the repository and reads its index, which costs about
// as much as building a dozen files), and how much written JSON may wait to
// be handed on in order before the threads build the next file to hand on
// first.
struct PlanSharing {
  size_t files_per_thread = 128;
  size_t backlog_bytes = size_t{2} << 20;
};

// The sharing in use; tests replace it so that small repositories take
// every path. Not to be changed while a diff runs.
PlanSharing& plan_sharing();

// Both paths of every file `diff` lists.
std::vector<std::string> delta_paths(git_diff* diff);

// Called on the calling thread with the diff's files listed, before any is
// built and before rename detection (which only pairs files already listed).
using OnListed = std::function<void(git_diff*)>;

// The model of `plan`'s diff on `repo`, the repository at `path`, renames
// detected.
CoreResult<DiffModel> run_plan(std::string_view path, git_repository* repo, const DiffPlan& plan,
                               const OnListed& on_listed = {});

// Whether a JSON diff takes unchanged files' text from the last diff of
// its repository (BuiltFiles) and keeps its own for the next.
enum class FileReuse {
  kept_files,
  // Every file built: for a caller that keeps whole answers itself.
  none,
};

// The same diff as JSON, handed to `sink` file by file as they are finished.
CoreResult<Ok> run_plan(std::string_view path, git_repository* repo, const DiffPlan& plan, const JsonSink& sink,
                        FileReuse reuse = FileReuse::kept_files, const OnListed& on_listed = {});

// working_tree_diff_json and diff_working_tree with `on_listed` called on
// each try, where a test changes files under the diff.
CoreResult<DiffJson> working_tree_diff_json(std::string_view path, const OnListed& on_listed);
CoreResult<DiffModel> diff_working_tree(std::string_view path, const OnListed& on_listed);

}  // namespace tavro::core
