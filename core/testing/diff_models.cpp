/*
 * Runs a diff plan in one of two ways: collected into a DiffModel, which can become a JSON tree or
 * text, or streamed as text to a sink. In both, with_plan gets the plan from a plan maker and
 * hands it, with the repository, to a callback that calls run_plan. Working tree diffs also go
 * through tried_twice, which may run the whole thing again, while commit and range diffs run once.
 * A separate check compares the hunk positions recorded for a text with the text itself.
 */
#include "core/testing/diff_models.h"

#include "core/diff_model.h"
#include "core/parallel.h"

namespace tavro::core {
namespace {

using Json = nlohmann::ordered_json;

// Lines per thread below which one thread builds the whole tree.
constexpr size_t kLinesPerThread = 20000;

// Each file counts as one line besides its hunk lines, so a diff of many files without hunks still
// adds up to work: 3 files of 10000 lines give 30003.
unsigned json_threads(const DiffModel& model) {
  size_t lines = 0;
  for (const FileDiff& f : model.files) {
    lines += 1;
    for (const Hunk& h : f.hunks) lines += h.lines.size();
  }
  return worker_threads(lines, kLinesPerThread);
}

// An absent value becomes null, so its key stays in the object.
Json optional_json(const std::optional<uint32_t>& n) { return n ? Json(*n) : Json(nullptr); }
Json optional_json(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

// An object with room for `keys` members, filled in order without lookups.
class ObjectBuilder {
 public:
  explicit ObjectBuilder(size_t keys) : json_(Json::value_t::object) {
    json_.get_ref<Json::object_t&>().reserve(keys);
  }
  ObjectBuilder& add(const char* key, Json value) {
    // Appends without looking for the key, so a caller must not add the same key twice. The order
    // of the calls is the order in the output.
    json_.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
    return *this;
  }
  // Moves the object out, so this has to be the last call on a builder.
  Json take() { return std::move(json_); }

 private:
  Json json_;
};

template <class T, class F>
Json array_of(const std::vector<T>& items, F each) {
  Json out(Json::value_t::array);
  auto& arr = out.get_ref<Json::array_t&>();
  arr.reserve(items.size());
  for (const T& item : items) arr.push_back(each(item));
  return out;
}

Json line_json(const DiffLine& line) {
  // Reserves the fifth place only when there is emphasis: an empty list is left out of the object
  // altogether, not written as [].
  ObjectBuilder j(line.emphasis.empty() ? 4 : 5);
  j.add("kind", to_string(line.kind))
      .add("oldNo", optional_json(line.old_no))
      .add("newNo", optional_json(line.new_no))
      .add("content", line.content);
  if (!line.emphasis.empty())
    j.add("emphasis", array_of(line.emphasis, [](const EmphasisSpan& s) {
      return ObjectBuilder(2).add("start", s.start).add("end", s.end).take();
    }));
  return j.take();
}

Json hunk_json(const Hunk& hunk) {
  return ObjectBuilder(6)
      .add("header", hunk.header)
      .add("oldStart", hunk.old_start)
      .add("oldLines", hunk.old_lines)
      .add("newStart", hunk.new_start)
      .add("newLines", hunk.new_lines)
      .add("lines", array_of(hunk.lines, line_json))
      .take();
}

Json file_tree(const FileDiff& file) {
  return ObjectBuilder(8)
      .add("path", file.path)
      .add("oldPath", optional_json(file.old_path))
      .add("status", to_string(file.status))
      .add("binary", file.binary)
      .add("lang", optional_json(file.lang))
      .add("adds", file.adds)
      .add("dels", file.dels)
      .add("hunks", array_of(file.hunks, hunk_json))
      .take();
}

// The model leaves through the captured variable, as the callback itself returns only Ok or an
// error. On an error the model is dropped and the caller gets just the error.
CoreResult<DiffModel> model_of(std::string_view path, const MakePlan& make_plan, const OnListed& on_listed = {}) {
  DiffModel model;
  auto st = with_plan(path, make_plan, [&](git_repository* repo, const DiffPlan& plan) -> CoreResult<Ok> {
    auto built = run_plan(path, repo, plan, on_listed);
    if (!built) return fail(built.error());
    model = std::move(*built);
    return Ok{};
  });
  if (!st) return fail(st.error());
  return model;
}

CoreResult<Ok> streamed(std::string_view path, const MakePlan& make_plan, const JsonSink& sink) {
  return with_plan(path, make_plan, [&](git_repository* repo, const DiffPlan& plan) {
    // Made inside the callback, so each run starts a text of its own.
    WireWriter out(&sink);
    return run_plan(path, repo, plan, out);
  });
}

}  // namespace

CoreResult<DiffModel> diff_working_tree(std::string_view path) { return diff_working_tree(path, OnListed()); }

CoreResult<DiffModel> diff_working_tree(std::string_view path, const OnListed& on_listed) {
  DiffModel model;
  // If the body runs again, its model replaces the earlier one, and on_listed is passed to that
  // run too, so the listener must accept being called for both.
  auto st = tried_twice(path, [&](bool second) -> CoreResult<Ok> {
    auto built = model_of(path, working_tree_try(second), on_listed);
    if (!built) return fail(built.error());
    model = std::move(*built);
    return Ok{};
  });
  if (!st) return fail(st.error());
  return model;
}

CoreResult<DiffModel> diff_commit(std::string_view path, std::string_view rev) {
  return model_of(path, [&](git_repository* repo) { return commit_plan(repo, rev); });
}

CoreResult<DiffModel> diff_range(std::string_view path, std::string_view base, std::string_view head) {
  return model_of(path, [&](git_repository* repo) { return range_plan(repo, base, head); });
}

// Works from a finished git_diff, one delta after another on the calling thread. The first file
// that fails ends the build, and the files built so far are not returned.
CoreResult<DiffModel> build_diff_model(git_diff* diff, git_repository* work_tree) {
  DiffModel model;
  const size_t count = git_diff_num_deltas(diff);
  model.files.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    auto file = build_file_diff(diff, i, work_tree);
    if (!file) return fail(file.error());
    model.total_adds += file->adds;
    model.total_dels += file->dels;
    model.files.push_back(std::move(*file));
  }
  return model;
}

Json to_json(const DiffModel& model) {
  Json files(Json::value_t::array);
  auto& arr = files.get_ref<Json::array_t&>();
  // Sized before the threads start, so each index has its own slot. The threads then write to
  // different elements without a lock, and the files keep the model's order whichever ends first.
  arr.resize(model.files.size());
  parallel_for(arr.size(), json_threads(model), [&](size_t i) { arr[i] = file_tree(model.files[i]); });
  return ObjectBuilder(3)
      .add("files", std::move(files))
      .add("totalAdds", model.total_adds)
      .add("totalDels", model.total_dels)
      .take();
}

// Uses the same writer as the streamed diffs, but without a sink, so the text stays in the writer
// until it is taken. The totals go in through finish, after the last file.
std::string to_json_text(const DiffModel& model) {
  WireWriter out;
  for (const FileDiff& f : model.files) out.file(file_json(f));
  out.finish(model.total_adds, model.total_dels);
  return std::move(out).take().text;
}

// Returns the first fault in words, or an empty string when every list fits.
std::string hunk_lists_fault(const DiffWire& wire) {
  // The false turns exceptions off, so text that cannot be parsed comes back as a discarded value
  // and is reported like other faults.
  const Json value = Json::parse(wire.text, nullptr, false);
  if (value.is_discarded() || !value.contains("files")) return "the text is no diff";
  const Json& files = value["files"];
  if (files.size() != wire.hunk_lists.size())
    return std::to_string(wire.hunk_lists.size()) + " hunk lists for " + std::to_string(files.size()) + " files";
  const std::string_view text = wire.text;
  constexpr std::string_view key = "\"hunks\":";
  for (size_t i = 0; i < files.size(); ++i) {
    const json_text::Stretch& s = wire.hunk_lists[i];
    const std::string at = "file " + std::to_string(i) + ": ";
    // Must come first: it keeps the subtraction below from wrapping under zero and the index after
    // the list inside the text. In {"hunks":[]} the list has offset 9 and size 2, the key takes
    // the 8 characters before it, and character 11 is the closing brace.
    if (s.offset < key.size() || s.offset + s.size >= text.size()) return at + "the list lies outside the text";
    if (text.substr(s.offset - key.size(), key.size()) != key || text[s.offset + s.size] != '}')
      return at + "the list is not the file's last member";
    // Compared byte for byte with a compact dump, so extra spaces or another key order in the text
    // count as a fault.
    if (text.substr(s.offset, s.size) != files[i]["hunks"].dump(-1, ' ', false, Json::error_handler_t::strict))
      return at + "the list is not the file's hunks";
  }
  return {};
}

CoreResult<Ok> write_working_tree_diff(std::string_view path, const JsonSink& sink) {
  bool sent = false;
  // Sets the flag before passing the piece on, so it is already set if the sink throws.
  // tried_twice gets its address and can see whether output has gone out, which a second try could
  // not take back.
  const JsonSink noted = [&](std::string_view piece) {
    sent = true;
    sink(piece);
  };
  return tried_twice(path, [&](bool second) { return streamed(path, working_tree_try(second), noted); }, &sent);
}

// Runs once, without tried_twice, so a failure goes straight back to the caller, even when pieces
// have already reached the sink.
CoreResult<Ok> write_commit_diff(std::string_view path, std::string_view rev, const JsonSink& sink) {
  return streamed(path, [&](git_repository* repo) { return commit_plan(repo, rev); }, sink);
}

CoreResult<Ok> write_range_diff(std::string_view path, std::string_view base, std::string_view head,
                                const JsonSink& sink) {
  return streamed(path, [&](git_repository* repo) { return range_plan(repo, base, head); }, sink);
}

}  // namespace tavro::core
