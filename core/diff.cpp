/*
 * Turns what a caller asks to see (the working tree, a commit, or a range) into a DiffPlan, and
 * runs work on such plans. Revisions are resolved to commits and these to trees, whose ids are
 * copied into the plan, so it outlives the libgit2 objects freed on return. with_plan leases the
 * repository, makes the plan and runs the work on that same handle, while tried_twice repeats an
 * attempt that failed in git.
 */
#include "core/diff.h"

#include <cctype>

#include "core/diff_plan.h"
#include "core/repo_pool.h"
#include "core/work_files.h"

namespace tavro::core {
namespace {

bool is_full_hex_id(std::string_view rev) {
  if (rev.size() != GIT_OID_HEXSZ) return false;
  for (char c : rev)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

CoreResult<Tree> tree_of(const git_commit* commit) {
  git_tree* raw = nullptr;
  if (int rc = git_commit_tree(&raw, commit)) return fail(last_git_error(rc));
  return Tree(raw);
}

}  // namespace

CoreResult<Commit> resolve_revision(git_repository* repo, std::string_view rev) {
  auto unknown = [&] { return fail(CoreError::unknown_revision(rev)); };
  // The C string given to libgit2 ends at the first NUL, so "main\0x" would otherwise resolve as
  // "main".
  if (rev.find('\0') != std::string_view::npos) return unknown();
  const std::string text(rev);
  git_object* raw = nullptr;
  // A full id is looked up as an object and nothing else: when it is absent the revision is
  // unknown, with no second search among ref names.
  if (is_full_hex_id(rev)) {
    git_oid oid;
    if (git_oid_fromstr(&oid, text.c_str()) != 0 || git_object_lookup(&raw, repo, &oid, GIT_OBJECT_ANY) != 0)
      return unknown();
  } else if (git_revparse_single(&raw, repo, text.c_str()) != 0) {
    return unknown();
  }
  Object object(raw);
  git_object* peeled = nullptr;
  // An annotated tag is followed to its commit; a tree or a blob cannot be peeled to one and
  // counts as unknown.
  if (git_object_peel(&peeled, object.get(), GIT_OBJECT_COMMIT) != 0) return unknown();
  return Commit(reinterpret_cast<git_commit*>(peeled));
}

CoreResult<Ok> detect_renames(git_diff* diff) {
  git_diff_find_options opts;
  git_diff_find_options_init(&opts, GIT_DIFF_FIND_OPTIONS_VERSION);
  // With no flag set libgit2 would follow the user's diff.renames setting; naming the flag makes
  // the search independent of it.
  opts.flags = GIT_DIFF_FIND_RENAMES;
  if (int rc = git_diff_find_similar(diff, &opts)) return fail(last_git_error(rc));
  return Ok{};
}

CoreResult<DiffPlan> working_tree_plan(git_repository* repo, bool second_try) {
  DiffPlan plan;
  plan.name_scanned_file = second_try;
  git_reference* raw_head = nullptr;
  // Without a readable HEAD, as before the first commit, old_tree stays as DiffPlan starts it and
  // no error is given. Once HEAD is found, failing to reach its tree is an error.
  if (git_repository_head(&raw_head, repo) == 0) {
    Reference head(raw_head);
    git_object* peeled = nullptr;
    if (int rc = git_reference_peel(&peeled, head.get(), GIT_OBJECT_TREE)) return fail(last_git_error(rc));
    Object tree(peeled);
    plan.old_tree = *git_object_id(tree.get());
  }
  return plan;
}

// A commit against its first parent.
CoreResult<DiffPlan> commit_plan(const git_commit* commit) {
  auto new_tree = tree_of(commit);
  if (!new_tree) return fail(new_tree.error());

  DiffPlan plan;
  plan.new_tree = *git_tree_id(new_tree->get());
  git_commit* raw_parent = nullptr;
  // Parent 0 is the first parent, so a merge is shown against that one alone. A root commit has
  // none and leaves old_tree unset.
  if (git_commit_parent(&raw_parent, commit, 0) == 0) {
    Commit parent(raw_parent);
    auto tree = tree_of(parent.get());
    if (!tree) return fail(tree.error());
    plan.old_tree = *git_tree_id(tree->get());
  }
  return plan;
}

CoreResult<DiffPlan> commit_plan(git_repository* repo, std::string_view rev) {
  auto commit = resolve_revision(repo, rev);
  if (!commit) return fail(commit.error());
  return commit_plan(commit->get());
}

CoreResult<DiffPlan> range_plan(git_repository* repo, std::string_view base, std::string_view head) {
  auto base_commit = resolve_revision(repo, base);
  if (!base_commit) return fail(base_commit.error());
  auto head_commit = resolve_revision(repo, head);
  if (!head_commit) return fail(head_commit.error());

  git_oid merge_base;
  // The old side is the merge base, not `base` itself: if base is A-B-C and head is A-B-D, the
  // plan compares B with D, and C's changes do not appear as undone.
  if (git_merge_base(&merge_base, repo, git_commit_id(base_commit->get()), git_commit_id(head_commit->get())) != 0)
    return fail(CoreError::no_common_ancestor(base, head));
  git_commit* raw_base = nullptr;
  if (int rc = git_commit_lookup(&raw_base, repo, &merge_base)) return fail(last_git_error(rc));
  Commit merge_base_commit(raw_base);
  auto old_tree = tree_of(merge_base_commit.get());
  if (!old_tree) return fail(old_tree.error());
  auto new_tree = tree_of(head_commit->get());
  if (!new_tree) return fail(new_tree.error());

  DiffPlan plan;
  plan.old_tree = *git_tree_id(old_tree->get());
  plan.new_tree = *git_tree_id(new_tree->get());
  return plan;
}

MakePlan working_tree_try(bool second_try) {
  return [second_try](git_repository* repo) { return working_tree_plan(repo, second_try); };
}

// The lease is held until `run` returns, so the handle it receives must not be kept beyond the
// call.
CoreResult<Ok> with_plan(std::string_view path, const MakePlan& make_plan,
                         const std::function<CoreResult<Ok>(git_repository*, const DiffPlan&)>& run) {
  auto opened = lease_repo_exact(path);
  if (!opened) return fail(opened.error());
  auto plan = make_plan(opened->get());
  if (!plan) return fail(plan.error());
  return run(opened->get(), *plan);
}

// A success or an error of another kind than Git ends it after the first attempt. `sent` is read
// after that attempt, so the attempt itself can set it and rule out a second; null never does.
CoreResult<Ok> tried_twice(std::string_view root, const std::function<CoreResult<Ok>(bool second_try)>& attempt,
                           const bool* sent) {
  auto named = [&](CoreResult<Ok> failed, const timespec& began) -> CoreResult<Ok> {
    const CoreError& error = failed.error();
    if (error.kind != CoreError::Kind::Git || error.file.empty()) return failed;
    return fail(work_file_error(error, work_file_fate(root, error.file, began)));
  };
  timespec began = try_began();
  auto first = attempt(false);
  if (first || first.error().kind != CoreError::Kind::Git) return first;
  if (sent && *sent) return named(std::move(first), began);
  // The start is taken anew, so that the file's fate is judged against the attempt whose error is
  // returned.
  began = try_began();
  auto second = attempt(true);
  if (second) return second;
  return named(std::move(second), began);
}

}  // namespace tavro::core
