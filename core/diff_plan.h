#pragma once
// How a diff is computed and its model built, the files shared among threads
// when there are many.
#include <optional>
#include <string_view>

#include "core/diff.h"

namespace tavro::core {

// What to compare, by tree ids, so that another thread can compute the very
// same diff on its own repository handle.
struct DiffPlan {
  std::optional<git_oid> old_tree;
  std::optional<git_oid> new_tree;  // none: the working tree with the index
};

// The model of `plan`'s diff on `repo`, the repository at `path`, renames
// detected.
CoreResult<DiffModel> run_plan(std::string_view path, git_repository* repo, const DiffPlan& plan);

// The same diff as JSON, handed to `sink` file by file as they are finished.
CoreResult<Ok> run_plan(std::string_view path, git_repository* repo, const DiffPlan& plan, const JsonSink& sink);

}  // namespace tavro::core
