#include "core/diff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/language.h"
#include "core/platform/utf8.h"
#include "core/repo.h"

namespace tavro::core {
namespace {

using Json = nlohmann::ordered_json;

git_diff_options common_options() {
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.context_lines = 3;
  opts.flags |= GIT_DIFF_INCLUDE_TYPECHANGE;
  return opts;
}

bool is_full_hex_id(std::string_view rev) {
  if (rev.size() != GIT_OID_HEXSZ) return false;
  for (char c : rev)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

FileStatus file_status(git_delta_t status) {
  switch (status) {
    case GIT_DELTA_ADDED:
    case GIT_DELTA_UNTRACKED:
      return FileStatus::Added;
    case GIT_DELTA_DELETED:
      return FileStatus::Deleted;
    case GIT_DELTA_RENAMED:
      return FileStatus::Renamed;
    case GIT_DELTA_TYPECHANGE:
      return FileStatus::Typechange;
    default:
      return FileStatus::Modified;
  }
}

std::string_view trim_line_end(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<uint32_t> line_number(int n) {
  if (n < 0) return std::nullopt;
  return static_cast<uint32_t>(n);
}

CoreResult<Tree> tree_of(const git_commit* commit) {
  git_tree* raw = nullptr;
  if (int rc = git_commit_tree(&raw, commit)) return fail(last_git_error(rc));
  return Tree(raw);
}

CoreResult<Hunk> build_hunk(git_patch* patch, size_t h) {
  const git_diff_hunk* gh = nullptr;
  size_t line_count = 0;
  if (int rc = git_patch_get_hunk(&gh, &line_count, patch, h)) return fail(last_git_error(rc));
  Hunk hunk;
  std::string_view header(gh->header, strnlen(gh->header, gh->header_len));
  while (!header.empty() && header.back() == '\n') header.remove_suffix(1);
  hunk.header = utf8::lossy(header);
  hunk.old_start = static_cast<uint32_t>(gh->old_start);
  hunk.old_lines = static_cast<uint32_t>(gh->old_lines);
  hunk.new_start = static_cast<uint32_t>(gh->new_start);
  hunk.new_lines = static_cast<uint32_t>(gh->new_lines);
  hunk.lines.reserve(line_count);
  for (size_t l = 0; l < line_count; ++l) {
    const git_diff_line* gl = nullptr;
    if (int rc = git_patch_get_line_in_hunk(&gl, patch, h, l)) return fail(last_git_error(rc));
    LineKind kind;
    switch (gl->origin) {
      case GIT_DIFF_LINE_ADDITION:
        kind = LineKind::Add;
        break;
      case GIT_DIFF_LINE_DELETION:
        kind = LineKind::Del;
        break;
      case GIT_DIFF_LINE_CONTEXT_EOFNL:
      case GIT_DIFF_LINE_ADD_EOFNL:
      case GIT_DIFF_LINE_DEL_EOFNL:
      case GIT_DIFF_LINE_FILE_HDR:
      case GIT_DIFF_LINE_HUNK_HDR:
      case GIT_DIFF_LINE_BINARY:
        continue;
      default:
        kind = LineKind::Context;
    }
    DiffLine& line = hunk.lines.emplace_back();
    line.kind = kind;
    line.old_no = line_number(gl->old_lineno);
    line.new_no = line_number(gl->new_lineno);
    line.content = utf8::lossy(trim_line_end(std::string_view(gl->content, gl->content_len)));
  }
  return hunk;
}

}  // namespace

CoreResult<FileDiff> build_file_diff(git_diff* diff, size_t index) {
  const git_diff_delta* delta = git_diff_get_delta(diff, index);
  if (!delta) {
    std::fputs("delta index in range\n", stderr);
    std::abort();
  }
  FileDiff file;
  file.status = file_status(delta->status);
  const char* path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
  if (path) file.path = utf8::lossy(path);
  if (delta->status == GIT_DELTA_RENAMED && delta->old_file.path) file.old_path = utf8::lossy(delta->old_file.path);
  if (auto lang = detect_language(file.path)) file.lang = std::string(*lang);

  git_patch* raw = nullptr;
  if (int rc = git_patch_from_diff(&raw, diff, index)) return fail(last_git_error(rc));
  Patch patch(raw);
  if (!patch) {
    file.binary = delta->status != GIT_DELTA_RENAMED && (delta->flags & GIT_DIFF_FLAG_BINARY);
    return file;
  }
  file.binary = (git_patch_get_delta(patch.get())->flags & GIT_DIFF_FLAG_BINARY) != 0;
  const size_t hunks = git_patch_num_hunks(patch.get());
  file.hunks.reserve(hunks);
  for (size_t h = 0; h < hunks; ++h) {
    auto hunk = build_hunk(patch.get(), h);
    if (!hunk) return fail(hunk.error());
    for (const DiffLine& line : hunk->lines) {
      if (line.kind == LineKind::Add) ++file.adds;
      if (line.kind == LineKind::Del) ++file.dels;
    }
    emphasize_hunk(hunk->lines);
    file.hunks.push_back(std::move(*hunk));
  }
  return file;
}

CoreResult<DiffModel> build_diff_model(git_diff* diff) {
  DiffModel model;
  const size_t count = git_diff_num_deltas(diff);
  model.files.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    auto file = build_file_diff(diff, i);
    if (!file) return fail(file.error());
    model.total_adds += file->adds;
    model.total_dels += file->dels;
    model.files.push_back(std::move(*file));
  }
  return model;
}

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

CoreResult<DiffModel> finish(git_diff* raw) {
  Diff diff(raw);
  if (auto st = detect_renames(diff.get()); !st) return fail(st.error());
  return build_diff_model(diff.get());
}

}  // namespace

CoreResult<DiffModel> diff_working_tree(std::string_view path) {
  auto opened = open_repo_exact(path);
  if (!opened) return fail(opened.error());
  git_repository* repo = opened->get();

  Tree old_tree;
  git_reference* raw_head = nullptr;
  if (git_repository_head(&raw_head, repo) == 0) {
    Reference head(raw_head);
    git_object* peeled = nullptr;
    if (int rc = git_reference_peel(&peeled, head.get(), GIT_OBJECT_TREE)) return fail(last_git_error(rc));
    old_tree.reset(reinterpret_cast<git_tree*>(peeled));
  }
  git_diff_options opts = common_options();
  opts.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS | GIT_DIFF_SHOW_UNTRACKED_CONTENT;
  git_diff* diff = nullptr;
  if (int rc = git_diff_tree_to_workdir_with_index(&diff, repo, old_tree.get(), &opts)) return fail(last_git_error(rc));
  return finish(diff);
}

CoreResult<DiffModel> diff_commit(std::string_view path, std::string_view rev) {
  auto opened = open_repo_exact(path);
  if (!opened) return fail(opened.error());
  git_repository* repo = opened->get();
  auto commit = resolve_revision(repo, rev);
  if (!commit) return fail(commit.error());
  auto new_tree = tree_of(commit->get());
  if (!new_tree) return fail(new_tree.error());

  Tree old_tree;
  git_commit* raw_parent = nullptr;
  if (git_commit_parent(&raw_parent, commit->get(), 0) == 0) {
    Commit parent(raw_parent);
    auto tree = tree_of(parent.get());
    if (!tree) return fail(tree.error());
    old_tree = std::move(*tree);
  }
  git_diff_options opts = common_options();
  git_diff* diff = nullptr;
  if (int rc = git_diff_tree_to_tree(&diff, repo, old_tree.get(), new_tree->get(), &opts))
    return fail(last_git_error(rc));
  return finish(diff);
}

CoreResult<DiffModel> diff_range(std::string_view path, std::string_view base, std::string_view head) {
  auto opened = open_repo_exact(path);
  if (!opened) return fail(opened.error());
  git_repository* repo = opened->get();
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

  git_diff_options opts = common_options();
  git_diff* diff = nullptr;
  if (int rc = git_diff_tree_to_tree(&diff, repo, old_tree->get(), new_tree->get(), &opts))
    return fail(last_git_error(rc));
  return finish(diff);
}

const char* to_string(FileStatus status) {
  switch (status) {
    case FileStatus::Added:
      return "added";
    case FileStatus::Modified:
      return "modified";
    case FileStatus::Deleted:
      return "deleted";
    case FileStatus::Renamed:
      return "renamed";
    case FileStatus::Typechange:
      return "typechange";
  }
  return "modified";
}

const char* to_string(LineKind kind) {
  switch (kind) {
    case LineKind::Context:
      return "context";
    case LineKind::Add:
      return "add";
    case LineKind::Del:
      return "del";
  }
  return "context";
}

namespace {

Json optional_json(const std::optional<uint32_t>& n) { return n ? Json(*n) : Json(nullptr); }
Json optional_json(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

Json line_json(const DiffLine& line) {
  Json j;
  j["kind"] = to_string(line.kind);
  j["oldNo"] = optional_json(line.old_no);
  j["newNo"] = optional_json(line.new_no);
  j["content"] = line.content;
  if (!line.emphasis.empty()) {
    Json spans = Json::array();
    for (const EmphasisSpan& s : line.emphasis) {
      Json span;
      span["start"] = s.start;
      span["end"] = s.end;
      spans.push_back(std::move(span));
    }
    j["emphasis"] = std::move(spans);
  }
  return j;
}

Json hunk_json(const Hunk& hunk) {
  Json j;
  j["header"] = hunk.header;
  j["oldStart"] = hunk.old_start;
  j["oldLines"] = hunk.old_lines;
  j["newStart"] = hunk.new_start;
  j["newLines"] = hunk.new_lines;
  Json lines = Json::array();
  for (const DiffLine& line : hunk.lines) lines.push_back(line_json(line));
  j["lines"] = std::move(lines);
  return j;
}

Json file_json(const FileDiff& file) {
  Json j;
  j["path"] = file.path;
  j["oldPath"] = optional_json(file.old_path);
  j["status"] = to_string(file.status);
  j["binary"] = file.binary;
  j["lang"] = optional_json(file.lang);
  j["adds"] = file.adds;
  j["dels"] = file.dels;
  Json hunks = Json::array();
  for (const Hunk& hunk : file.hunks) hunks.push_back(hunk_json(hunk));
  j["hunks"] = std::move(hunks);
  return j;
}

}  // namespace

Json to_json(const DiffModel& model) {
  Json j;
  Json files = Json::array();
  for (const FileDiff& file : model.files) files.push_back(file_json(file));
  j["files"] = std::move(files);
  j["totalAdds"] = model.total_adds;
  j["totalDels"] = model.total_dels;
  return j;
}

}  // namespace tavro::core
