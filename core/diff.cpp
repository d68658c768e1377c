#include "core/diff.h"

namespace tavro::core {

CoreResult<DiffModel> diff_working_tree(std::string_view) { return fail(CoreError::not_a_repository()); }
CoreResult<DiffModel> diff_commit(std::string_view, std::string_view) { return fail(CoreError::not_a_repository()); }
CoreResult<DiffModel> diff_range(std::string_view, std::string_view, std::string_view) {
  return fail(CoreError::not_a_repository());
}
CoreResult<Commit> resolve_revision(git_repository*, std::string_view rev) { return fail(CoreError::unknown_revision(rev)); }
CoreResult<Ok> detect_renames(git_diff*) { return Ok{}; }
CoreResult<DiffModel> build_diff_model(git_diff*) { return DiffModel{}; }
const char* to_string(FileStatus) { return "modified"; }
const char* to_string(LineKind) { return "context"; }
nlohmann::ordered_json to_json(const DiffModel&) { return {}; }

}  // namespace tavro::core
