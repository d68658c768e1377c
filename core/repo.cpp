#include "core/repo.h"

namespace tavro::core {

CoreResult<RepoInfo> repo_info(std::string_view) { return fail(CoreError::not_a_repository()); }
CoreResult<std::vector<CommitInfo>> read_commits(std::string_view, size_t, std::optional<std::string_view>) {
  return fail(CoreError::not_a_repository());
}
CoreResult<Refs> read_refs(std::string_view) { return fail(CoreError::not_a_repository()); }
CoreResult<std::optional<std::string>> find_base_branch(std::string_view) { return fail(CoreError::not_a_repository()); }
Repository discover_repo(std::string_view) { return nullptr; }
bool is_path_ignored(git_repository*, std::string_view) { return false; }
CoreResult<Repository> open_repo_exact(std::string_view) { return fail(CoreError::not_a_repository()); }
nlohmann::ordered_json to_json(const RepoInfo&) { return {}; }
nlohmann::ordered_json to_json(const CommitInfo&) { return {}; }
nlohmann::ordered_json to_json(const std::vector<CommitInfo>&) { return {}; }
nlohmann::ordered_json to_json(const Refs&) { return {}; }

}  // namespace tavro::core
