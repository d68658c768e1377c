#pragma once
// For tests and the benchmark only: whole diff models and their JSON (the program answers diff_wire.h's text).
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/diff.h"
#include "core/diff_plan.h"
#include "core/diff_wire.h"

namespace tavro::core {

CoreResult<DiffModel> diff_working_tree(std::string_view path);
// With `on_listed` called on each try, where a test changes files under the diff.
CoreResult<DiffModel> diff_working_tree(std::string_view path, const OnListed& on_listed);
CoreResult<DiffModel> diff_commit(std::string_view path, std::string_view rev);
CoreResult<DiffModel> diff_range(std::string_view path, std::string_view base, std::string_view head);

// The model of every file of `diff`, one after another on this thread;
// `work_tree` as for build_file_diff.
CoreResult<DiffModel> build_diff_model(git_diff* diff, git_repository* work_tree = nullptr);

// The model as a tree, and as the text the program writes for it.
nlohmann::ordered_json to_json(const DiffModel& model);
std::string to_json_text(const DiffModel& model);

// What is wrong with `wire`'s hunk lists: empty when there is one for each
// file, in order, each exactly the text of that file's "hunks" list.
std::string hunk_lists_fault(const DiffWire& wire);

// The program's diffs written to `sink` as their files are finished, the
// whole text never held. After a failure the sink may have had part of the
// text. A working-tree diff is tried once more only while the sink has had
// nothing.
CoreResult<Ok> write_working_tree_diff(std::string_view path, const JsonSink& sink);
CoreResult<Ok> write_commit_diff(std::string_view path, std::string_view rev, const JsonSink& sink);
CoreResult<Ok> write_range_diff(std::string_view path, std::string_view base, std::string_view head,
                                const JsonSink& sink);

}  // namespace tavro::core
