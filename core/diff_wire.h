#pragma once
// A diff as the command layer answers it: the JSON text of its model, written
// file by file as the plan hands the files on, and where each file's hunk
// list lies in that text, so that the page can read a file's lines only when
// it shows them, without the text being searched for them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/diff.h"
#include "core/platform/json_text.h"

namespace tavro::core {

struct DiffWire {
  // Compact JSON: {"files":[…],"totalAdds":…,"totalDels":…}.
  std::string text;
  // Of each file in order: its "hunks" list, brackets included.
  std::vector<json_text::Stretch> hunk_lists;
};

// Everything not committed (staged, unstaged, untracked) against HEAD. A
// try that meets a file changed or removed under it is made once more; a
// failure that remains names the file and what became of it.
CoreResult<DiffWire> working_tree_diff_wire(std::string_view path);
// One commit against its first parent.
CoreResult<DiffWire> commit_diff_wire(std::string_view path, std::string_view rev);
// `head` against the merge base of `base` and `head`.
CoreResult<DiffWire> range_diff_wire(std::string_view path, std::string_view base, std::string_view head);

// One file's JSON object, and where its hunk list starts in it: the list
// runs from there to the object's closing brace.
struct FileJson {
  std::shared_ptr<const std::string> text;
  size_t hunks_at = 0;
};

struct FileView;
FileJson file_json(const FileDiff& file);
FileJson file_json(const FileView& file);

// Takes a diff's text piece by piece, in order, on the calling thread.
using JsonSink = std::function<void(std::string_view)>;

// Puts a diff's answer together from its files' objects as they are handed
// on in order.
class WireWriter {
 public:
  // With `out`, the text is handed to it piece by piece as it is written
  // and not kept: take() then has the hunk lists' places only.
  explicit WireWriter(const JsonSink* out = nullptr) : out_(out) {}

  void file(FileJson json);
  // After the last file.
  void finish(uint32_t total_adds, uint32_t total_dels);
  // The text is joined here once: a text grown file by file is copied into
  // ever larger buffers, and faulting in their pages cost more than
  // writing the JSON did.
  DiffWire take() &&;

 private:
  void put(std::string_view piece);

  const JsonSink* out_;
  std::vector<std::shared_ptr<const std::string>> files_;
  std::vector<json_text::Stretch> hunk_lists_;
  std::string tail_;
  size_t size_ = 0;  // of the text written so far
};

}  // namespace tavro::core
