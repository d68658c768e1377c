#include "app/commands/repo_commands.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "app/commands/recent_repos.h"
#include "core/platform/thread_pool.h"

namespace tavro::commands {
namespace {

// Readers of the recent list at once; each mostly waits on the disk.
constexpr std::size_t kRecentReaders = 8;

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
  const std::vector<std::string> roots = load_recent_repos(*dir);
  if (roots.empty()) return std::vector<core::RepoInfo>{};
  // Each root's status walks its whole working tree; the roots share nothing,
  // so they are read side by side and kept in the list's order.
  std::vector<std::optional<core::RepoInfo>> found(roots.size());
  auto read = [&](std::size_t i) noexcept {
    try {
      if (auto info = core::repo_info(roots[i])) found[i] = std::move(info).value();
    } catch (...) {
      // A root that cannot be read is left out, as a missing one is.
    }
  };
  try {
    ThreadPool pool(std::min<std::size_t>(roots.size(), kRecentReaders));
    for (std::size_t i = 0; i < roots.size(); ++i) pool.post([&read, i] { read(i); });
  } catch (const std::system_error&) {
    // No thread to be had: the roots not read yet are read here.
    for (std::size_t i = 0; i < roots.size(); ++i)
      if (!found[i]) read(i);
  }
  std::vector<core::RepoInfo> out;
  for (auto& info : found)
    if (info) out.push_back(std::move(*info));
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

// The diffs are written as JSON while their files are built, so no whole
// model is held beside the answer.
Text<core::DiffWire> working_tree_diff(const std::string& root) {
  return text(core::working_tree_diff_wire(root));
}

Text<core::DiffWire> commit_diff(const std::string& root, const std::string& rev) {
  return text(core::commit_diff_wire(root, rev));
}

Text<core::DiffWire> range_diff(const std::string& root, const std::string& base,
                                const std::string& head) {
  return text(core::range_diff_wire(root, base, head));
}

}  // namespace tavro::commands
