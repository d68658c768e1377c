#pragma once
// How a diff is computed and its model built, the files shared among threads
// when there are many.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diff.h"
#include "core/diff_wire.h"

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

// The same diff as its answer, each file handed to `out` as soon as it and
// those before it are finished.
CoreResult<Ok> run_plan(std::string_view path, git_repository* repo, const DiffPlan& plan, WireWriter& out,
                        FileReuse reuse = FileReuse::kept_files, const OnListed& on_listed = {});

// The plans of the three kinds of change on `repo`. A working tree's second
// try names the file its scan is at.
CoreResult<DiffPlan> working_tree_plan(git_repository* repo, bool second_try);
CoreResult<DiffPlan> commit_plan(const git_commit* commit);
CoreResult<DiffPlan> commit_plan(git_repository* repo, std::string_view rev);
CoreResult<DiffPlan> range_plan(git_repository* repo, std::string_view base, std::string_view head);

using MakePlan = std::function<CoreResult<DiffPlan>(git_repository*)>;
// The plan of a working-tree diff's first try or its second.
MakePlan working_tree_try(bool second_try);

// Opens the repository at `path`, makes its plan and hands both to `run`.
CoreResult<Ok> with_plan(std::string_view path, const MakePlan& make_plan,
                         const std::function<CoreResult<Ok>(git_repository*, const DiffPlan&)>& run);

// A working-tree diff reads files that an agent or an editor may be writing
// at that moment: one that changed or vanished between the scan that listed
// it and its reading fails the try. `attempt(second_try)` is then made once
// more; a failure that remains names the file and what became of it. With
// `sent` set by the first try, its text is out already and the failure
// stands.
CoreResult<Ok> tried_twice(std::string_view root, const std::function<CoreResult<Ok>(bool second_try)>& attempt,
                           const bool* sent = nullptr);

// working_tree_diff_wire with `on_listed` called on each try, where a test
// changes files under the diff.
CoreResult<DiffWire> working_tree_diff_wire(std::string_view path, const OnListed& on_listed);

}  // namespace tavro::core
