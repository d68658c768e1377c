#include "core/diff_wire.h"

#include <charconv>
#include <cstring>

#include "core/built_files.h"
#include "core/diff_model.h"
#include "core/diff_plan.h"
#include "core/repo_pool.h"

namespace tavro::core {
namespace {

// The first byte from `i` on that needs escaping (or the end), eight bytes at
// a time: the texts are long and mostly plain.
size_t skip_plain(std::string_view s, size_t i) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  auto has_zero = [](uint64_t v) { return (v - ones) & ~v & highs; };
  while (i + 8 <= s.size()) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    const uint64_t control = (w - ones * 0x20) & ~w & highs;  // a byte below 0x20
    if (control | has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\'))) break;
    i += 8;
  }
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == '"' || c == '\\') break;
    ++i;
  }
  return i;
}

constexpr std::string_view kHead = "{\"files\":[";

// Compact JSON with nlohmann's escaping, as dump() writes the model's tree
// (the texts of the model are valid UTF-8, as the engine makes them).
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void raw(std::string_view s) { out_.append(s); }

  void string(std::string_view s) {
    raw("\"");
    size_t plain = 0;
    for (size_t i = 0; (i = skip_plain(s, i)) < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      raw(s.substr(plain, i - plain));
      plain = i + 1;
      switch (c) {
        case '"': raw("\\\""); break;
        case '\\': raw("\\\\"); break;
        case '\b': raw("\\b"); break;
        case '\f': raw("\\f"); break;
        case '\n': raw("\\n"); break;
        case '\r': raw("\\r"); break;
        case '\t': raw("\\t"); break;
        default: {
          static const char hex[] = "0123456789abcdef";
          const char esc[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
          raw(std::string_view(esc, sizeof esc));
        }
      }
    }
    raw(s.substr(plain));
    raw("\"");
  }

  void number(uint64_t n) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    raw(std::string_view(buf, static_cast<size_t>(end - buf)));
  }

  void optional(const std::optional<uint32_t>& n) {
    if (n)
      number(*n);
    else
      raw("null");
  }

  void optional(const std::optional<std::string>& s) {
    if (s)
      string(*s);
    else
      raw("null");
  }

  template <class T, class F>
  void list(const std::vector<T>& items, F each) {
    raw("[");
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) raw(",");
      each(items[i]);
    }
    raw("]");
  }

  // Of the model's files, hunks and lines, or of their views.
  template <class Line>
  void line(const Line& l) {
    raw("{\"kind\":\"");
    raw(to_string(l.kind));
    raw("\",\"oldNo\":");
    optional(l.old_no);
    raw(",\"newNo\":");
    optional(l.new_no);
    raw(",\"content\":");
    string(l.content);
    if (!l.emphasis.empty()) {
      raw(",\"emphasis\":[");
      for (size_t i = 0; i < l.emphasis.size(); ++i) {
        raw(i ? ",{\"start\":" : "{\"start\":");
        number(l.emphasis[i].start);
        raw(",\"end\":");
        number(l.emphasis[i].end);
        raw("}");
      }
      raw("]");
    }
    raw("}");
  }

  template <class HunkT>
  void hunk(const HunkT& h) {
    raw("{\"header\":");
    string(h.header);
    raw(",\"oldStart\":");
    number(h.old_start);
    raw(",\"oldLines\":");
    number(h.old_lines);
    raw(",\"newStart\":");
    number(h.new_start);
    raw(",\"newLines\":");
    number(h.new_lines);
    raw(",\"lines\":");
    list(h.lines, [&](const auto& l) { line(l); });
    raw("}");
  }

  // Answers where the hunk list starts in the text.
  template <class File>
  size_t file(const File& f) {
    raw("{\"path\":");
    string(f.path);
    raw(",\"oldPath\":");
    optional(f.old_path);
    raw(",\"status\":\"");
    raw(to_string(f.status));
    raw("\",\"binary\":");
    raw(f.binary ? "true" : "false");
    raw(",\"lang\":");
    optional(f.lang);
    raw(",\"adds\":");
    number(f.adds);
    raw(",\"dels\":");
    number(f.dels);
    raw(",\"hunks\":");
    const size_t hunks_at = out_.size();
    list(f.hunks, [&](const auto& h) { hunk(h); });
    raw("}");
    return hunks_at;
  }

  void tail(uint32_t total_adds, uint32_t total_dels) {
    raw("],\"totalAdds\":");
    number(total_adds);
    raw(",\"totalDels\":");
    number(total_dels);
    raw("}");
  }

 private:
  std::string& out_;
};

template <class File>
FileJson written(const File& file) {
  auto text = std::make_shared<std::string>();
  // Room for the texts and a typical line's keys, so that one allocation
  // usually does.
  size_t guess = 128 + file.path.size();
  for (const auto& h : file.hunks) {
    guess += 96 + h.header.size();
    for (const auto& l : h.lines) guess += 64 + l.content.size() + 32 * l.emphasis.size();
  }
  text->reserve(guess);
  const size_t hunks_at = Writer(*text).file(file);
  return {std::move(text), hunks_at};
}

