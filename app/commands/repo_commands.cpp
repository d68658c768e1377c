#include "app/commands/repo_commands.h"

#include "app/commands/recent_repos.h"

namespace tavro::commands {
namespace {

template <class T>
Text<T> text(core::CoreResult<T> r) {
  if (!r) return fail(core::core_error_message(r.error()));
  return std::move(r).value();
}

}  // namespace

Text<core::RepoInfo> open_repo(const std::string& path) {
  auto info = core::repo_info(path);
  if (!info) return fail(core::core_error_message(info.error()));
  remember_recent_repo(info->root);
  return std::move(info).value();
}

Text<std::vector<core::RepoInfo>> list_recent_repos() {
  auto dir = recent_repos_dir();
  if (!dir) return fail(dir.error());
  std::vector<core::RepoInfo> out;
  for (const auto& root : load_recent_repos(*dir)) {
    if (auto info = core::repo_info(root)) out.push_back(std::move(info).value());
  }
  return out;
}

Text<std::vector<core::CommitInfo>> list_commits(const std::string& root, uint64_t limit,
                                                 const std::optional<std::string>& cursor) {
  std::optional<std::string_view> at;
  if (cursor) at = *cursor;
  return text(core::read_commits(root, static_cast<std::size_t>(limit), at));
}

Text<core::Refs> list_refs(const std::string& root) { return text(core::read_refs(root)); }

Text<std::optional<std::string>> detect_base_branch(const std::string& root) {
  return text(core::find_base_branch(root));
}

Text<core::DiffModel> working_tree_diff(const std::string& root) {
  return text(core::diff_working_tree(root));
}

Text<core::DiffModel> commit_diff(const std::string& root, const std::string& rev) {
  return text(core::diff_commit(root, rev));
}

Text<core::DiffModel> range_diff(const std::string& root, const std::string& base,
                                 const std::string& head) {
  return text(core::diff_range(root, base, head));
}

}  // namespace tavro::commands
