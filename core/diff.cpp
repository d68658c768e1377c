#include "core/diff.h"

#include <cctype>

#include "core/built_files.h"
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
  if (rev.find('\0') != std::string_view::npos) return unknown();
  const std::string text(rev);
  git_object* raw = nullptr;
  if (is_full_hex_id(rev)) {
    git_oid oid;
    if (git_oid_fromstr(&oid, text.c_str()) != 0 || git_object_lookup(&raw, repo, &oid, GIT_OBJECT_ANY) != 0)
      return unknown();
  } else if (git_revparse_single(&raw, repo, text.c_str()) != 0) {
    return unknown();
  }
  Object object(raw);
  git_object* peeled = nullptr;
  if (git_object_peel(&peeled, object.get(), GIT_OBJECT_COMMIT) != 0) return unknown();
  return Commit(reinterpret_cast<git_commit*>(peeled));
}

CoreResult<Ok> detect_renames(git_diff* diff) {
  git_diff_find_options opts;
  git_diff_find_options_init(&opts, GIT_DIFF_FIND_OPTIONS_VERSION);
  opts.flags = GIT_DIFF_FIND_RENAMES;
  if (int rc = git_diff_find_similar(diff, &opts)) return fail(last_git_error(rc));
  return Ok{};
}

namespace {

CoreResult<DiffPlan> working_tree_plan(git_repository* repo, bool second_try) {
  DiffPlan plan;
  plan.name_scanned_file = second_try;
  git_reference* raw_head = nullptr;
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

// Opens the repository at `path`, makes the plan and runs it: as a model,
// or as JSON into a sink.
template <class MakePlan, class... Sink>
auto diff_at(std::string_view path, MakePlan make_plan, const Sink&... sink)
    -> decltype(run_plan(path, nullptr, DiffPlan{}, sink...)) {
  auto opened = lease_repo_exact(path);
  if (!opened) return fail(opened.error());
  auto plan = make_plan(opened->get());
  if (!plan) return fail(plan.error());
  return run_plan(path, opened->get(), *plan, sink...);
}

// The plan of a working-tree diff's first try or its second.
auto working_tree_try(bool second) {
  return [second](git_repository* repo) { return working_tree_plan(repo, second); };
}

// A working-tree diff reads files that an agent or an editor may be writing
// at that moment: one that changed or vanished between the scan that listed
// it and its reading fails the try. The diff is then tried once more, its
// scan naming the file it is at; a failure that remains names the file and
// what became of it. With `sent` set by the first try, its text is out
// already and the failure stands.
template <class Try>
auto tried_twice(std::string_view root, Try attempt, const bool* sent = nullptr) -> decltype(attempt(false)) {
  auto named = [&](decltype(attempt(false)) failed, const timespec& began) -> decltype(failed) {
    const CoreError& error = failed.error();
    if (error.kind != CoreError::Kind::Git || error.file.empty()) return failed;
    return fail(work_file_error(error, work_file_fate(root, error.file, began)));
  };
  timespec began = try_began();
  auto first = attempt(false);
  if (first || first.error().kind != CoreError::Kind::Git) return first;
  if (sent && *sent) return named(std::move(first), began);
  began = try_began();
  auto second = attempt(true);
  if (second) return second;
  return named(std::move(second), began);
}

// The whole text of a diff written through a sink. The pieces are joined
// once at the end: a text grown piece by piece is copied into ever larger
// fresh buffers, and faulting in their pages cost more than building the
// JSON did.
template <class Write>
CoreResult<DiffJson> collect(Write write) {
  std::vector<std::string> pieces;
  size_t size = 0;
  std::string small;  // the separators and the head, gathered between files
  auto st = write([&](std::string_view piece) {
    size += piece.size();
    if (piece.size() < 64) {
      small.append(piece);
      return;
    }
    if (!small.empty()) pieces.push_back(std::move(small));
    small.clear();
    pieces.emplace_back(piece);
  });
  if (!st) return fail(st.error());
  DiffJson json;
  json.text.reserve(size);
  for (const std::string& p : pieces) json.text.append(p);
  json.text.append(small);
  return json;
}

// The attributes of each path that decide how libgit2 reads and shows it.
std::vector<std::string> path_attributes(git_repository* repo, const std::vector<std::string>& paths) {
  std::vector<std::string> out(paths.size());
  for (size_t i = 0; i < paths.size(); ++i)
    if (!add_attributes(out[i], repo, paths[i].c_str())) out[i] = "!";
  return out;
}

}  // namespace

CoreResult<DiffModel> diff_working_tree(std::string_view path) { return diff_working_tree(path, OnListed()); }

CoreResult<DiffModel> diff_working_tree(std::string_view path, const OnListed& on_listed) {
  return tried_twice(path, [&](bool second) { return diff_at(path, working_tree_try(second), on_listed); });
}

CoreResult<DiffModel> diff_commit(std::string_view path, std::string_view rev) {
  return diff_at(path, [&](git_repository* repo) { return commit_plan(repo, rev); });
}

CoreResult<DiffModel> diff_range(std::string_view path, std::string_view base, std::string_view head) {
  return diff_at(path, [&](git_repository* repo) { return range_plan(repo, base, head); });
}

CoreResult<Ok> write_working_tree_diff(std::string_view path, const JsonSink& sink) {
  bool sent = false;
  const JsonSink noted = [&](std::string_view piece) {
    sent = true;
    sink(piece);
  };
  return tried_twice(path, [&](bool second) { return diff_at(path, working_tree_try(second), noted); }, &sent);
}

CoreResult<Ok> write_commit_diff(std::string_view path, std::string_view rev, const JsonSink& sink) {
  return diff_at(path, [&](git_repository* repo) { return commit_plan(repo, rev); }, sink);
}

CoreResult<Ok> write_range_diff(std::string_view path, std::string_view base, std::string_view head,
                                const JsonSink& sink) {
  return diff_at(path, [&](git_repository* repo) { return range_plan(repo, base, head); }, sink);
}

CoreResult<DiffJson> working_tree_diff_json(std::string_view path) { return working_tree_diff_json(path, OnListed()); }

// Tried twice as a whole: the text of a failed try is dropped with it.
CoreResult<DiffJson> working_tree_diff_json(std::string_view path, const OnListed& on_listed) {
  return tried_twice(path, [&](bool second) {
    return collect([&](const JsonSink& sink) {
      return diff_at(path, working_tree_try(second), sink, FileReuse::kept_files, on_listed);
    });
  });
}

// A commit's diff is kept in the pool whole: nothing but the configuration
// and the paths' attributes can change it, and both are checked before
// reuse. So its files are not looked up among the last diff's, which would
// read every path's attributes a second time and put the commit's files in
// place of the working tree's.
CoreResult<DiffJson> commit_diff_json(std::string_view path, std::string_view rev) {
  auto opened = lease_repo_exact(path);
  if (!opened) return fail(opened.error());
  git_repository* repo = opened->get();
  auto commit = resolve_revision(repo, rev);
  if (!commit) return fail(commit.error());
  const git_oid id = *git_commit_id(commit->get());
  RepoPool& pool = shared_repo_pool();
  if (auto kept = pool.find_diff(*opened, id); kept && path_attributes(repo, kept->paths) == kept->attributes)
    return DiffJson{kept->json};
  auto plan = commit_plan(commit->get());
  if (!plan) return fail(plan.error());
  auto kept = std::make_shared<KeptDiff>();
  // Read before any file is built, so that a change while it runs is seen next time.
  auto listed = [&](git_diff* diff) {
    kept->paths = delta_paths(diff);
    kept->attributes = path_attributes(repo, kept->paths);
  };
  auto json = collect([&](const JsonSink& sink) { return run_plan(path, repo, *plan, sink, FileReuse::none, listed); });
  if (!json) return fail(json.error());
  if (pool.may_keep_diff(json->text.size())) {
    kept->json = json->text;
    pool.keep_diff(*opened, id, std::move(kept));
  }
  return json;
}

CoreResult<DiffJson> range_diff_json(std::string_view path, std::string_view base, std::string_view head) {
  return collect([&](const JsonSink& sink) { return write_range_diff(path, base, head, sink); });
}

std::string to_json_text(const DiffJson& json) { return std::move(json.text); }

}  // namespace tavro::core
