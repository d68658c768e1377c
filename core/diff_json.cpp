// The diff model as JSON: as an ordered_json tree, and written straight to
// text for large diffs. Both give the same compact text.
#include <charconv>
#include <cstring>
#include <functional>
#include <utility>

#include "core/diff.h"
#include "core/diff_json.h"
#include "core/diff_model.h"
#include "core/parallel.h"

namespace tavro::core {
namespace {

using Json = nlohmann::ordered_json;

// Lines per thread below which one thread writes everything.
constexpr size_t kLinesPerThread = 20000;

size_t line_count(const FileDiff& file) {
  size_t n = 1;
  for (const Hunk& h : file.hunks) n += h.lines.size();
  return n;
}

unsigned json_threads(const DiffModel& model) {
  size_t lines = 0;
  for (const FileDiff& f : model.files) lines += line_count(f);
  return worker_threads(lines, kLinesPerThread);
}

Json optional_json(const std::optional<uint32_t>& n) { return n ? Json(*n) : Json(nullptr); }
Json optional_json(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

// An object with room for `keys` members, filled in order without lookups:
// a diff has hundreds of thousands of these.
class ObjectBuilder {
 public:
  explicit ObjectBuilder(size_t keys) : json_(Json::value_t::object) {
    json_.get_ref<Json::object_t&>().reserve(keys);
  }
  ObjectBuilder& add(const char* key, Json value) {
    json_.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
    return *this;
  }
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

Json file_json(const FileDiff& file) {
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

// Text writer: compact JSON with nlohmann's escaping (the texts of the model
// are valid UTF-8, as the engine makes them). It runs twice over a file: once
// to measure, once to write into its place in the final text, so large diffs
// are written by several threads without intermediate copies.
struct CountSink {
  size_t size = 0;
  void put(std::string_view s) { size += s.size(); }
};

struct WriteSink {
  char* at;
  void put(std::string_view s) {
    std::memcpy(at, s.data(), s.size());
    at += s.size();
  }
};

struct StringSink {
  std::string& out;
  void put(std::string_view s) { out.append(s); }
};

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

constexpr std::string_view kModelHead = "{\"files\":[";

template <class Sink>
class Writer {
 public:
  explicit Writer(Sink& sink) : sink_(sink) {}

  void raw(std::string_view s) { sink_.put(s); }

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

  template <class File>
  void file(const File& f) {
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
    list(f.hunks, [&](const auto& h) { hunk(h); });
    raw("}");
  }

  // Everything but the files, which `files` writes at its place.
  void model(const DiffModel& m, const std::function<void(Writer&)>& files) {
    raw(kModelHead);
    files(*this);
    tail(m.total_adds, m.total_dels);
  }

  // What follows the files.
  void tail(uint32_t total_adds, uint32_t total_dels) {
    raw("],\"totalAdds\":");
    number(total_adds);
    raw(",\"totalDels\":");
    number(total_dels);
    raw("}");
  }

 private:
  Sink& sink_;
};

}  // namespace

namespace {

template <class File>
void append_json(const File& file, std::string& out) {
  // Room for the texts and a typical line's keys, so that one allocation
  // usually does.
  size_t guess = 128 + file.path.size();
  for (const auto& h : file.hunks) {
    guess += 96 + h.header.size();
    for (const auto& l : h.lines) guess += 64 + l.content.size() + 32 * l.emphasis.size();
  }
  out.reserve(out.size() + guess);
  StringSink sink{out};
  Writer<StringSink>(sink).file(file);
}

}  // namespace

void append_file_json(const FileDiff& file, std::string& out) { append_json(file, out); }
void append_file_json(const FileView& file, std::string& out) { append_json(file, out); }

std::string_view model_json_head() { return kModelHead; }

std::string model_json_tail(uint32_t total_adds, uint32_t total_dels) {
  std::string out;
  StringSink sink{out};
  Writer<StringSink>(sink).tail(total_adds, total_dels);
  return out;
}

Json to_json(const DiffModel& model) {
  Json files(Json::value_t::array);
  auto& arr = files.get_ref<Json::array_t&>();
  arr.resize(model.files.size());
  parallel_for(arr.size(), json_threads(model), [&](size_t i) { arr[i] = file_json(model.files[i]); });
  return ObjectBuilder(3)
      .add("files", std::move(files))
      .add("totalAdds", model.total_adds)
      .add("totalDels", model.total_dels)
      .take();
}

std::string to_json_text(const DiffModel& model) {
  const size_t n = model.files.size();
  const unsigned threads = json_threads(model);
  // Offsets of every file in the text, the commas between them included.
  std::vector<size_t> size(n);
  parallel_for(n, threads, [&](size_t i) {
    CountSink count;
    Writer<CountSink>(count).file(model.files[i]);
    size[i] = count.size + (i ? 1 : 0);
  });
  CountSink frame;
  Writer<CountSink>(frame).model(model, [](auto&) {});
  std::vector<size_t> offset(n);
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) offset[i] = std::exchange(total, total + size[i]);

  std::string out(frame.size + total, '\0');
  WriteSink head{out.data()};
  Writer<WriteSink>(head).model(model, [&](auto&) {
    char* const files_at = head.at;
    parallel_for(n, threads, [&](size_t i) {
      WriteSink sink{files_at + offset[i]};
      Writer<WriteSink> fw(sink);
      if (i) fw.raw(",");
      fw.file(model.files[i]);
    });
    head.at += total;
  });
  return out;
}

}  // namespace tavro::core
