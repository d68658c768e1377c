/*
 * Works out which repository a path belongs to and how many files a chosen change touches, by
 * running git. git_preflight resolves the path, asks git for the top folder, then has source_paths
 * list the changed files as a set. Refs stored in the source are replaced by full commit ids on
 * the way, and the source is handed back in that form. A failure at any of these git steps returns
 * at once with a text error.
 */
#include "mcp/preflight.h"

#include <system_error>
#include <variant>

#include "core/platform/process.h"
#include "core/platform/utf8.h"

namespace tavro::mcp {
namespace fs = std::filesystem;
namespace {

std::string text_of(const fs::path& p) { return utf8::lossy(p.string()); }

// Only full 40-digit hex ids pass; shortened or 64-digit ones are refused.
bool is_commit_id(const std::string& s) {
  if (s.size() != 40) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// The change's paths by its kind, with `source` resolved in place.
Result<PathSet> source_paths(const fs::path& root, DiffSource& source) {
  if (std::holds_alternative<DiffSource::WorkingTree>(source.value)) return working_tree_files(root);
  if (auto* c = std::get_if<DiffSource::Commit>(&source.value)) {
    auto id = resolve_commit(root, c->rev);
    if (!id) return fail(id.error());
    // --root makes a commit without a parent list its files, and --no-commit-id keeps the id out
    // of what is read as paths.
    auto out = run_git(root, {"diff-tree", "--root", "--no-commit-id", "--name-only", "-r", *id});
    if (!out) return fail(out.error());
    c->rev = *id;
    return output_lines(std::move(*out));
  }
  if (auto* r = std::get_if<DiffSource::Range>(&source.value)) {
    auto base = resolve_commit(root, r->base);
    if (!base) return fail(base.error());
    auto head = resolve_commit(root, r->head);
    if (!head) return fail(head.error());
    // Three dots compare head with the merge base, so changes made only on the base side do not
    // count.
    auto out = run_git(root, {"diff", "--name-only", *base + "..." + *head});
    if (!out) return fail(out.error());
    r->base = *base;
    r->head = *head;
    return output_lines(std::move(*out));
  }
  auto& b = std::get<DiffSource::BranchVsBase>(source.value);
  if (!b.base) return fail(std::string("branchVsBase requires a base ref"));
  auto base = resolve_commit(root, *b.base);
  if (!base) return fail(base.error());
  auto head = resolve_commit(root, "HEAD");
  if (!head) return fail(head.error());
  auto out = run_git(root, {"diff", "--name-only", *base + "..." + *head});
  if (!out) return fail(out.error());
  // Committed and uncommitted changes are joined in one set, so a file in both counts once.
  PathSet paths = output_lines(std::move(*out));
  auto tree = working_tree_files(root);
  if (!tree) return fail(tree.error());
  collect_paths(paths, std::move(*tree));
  b.base = *base;
  return paths;
}

// Captured output as a text, without white space at either end.
std::string trimmed(std::string_view raw) { return utf8::lossy(utf8::trim(raw)); }

}  // namespace

Result<std::string> run_git(const fs::path& folder, const std::vector<std::string>& args) {
  process::Command cmd;
  cmd.program = "git";
  cmd.args = {"-C", folder.string()};
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  auto ran = process::run(cmd);
  if (!ran) return fail("could not run git: " + ran.error());
  if (ran->success()) return trimmed(ran->out);
  std::string err = trimmed(ran->err);
  // Git's own message is preferred; the joined arguments serve only when it printed none.
  if (!err.empty()) return fail(std::move(err));
  std::string joined;
  for (const auto& a : args) joined += (joined.empty() ? "" : " ") + a;
  return fail("git " + joined + " failed");
}

Result<std::string> resolve_commit(const fs::path& folder, const std::string& ref) {
  // --end-of-options keeps a ref that starts with a dash from being read as an option, and
  // ^{commit} turns an annotated tag into the commit it points to.
  auto out = run_git(folder, {"rev-parse", "--verify", "--end-of-options", ref + "^{commit}"});
  if (!out) return fail("could not resolve ref " + ref + " to a commit");
  if (!is_commit_id(*out)) return fail("git resolved " + ref + " to an invalid commit id");
  return out;
}

Result<PathSet> working_tree_files(const fs::path& folder) {
  auto tracked = run_git(folder, {"diff", "--name-only", "HEAD"});
  if (!tracked) return fail(tracked.error());
  PathSet paths = output_lines(std::move(*tracked));
  // ls-files lists only what lies below the folder, relative to it, while diff by default names
  // paths from the repository root; the two agree because source_paths passes the root.
  auto untracked = run_git(folder, {"ls-files", "--others", "--exclude-standard"});
  if (!untracked) return fail(untracked.error());
  collect_paths(paths, output_lines(std::move(*untracked)));
  return paths;
}

PathSet output_lines(std::string output) {
  PathSet paths;
  size_t start = 0;
  while (start <= output.size()) {
    size_t nl = output.find('\n', start);
    size_t end = nl == std::string::npos ? output.size() : nl;
    size_t stop = end;
    // A CR is dropped only when a line feed follows it: "a\r\n\nb" gives a and b, and the empty
    // line between is skipped.
    if (nl != std::string::npos && stop > start && output[stop - 1] == '\r') --stop;
    if (stop > start) paths.insert(output.substr(start, stop - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return paths;
}

// merge moves entries over without copying; a path already in target stays behind in more.
void collect_paths(PathSet& target, PathSet&& more) { target.merge(more); }

Result<DiffPreflight> git_preflight(const std::string& path, DiffSource source) {
  std::error_code ec;
  // canonical fails on a path that does not exist, so this also checks existence.
  fs::path canon = fs::canonical(fs::path(path), ec);
  if (ec) return fail("could not resolve path " + path + ": " + ec.message());

  fs::path folder = canon;
  auto st = fs::status(canon, ec);
  // Git's -C needs a folder, so a file is replaced by its parent.
  if (!ec && !fs::is_directory(st)) {
    if (!canon.has_parent_path() || canon.parent_path() == canon)
      return fail(text_of(canon) + " has no parent directory");
    folder = canon.parent_path();
  }

  auto top = run_git(folder, {"rev-parse", "--show-toplevel"});
  if (!top) return fail(text_of(canon) + " is not inside a Git repository");
  fs::path root = fs::canonical(fs::path(*top), ec);
  if (ec) return fail("could not canonicalize repository root " + *top + ": " + ec.message());

  auto paths = source_paths(root, source);
  if (!paths) return fail(paths.error());
  return DiffPreflight{text_of(root), std::move(source), paths->size()};
}

}  // namespace tavro::mcp
