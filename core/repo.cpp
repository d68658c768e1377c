/*
 * Reads repository state, commit pages and ref names through libgit2 and turns them into plain
 * structs and JSON. repo_info() searches upward from the path for a repository, while the commit
 * and ref readers need the exact one. read_commits() works from a complete commit order, which it
 * shares through the repository pool unless the clone is shallow, and cuts one page out of it. Raw
 * libgit2 handles are put into owning wrappers as soon as they are obtained, so the early returns
 * release them. Names and texts are checked or repaired as UTF-8 before they go into a result.
 */
#include "core/repo.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <queue>
#include <unordered_set>

#include "core/platform/utf8.h"
#include "core/repo_pool.h"

namespace tavro::core {
namespace {

using Json = nlohmann::ordered_json;

// The closing slash belongs to each prefix, so removing it leaves the short name:
// "refs/heads/main" becomes "main".
constexpr std::string_view kHeadsPrefix = "refs/heads/";
constexpr std::string_view kRemotesPrefix = "refs/remotes/";
constexpr std::string_view kTagsPrefix = "refs/tags/";

// libgit2 takes C strings; a path with an embedded NUL would silently name a
// different folder, so it names none.
std::optional<std::string> c_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

// Opened from the work tree, not from the Git folder found: a Git folder
// kept apart from its work tree (`git init --separate-git-dir`) names no
// work tree of its own, and libgit2 would take its parent for one.
Repository open_searching_upward(std::string_view path) {
  ensure_libgit2();
  auto p = c_path(path);
  if (!p) return nullptr;
  git_repository* raw = nullptr;
  // No ceiling directories are given, so the search may climb to the root of the file system. Any
  // failure gives a null Repository, which callers must test.
  if (git_repository_open_ext(&raw, p->c_str(), GIT_REPOSITORY_OPEN_CROSS_FS, nullptr) != 0) return nullptr;
  return Repository(raw);
}

std::string oid_hex(const git_oid* oid) {
  // One char more than the digits, for the NUL that git_oid_tostr writes; the returned string
  // leaves it out.
  char buf[GIT_OID_HEXSZ + 1];
  git_oid_tostr(buf, sizeof buf, oid);
  return std::string(buf, GIT_OID_HEXSZ);
}

// A text libgit2 gave us, or "" when absent or not valid UTF-8.
std::string valid_or_empty(const char* s) {
  if (!s || !utf8::valid(s)) return {};
  return s;
}

// substr() cuts the length to what there is, so a text shorter than the prefix simply compares
// unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Closing slashes go first, since a work tree path ends in one: "/srv/app/" becomes "/srv/app" and
// gives "app". The root "/" gives an empty name.
std::string last_component(std::string_view root) {
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  auto slash = root.rfind('/');
  return std::string(slash == std::string_view::npos ? root : root.substr(slash + 1));
}

// Fills head and branch as far as they are known: both on a normal branch, only head when
// detached, only branch when the branch has no commit yet. Failures are not reported; the fields
// just stay unset.
void read_head(git_repository* repo, RepoInfo& info) {
  git_reference* raw = nullptr;
  if (git_repository_head(&raw, repo) == 0) {
    Reference head(raw);
    if (const git_oid* target = git_reference_target(head.get())) info.head = oid_hex(target);
    if (git_repository_head_detached(repo) != 1) {
      const char* shorthand = git_reference_shorthand(head.get());
      // A branch name that is not valid UTF-8 is left out, not repaired, because repo_info() uses
      // info.branch to look the branch up again and a repaired name would not match.
      if (shorthand && utf8::valid(shorthand)) info.branch = shorthand;
    }
    return;
  }
  // Typically an unborn branch: HEAD names a branch that has no commit yet.
  if (git_reference_lookup(&raw, repo, "HEAD") != 0) return;
  Reference head(raw);
  const char* target = git_reference_symbolic_target(head.get());
  if (!target) return;
  std::string_view name(target);
  if (starts_with(name, kHeadsPrefix)) name.remove_prefix(kHeadsPrefix.size());
  info.branch = utf8::lossy(name);
}

// An absent key and a failed read both give nullopt, while a key set to nothing gives an empty
// string. The buffer is disposed of on either path.
std::optional<std::string> config_string(git_config* cfg, const std::string& key) {
  git_buf value = GIT_BUF_INIT;
  std::optional<std::string> out;
  if (git_config_get_string_buf(&value, cfg, key.c_str()) == 0) out = std::string(value.ptr, value.size);
  git_buf_dispose(&value);
  return out;
}

// The full name of the branch's upstream, from branch.<name>.remote and
// .merge mapped through the remote's fetch refspecs. This is what
// git_branch_upstream does, without git_remote_lookup, which leaks memory in
// libgit2 1.5.
std::optional<std::string> upstream_ref_name(git_repository* repo, const std::string& branch) {
  git_config* raw_cfg = nullptr;
  // A snapshot keeps the branch and remote settings read below consistent with each other if the
  // configuration changes meanwhile.
  if (git_repository_config_snapshot(&raw_cfg, repo) != 0) return std::nullopt;
  Config cfg(raw_cfg);
  auto remote = config_string(cfg.get(), "branch." + branch + ".remote");
  auto merge = config_string(cfg.get(), "branch." + branch + ".merge");
  if (!remote || !merge || remote->empty() || merge->empty()) return std::nullopt;
  // The remote "." stands for this repository itself, so .merge already is the full name of the
  // upstream and no refspec applies.
  if (*remote == ".") return merge;

  // The callback goes to a C function and can capture nothing, so its input and its result travel
  // through this payload.
  struct Search {
    const std::string* merge;
    std::optional<std::string> found;
  } search{&*merge, std::nullopt};
  auto match = [](const git_config_entry* entry, void* payload) -> int {
    auto* s = static_cast<Search*>(payload);
    git_refspec* spec = nullptr;
    // The first refspec that maps the name wins, and later ones are passed over. Returning 0 keeps
    // the iteration going, so one that cannot be parsed does not hide those after it.
    if (s->found || git_refspec_parse(&spec, entry->value, 1) != 0) return 0;
    git_buf out = GIT_BUF_INIT;
    if (git_refspec_src_matches(spec, s->merge->c_str()) && git_refspec_transform(&out, spec, s->merge->c_str()) == 0)
      s->found = std::string(out.ptr, out.size);
    git_buf_dispose(&out);
    git_refspec_free(spec);
    return 0;
  };
  // The return code is not needed: a remote without fetch refspecs leaves `found` empty, which
  // already means no upstream.
  git_config_get_multivar_foreach(cfg.get(), ("remote." + *remote + ".fetch").c_str(), nullptr, match, &search);
  return search.found;
}

// Counts the local commits that the upstream lacks. nullopt means that there is nothing to compare
// with, which differs from 0, where the upstream has them all.
std::optional<uint32_t> ahead_of_upstream(git_repository* repo, const std::string& branch) {
  git_reference* raw = nullptr;
  if (git_branch_lookup(&raw, repo, branch.c_str(), GIT_BRANCH_LOCAL) != 0) return std::nullopt;
  Reference local(raw);
  auto upstream_name = upstream_ref_name(repo, branch);
  // The configuration may name an upstream whose tracking ref does not exist here; that too counts
  // as having none.
  if (!upstream_name || git_reference_lookup(&raw, repo, upstream_name->c_str()) != 0) return std::nullopt;
  Reference upstream(raw);
  // A symbolic reference has no direct target, so either pointer can be null.
  const git_oid* local_id = git_reference_target(local.get());
  const git_oid* upstream_id = git_reference_target(upstream.get());
  if (!local_id || !upstream_id) return std::nullopt;
  size_t ahead = 0, behind = 0;
  if (git_graph_ahead_behind(&ahead, &behind, repo, local_id, upstream_id) != 0) return std::nullopt;
  return static_cast<uint32_t>(ahead);
}

CommitInfo commit_info(const git_commit* commit) {
  CommitInfo info;
  info.id = oid_hex(git_commit_id(commit));
  // A fixed cut that is not checked for uniqueness in the repository; look commits up by the full
  // id.
  info.short_id = info.id.substr(0, 7);
  // git_commit_summary caches into the commit, hence the const_cast.
  info.summary = valid_or_empty(git_commit_summary(const_cast<git_commit*>(commit)));
  if (const git_signature* author = git_commit_author(commit)) {
    info.author_name = valid_or_empty(author->name);
    info.author_email = valid_or_empty(author->email);
  }
  // This is the committer's time, though the name and email above are the author's.
  info.timestamp = git_commit_time(commit);
  unsigned parents = git_commit_parentcount(commit);
  info.parent_ids.reserve(parents);
  for (unsigned i = 0; i < parents; ++i) info.parent_ids.push_back(oid_hex(git_commit_parent_id(commit, i)));
  return info;
}

// Appends without clearing `out`, so that read_refs() can gather local and remote branches in one
// list. After a failure `out` may hold part of the names.
CoreResult<Ok> append_branches(git_repository* repo, git_branch_t type, std::vector<std::string>& out) {
  git_branch_iterator* raw_iter = nullptr;
  if (int rc = git_branch_iterator_new(&raw_iter, repo, type)) return fail(last_git_error(rc));
  BranchIterator iter(raw_iter);
  for (;;) {
    git_reference* raw = nullptr;
    git_branch_t got;
    int rc = git_branch_next(&raw, &got, iter.get());
    if (rc == GIT_ITEROVER) break;
    if (rc) return fail(last_git_error(rc));
    Reference ref(raw);
    const char* name = nullptr;
    if (int rc2 = git_branch_name(&name, ref.get())) return fail(last_git_error(rc2));
    // A name that is not valid UTF-8 is skipped, since a repaired one would name no existing
    // branch.
    if (!utf8::valid(name)) continue;
    std::string_view n(name);
    // "origin/HEAD" only points at another remote branch. The test looks at the ending alone and
    // only for remote branches, so a local branch "x/HEAD" stays listed.
    if (type == GIT_BRANCH_REMOTE && n.size() >= 5 && n.substr(n.size() - 5) == "/HEAD") continue;
    out.emplace_back(n);
  }
  return Ok{};
}

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// Whether `status` holds a change as git counts one: a file only missing
// from the work tree because sparse checkout keeps it out is none.
bool lists_a_change(git_repository* repo, git_status_list* status) {
  const size_t count = git_status_list_entrycount(status);
  if (count == 0) return false;
  git_index* raw = nullptr;
  // Without the index the sparse entries cannot be told apart, so the listed entries count as
  // changes.
  if (git_repository_index(&raw, repo) != 0) return true;
  Index index(raw);
  for (size_t i = 0; i < count; ++i) {
    const git_status_entry* entry = git_status_byindex(status, i);
    // The status must be exactly "deleted in the work tree": an entry that also has a staged
    // change carries more bits and counts as a change, whatever its sparse flag says.
    if (!entry || entry->status != GIT_STATUS_WT_DELETED || !entry->index_to_workdir ||
        !skips_work_tree(index.get(), entry->index_to_workdir->old_file.path))
      return true;
  }
  return false;
}

}  // namespace

CoreResult<Repository> open_repo_exact(std::string_view path) {
  ensure_libgit2();
  auto p = c_path(path);
  if (!p) return fail(CoreError::not_a_repository());
  git_repository* raw = nullptr;
  // NO_SEARCH keeps libgit2 from climbing to a parent, so a plain subfolder of a repository fails
  // here although repo_info() accepts it.
  if (git_repository_open_ext(&raw, p->c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
    return fail(CoreError::not_a_repository());
  return Repository(raw);
}

CoreResult<RepoInfo> repo_info(std::string_view path) {
  Repository repo = open_searching_upward(path);
  if (!repo) return fail(CoreError::not_a_repository());
  const char* workdir = git_repository_workdir(repo.get());
  // A bare repository has no work tree and is reported as no repository at all.
  if (!workdir) return fail(CoreError::not_a_repository());

  RepoInfo info;
  info.root = utf8::lossy(workdir);
  info.name = last_component(info.root);
  read_head(repo.get(), info);

  git_status_options opts;
  git_status_options_init(&opts, GIT_STATUS_OPTIONS_VERSION);
  // Untracked files count as changes, also inside untracked folders; ignored files are not asked
  // for and so do not make the repository dirty.
  opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
  git_status_list* raw_status = nullptr;
  if (int rc = git_status_list_new(&raw_status, repo.get(), &opts)) return fail(last_git_error(rc));
  StatusList status(raw_status);
  info.is_dirty = lists_a_change(repo.get(), status.get());

  // With a detached HEAD there is no branch and the count stays unset. An unborn branch has a
  // name, but its lookup fails and gives nullopt as well.
  if (info.branch) info.ahead_of_upstream = ahead_of_upstream(repo.get(), *info.branch);
  return info;
}

namespace {

// Every commit reachable from HEAD, topologically and by time together; a
// listing pages through this order.
CoreResult<std::shared_ptr<const CommitOrder>> walk_commits(git_repository* repo) {
  // Walks the whole history before returning, whatever the page size, because a cursor can be
  // anywhere in it. A failed step gives up the walk, so a partial order is never returned.
  git_revwalk* raw_walk = nullptr;
  if (int rc = git_revwalk_new(&raw_walk, repo)) return fail(last_git_error(rc));
  Revwalk walk(raw_walk);
  if (int rc = git_revwalk_push_head(walk.get())) return fail(last_git_error(rc));
  if (int rc = git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME)) return fail(last_git_error(rc));
  auto order = std::make_shared<CommitOrder>();
  git_oid id;
  for (;;) {
    int rc = git_revwalk_next(&id, walk.get());
    if (rc == GIT_ITEROVER) break;
    if (rc) return fail(last_git_error(rc));
    order->ids.push_back(id);
  }
  order->place.reserve(order->ids.size());
  // `place` is the reverse of `ids`: it gives a commit's position, so a cursor is found without
  // scanning the list.
  for (size_t i = 0; i < order->ids.size(); ++i) order->place.emplace(order->ids[i], i);
  return std::shared_ptr<const CommitOrder>(std::move(order));
}

using OidSet = std::unordered_set<git_oid, CommitOrder::OidHash, CommitOrder::OidEqual>;

// The commits of a shallow clone whose parents it does not have, which git
// takes for commits without parents; empty for a clone that is not shallow.
OidSet shallow_boundary(git_repository* repo) {
  OidSet boundary;
  if (git_repository_is_shallow(repo) != 1) return boundary;
  // The common directory is used because linked work trees share one list of boundary commits. The
  // file name is appended directly, relying on the slash that ends libgit2's directory paths.
  std::ifstream file(std::string(git_repository_commondir(repo)) + "shallow");
  git_oid id;
  for (std::string line; std::getline(file, line);)
    if (line.size() >= GIT_OID_HEXSZ && git_oid_fromstrn(&id, line.data(), GIT_OID_HEXSZ) == 0) boundary.insert(id);
  return boundary;
}

// The listing's order for a shallow clone, where libgit2's walk fails at
// the first parent the clone lacks: the commits reachable from `head`
// without crossing `boundary`, none before all of its children, and of
// those that may come next the newest by commit time first (as a walk
// sorted topologically and by time gives them).
CoreResult<std::shared_ptr<const CommitOrder>> walk_shallow(git_repository* repo, const git_oid& head,
                                                            const OidSet& boundary) {
  // Parents are kept as indices into `nodes`, not as pointers, because the vector moves its
  // elements when it grows.
  struct Node {
    git_oid id;
    git_time_t time = 0;
    std::vector<size_t> parents;
    size_t children_left = 0;  // children not yet listed
  };
  std::vector<Node> nodes{{head, 0, {}, 0}};
  auto order = std::make_shared<CommitOrder>();
  order->place.emplace(head, 0);  // each id's node while walking
  // First pass: find each reachable commit once, note its time and count its children. Nothing can
  // be listed yet, since a child of a known commit may still turn up.
  for (std::vector<size_t> todo{0}; !todo.empty();) {
    const size_t n = todo.back();
    todo.pop_back();
    git_commit* raw = nullptr;
    if (int rc = git_commit_lookup(&raw, repo, &nodes[n].id)) return fail(last_git_error(rc));
    Commit commit(raw);
    nodes[n].time = git_commit_time(commit.get());
    // This comes after the time is noted, since a boundary commit is itself listed; only its
    // parents are left alone.
    if (boundary.contains(nodes[n].id)) continue;
    for (unsigned i = 0, count = git_commit_parentcount(commit.get()); i < count; ++i) {
      // A commit already reached through another child keeps its node: emplace changes nothing
      // then, and `it` gives the index it already has.
      auto [it, fresh] = order->place.emplace(*git_commit_parent_id(commit.get(), i), nodes.size());
      if (fresh) {
        nodes.push_back({it->first, 0, {}, 0});
        todo.push_back(it->second);
      }
      // nodes[n] is indexed afresh here, as the push_back above may have moved the nodes.
      nodes[n].parents.push_back(it->second);
      // Counted per parent link, so a commit that names the same parent twice adds two here and
      // takes two away when it is listed.
      ++nodes[it->second].children_left;
    }
  }
  // Equal times go in the order the commits were found.
  auto later = [&](size_t a, size_t b) {
    // priority_queue puts the greatest element on top, so "less" means listed later: of times 50
    // and 90, the commit with 90 comes out first.
    return nodes[a].time != nodes[b].time ? nodes[a].time < nodes[b].time : a > b;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> next(later);
  // Only the head can start, because every other node was reached through a child.
  next.push(0);
  order->ids.reserve(nodes.size());
  while (!next.empty()) {
    const size_t n = next.top();
    next.pop();
    order->ids.push_back(nodes[n].id);
    // A parent becomes a candidate when its last child is listed. If head H has parents A and B,
    // and B also has parent A, then A starts at 2: listing H leaves 1, listing B leaves 0, so A
    // follows B even if its time is newer.
    for (size_t p : nodes[n].parents)
      if (--nodes[p].children_left == 0) next.push(p);
  }
  // Until now `place` held node indices. It has to be emptied first, because emplace would keep
  // those old values instead of storing the positions in the listing.
  order->place.clear();
  for (size_t i = 0; i < order->ids.size(); ++i) order->place.emplace(order->ids[i], i);
  return std::shared_ptr<const CommitOrder>(std::move(order));
}

// A cursor is met only by the full id in lower case, as the listing writes it.
std::optional<git_oid> cursor_id(std::string_view cursor) {
  if (cursor.size() != GIT_OID_HEXSZ) return std::nullopt;
  for (char c : cursor)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  git_oid id;
  if (git_oid_fromstrn(&id, cursor.data(), cursor.size()) != 0) return std::nullopt;
  return id;
}

}  // namespace

CoreResult<std::vector<CommitInfo>> read_commits(std::string_view path, size_t limit,
                                                 std::optional<std::string_view> cursor) {
  auto opened = lease_repo_exact(path);
  if (!opened) return fail(opened.error());
  // Borrowed from the lease: `opened` has to live for as long as `repo` is used.
  git_repository* repo = opened->get();
  std::vector<CommitInfo> commits;
  // Tested after opening, so a wrong path is an error even when no commits are asked for.
  if (limit == 0) return commits;

  git_reference* raw_head = nullptr;
  // A repository without a first commit has no HEAD to resolve; it gives an empty list, not an
  // error.
  if (git_repository_head(&raw_head, repo) != 0) return commits;
  Reference head(raw_head);
  const git_oid* head_target = git_reference_target(head.get());
  if (!head_target) return commits;
  const git_oid head_id = *head_target;

  // The whole order is walked once per repository and HEAD; later pages
  // find their place in it. A shallow clone's is walked for each page, as
  // fetching more history changes it under the same HEAD.
  const OidSet boundary = shallow_boundary(repo);
  RepoPool& pool = shared_repo_pool();
  auto order = boundary.empty() ? pool.find_order(opened->identity(), head_id) : nullptr;
  if (!order) {
    auto walked = boundary.empty() ? walk_commits(repo) : walk_shallow(repo, head_id, boundary);
    if (!walked) return fail(walked.error());
    order = std::move(*walked);
    // HEAD is part of the key, so once it moves, the next page walks a new order and looks its
    // cursor up there.
    if (boundary.empty()) pool.keep_order(opened->identity(), head_id, order);
  }

  size_t from = 0;
  if (cursor) {
    const auto id = cursor_id(*cursor);
    const auto it = id ? order->place.find(*id) : order->place.end();
    // A malformed cursor, or one that is not in the current history, gives an empty page, just as
    // the end of the list does.
    if (it == order->place.end()) return commits;
    // The cursor is the last commit of the previous page, so this page starts one after it.
    from = it->second + 1;
  }
  // The limit is cut to what is left before it is added, so a huge limit cannot overflow. With 120
  // commits and limit 50, a cursor at place 49 gives 50 to 100, and one at 99 gives 100 to 120.
  const size_t to = from + std::min(limit, order->ids.size() - from);
  // Only a starting size: a large page grows the vector as commits are read.
  commits.reserve(std::min<size_t>(to - from, 256));
  for (size_t i = from; i < to; ++i) {
    git_commit* raw_commit = nullptr;
    if (int rc = git_commit_lookup(&raw_commit, repo, &order->ids[i])) return fail(last_git_error(rc));
    Commit commit(raw_commit);
    commits.push_back(commit_info(commit.get()));
    if (boundary.contains(order->ids[i])) commits.back().parent_ids.clear();  // as git lists it
  }
  return commits;
}

CoreResult<Refs> read_refs(std::string_view path) {
  auto opened = open_repo_exact(path);
  if (!opened) return fail(opened.error());
  git_repository* repo = opened->get();

  Refs refs;
  if (auto st = append_branches(repo, GIT_BRANCH_LOCAL, refs.branches); !st) return fail(st.error());
  if (auto st = append_branches(repo, GIT_BRANCH_REMOTE, refs.branches); !st) return fail(st.error());
  std::stable_sort(refs.branches.begin(), refs.branches.end());
  // A local branch may be called "origin/main" just like a remote one, and then the name is kept
  // once. unique() drops only neighbours, hence the sort before it.
  refs.branches.erase(std::unique(refs.branches.begin(), refs.branches.end()), refs.branches.end());

  auto collect = [](const char* name, git_oid*, void* payload) -> int {
    // 0 tells libgit2 to go on, so a tag whose name is not valid UTF-8 is skipped without ending
    // the listing.
    if (!utf8::valid(name)) return 0;
    std::string_view n(name);
    if (starts_with(n, kTagsPrefix)) n.remove_prefix(kTagsPrefix.size());
    static_cast<std::vector<std::string>*>(payload)->emplace_back(n);
    return 0;
  };
  if (int rc = git_tag_foreach(repo, collect, &refs.tags)) return fail(last_git_error(rc));
  std::sort(refs.tags.begin(), refs.tags.end());
  return refs;
}

// Takes the branch that origin's HEAD points to. Fails only when the repository cannot be opened;
// no such ref, or one that is not symbolic or points elsewhere, gives an empty optional.
CoreResult<std::optional<std::string>> find_base_branch(std::string_view path) {
  auto opened = open_repo_exact(path);
  if (!opened) return fail(opened.error());
  // A typed empty value, because a bare std::nullopt would need two conversions to become the
  // result, and a return allows one.
  std::optional<std::string> none;
  git_reference* raw = nullptr;
  if (git_reference_lookup(&raw, opened->get(), "refs/remotes/origin/HEAD") != 0) return none;
  Reference ref(raw);
  const char* target = git_reference_symbolic_target(ref.get());
  if (!target || !starts_with(target, kRemotesPrefix)) return none;
  // The remote's name stays in front: "refs/remotes/origin/main" gives "origin/main".
  return std::optional<std::string>(utf8::lossy(std::string_view(target).substr(kRemotesPrefix.size())));
}

Repository discover_repo(std::string_view path) { return open_searching_upward(path); }

bool skips_work_tree(git_index* index, const char* path) {
  if (!index || !path) return false;
  // Stage 0 is the normal entry. A path in conflict has only higher stages, so it is not found and
  // counts as not skipped.
  const git_index_entry* entry = git_index_get_bypath(index, path, 0);
  return entry && (entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) != 0;
}

bool is_path_ignored(git_repository* repo, std::string_view path) {
  auto p = c_path(path);
  if (!repo || !p) return false;
  int ignored = 0;
  // An error counts as not ignored, so callers cannot tell a failed check from a plain no.
  return git_ignore_path_is_ignored(&ignored, repo, p->c_str()) == 0 && ignored == 1;
}

// Unset optional fields are written as null, so every key is present, and the ordered JSON type
// keeps the keys in the order set here.
Json to_json(const RepoInfo& info) {
  Json j;
  j["root"] = info.root;
  j["name"] = info.name;
  j["branch"] = optional_json(info.branch);
  j["head"] = optional_json(info.head);
  j["isDirty"] = info.is_dirty;
  j["aheadOfUpstream"] = info.ahead_of_upstream ? Json(*info.ahead_of_upstream) : Json(nullptr);
  return j;
}

Json to_json(const CommitInfo& commit) {
  Json j;
  j["id"] = commit.id;
  j["shortId"] = commit.short_id;
  j["summary"] = commit.summary;
  j["authorName"] = commit.author_name;
  j["authorEmail"] = commit.author_email;
  j["timestamp"] = commit.timestamp;
  j["parentIds"] = commit.parent_ids;
  return j;
}

Json to_json(const std::vector<CommitInfo>& commits) {
  // Made an array from the start, so that no commits give [] and not null.
  Json j = Json::array();
  for (const auto& c : commits) j.push_back(to_json(c));
  return j;
}

Json to_json(const Refs& refs) {
  Json j;
  j["branches"] = refs.branches;
  j["tags"] = refs.tags;
  return j;
}

}  // namespace tavro::core
