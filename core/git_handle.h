#pragma once
// Owning handles for libgit2 objects, so nothing leaks on an early return.
#include <git2.h>

#include <memory>

namespace tavro::core {

// Initialises libgit2 once per process; safe to call from any thread.
void ensure_libgit2();

namespace detail {
template <class T, void (*Free)(T*)>
struct GitFree {
  void operator()(T* p) const noexcept { Free(p); }
};
}  // namespace detail

template <class T, void (*Free)(T*)>
using GitPtr = std::unique_ptr<T, detail::GitFree<T, Free>>;

using Repository = GitPtr<git_repository, git_repository_free>;
using Reference = GitPtr<git_reference, git_reference_free>;
using Object = GitPtr<git_object, git_object_free>;
using Commit = GitPtr<git_commit, git_commit_free>;
using Tree = GitPtr<git_tree, git_tree_free>;
using Diff = GitPtr<git_diff, git_diff_free>;
using Patch = GitPtr<git_patch, git_patch_free>;
using Blob = GitPtr<git_blob, git_blob_free>;
using Revwalk = GitPtr<git_revwalk, git_revwalk_free>;
using StatusList = GitPtr<git_status_list, git_status_list_free>;
using Config = GitPtr<git_config, git_config_free>;
using Index = GitPtr<git_index, git_index_free>;
using BranchIterator = GitPtr<git_branch_iterator, git_branch_iterator_free>;

}  // namespace tavro::core