// The attributes of each path that decide how libgit2 reads and shows it.
std::vector<std::string> path_attributes(git_repository* repo, const std::vector<std::string>& paths) {
  std::vector<std::string> out(paths.size());
  for (size_t i = 0; i < paths.size(); ++i)
    if (!add_attributes(out[i], repo, paths[i].c_str())) out[i] = "!";
  return out;
}

}  // namespace

FileJson file_json(const FileDiff& file) { return written(file); }
FileJson file_json(const FileView& file) { return written(file); }

void WireWriter::put(std::string_view piece) {
  size_ += piece.size();
  if (out_) (*out_)(piece);
}

void WireWriter::file(FileJson json) {
  put(hunk_lists_.empty() ? kHead : std::string_view(","));
  const size_t at = size_;
  hunk_lists_.push_back({at + json.hunks_at, json.text->size() - 1 - json.hunks_at});
  put(*json.text);
  if (!out_) files_.push_back(std::move(json.text));
}

void WireWriter::finish(uint32_t total_adds, uint32_t total_dels) {
  std::string tail;
  if (hunk_lists_.empty()) tail = kHead;
  Writer(tail).tail(total_adds, total_dels);
  put(tail);
  if (!out_) tail_ = std::move(tail);
}

DiffWire WireWriter::take() && {
  DiffWire wire;
  wire.hunk_lists = std::move(hunk_lists_);
  if (out_) return wire;
  wire.text.reserve(size_);
  for (size_t i = 0; i < files_.size(); ++i) {
    wire.text.append(i ? std::string_view(",") : kHead);
    wire.text.append(*files_[i]);
  }
  wire.text.append(tail_);
  return wire;
}

namespace {

// Runs the plan `make_plan` makes into a wire, `reuse` and `on_listed` as
// for run_plan.
CoreResult<DiffWire> wire_of(std::string_view path, const MakePlan& make_plan, FileReuse reuse = FileReuse::kept_files,
                             const OnListed& on_listed = {}) {
  DiffWire wire;
  auto st = with_plan(path, make_plan, [&](git_repository* repo, const DiffPlan& plan) -> CoreResult<Ok> {
    WireWriter out;
    auto run = run_plan(path, repo, plan, out, reuse, on_listed);
    if (run) wire = std::move(out).take();
    return run;
  });
  if (!st) return fail(st.error());
  return wire;
}

}  // namespace

CoreResult<DiffWire> working_tree_diff_wire(std::string_view path) { return working_tree_diff_wire(path, OnListed()); }

// Tried twice as a whole: the text of a failed try is dropped with it.
CoreResult<DiffWire> working_tree_diff_wire(std::string_view path, const OnListed& on_listed) {
  CoreResult<DiffWire> out = DiffWire{};
  auto st = tried_twice(path, [&](bool second) -> CoreResult<Ok> {
    out = wire_of(path, working_tree_try(second), FileReuse::kept_files, on_listed);
    if (!out) return fail(out.error());
    return Ok{};
  });
  if (!st) return fail(st.error());
  return out;
}

// A commit's diff is kept in the pool whole: nothing but the configuration
// and the paths' attributes can change it, and both are checked before
// reuse. So its files are not looked up among the last diff's, which would
// read every path's attributes a second time and put the commit's files in
// place of the working tree's.
CoreResult<DiffWire> commit_diff_wire(std::string_view path, std::string_view rev) {
  auto opened = lease_repo_exact(path);
  if (!opened) return fail(opened.error());
  git_repository* repo = opened->get();
  auto commit = resolve_revision(repo, rev);
  if (!commit) return fail(commit.error());
  const git_oid id = *git_commit_id(commit->get());
  RepoPool& pool = shared_repo_pool();
  if (auto kept = pool.find_diff(*opened, id); kept && path_attributes(repo, kept->paths) == kept->attributes)
    return DiffWire{kept->json, kept->hunk_lists};
  auto plan = commit_plan(commit->get());
  if (!plan) return fail(plan.error());
  auto kept = std::make_shared<KeptDiff>();
  // Read before any file is built, so that a change while it runs is seen next time.
  auto listed = [&](git_diff* diff) {
    kept->paths = delta_paths(diff);
    kept->attributes = path_attributes(repo, kept->paths);
  };
  WireWriter out;
  if (auto st = run_plan(path, repo, *plan, out, FileReuse::none, listed); !st) return fail(st.error());
  DiffWire wire = std::move(out).take();
  if (pool.may_keep_diff(wire.text.size())) {
    kept->json = wire.text;
    kept->hunk_lists = wire.hunk_lists;
    pool.keep_diff(*opened, id, std::move(kept));
  }
  return wire;
}

CoreResult<DiffWire> range_diff_wire(std::string_view path, std::string_view base, std::string_view head) {
  return wire_of(path, [&](git_repository* repo) { return range_plan(repo, base, head); });
}

}  // namespace tavro::core
