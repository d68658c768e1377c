/*
 * Reads a highlight dump from JSON text as a stream of parser events, without building a tree
 * first. Each open container that matters has a frame on a stack, and the top frame says which
 * slot the next value fills. A value is stored through the setter for its type, then the frame
 * moves on; a finished group is put into the map when its container closes. Values of unknown keys
 * are passed over by counting depth alone. A handler that returns false stops the parse, and the
 * first message recorded is the one reported.
 */
#include "core/theme/nvim_highlights.h"

#include <array>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/json_text.h"

namespace tavro::theme {
namespace {

using json = nlohmann::json;

// Where the next JSON value goes.
enum class Slot { Root, Hl, DumpBg, DumpColors, Group, Fg, Bg, Sp, Bold, Italic, Underline, Link, Skip, Invalid };

enum class Kind { DumpObject, DumpArray, HlMap, GroupObject, GroupArray };

// One open container. A group is filled in its own frame, while `group_name` is kept in the frame
// of the map around it, which is still there when the group closes.
struct Frame {
  Kind kind = Kind::DumpObject;
  size_t index = 0;       // arrays: position of the next element
  unsigned seen = 0;      // objects: bit per known key already read
  Slot pending = Slot::Invalid;  // objects: slot named by the last key
  std::string group_name;
  HlGroup group;
};

// These orders serve both forms: they give the meaning of array positions, and key() uses them
// with the same index as its name lists. The lists must stay in step: "bold" is name 3, and
// kGroupOrder[3] is Slot::Bold.
constexpr std::array<Slot, 3> kDumpOrder{Slot::Hl, Slot::DumpBg, Slot::DumpColors};
constexpr std::array<Slot, 7> kGroupOrder{Slot::Fg,     Slot::Bg,        Slot::Sp,  Slot::Bold,
                                          Slot::Italic, Slot::Underline, Slot::Link};

// The second half of a type error's message, so it has to agree with what the setters and the
// container handlers accept.
const char* expected(Slot s) {
  switch (s) {
    case Slot::Root: return "a highlight dump object";
    case Slot::Hl: return "a map of highlight groups";
    case Slot::DumpBg:
    case Slot::DumpColors:
    case Slot::Link: return "a string or null";
    case Slot::Group: return "a highlight group object";
    case Slot::Fg:
    case Slot::Bg:
    case Slot::Sp: return "a non-negative integer or null";
    case Slot::Bold:
    case Slot::Italic:
    case Slot::Underline: return "a boolean";
    default: return "a value";
  }
}

// A strict SAX reader: nlohmann's DOM parser would silently keep one of two
// equal keys, which must fail here for the known fields.
class Reader : public nlohmann::json_sax<json> {
 public:
  NvimHighlights dump;
  std::string error;

  bool null() override { return scalar(nullptr, [&](Slot s) { return set_null(s); }); }
  bool boolean(bool v) override { return scalar(v, [&](Slot s) { return set_bool(s, v); }); }
  // The parser sends non-negative integers to number_unsigned, so what arrives here has a minus
  // sign and fits no slot. It passes only as the value of an unknown key.
  bool number_integer(number_integer_t v) override { return scalar(v, [](Slot) { return false; }); }
  bool number_unsigned(number_unsigned_t v) override {
    return scalar(v, [&](Slot s) { return set_colour(s, v); });
  }
  // A whole number written as 1.0 comes here too, as does an integer too large for 64 bits, so
  // both are refused as colours.
  bool number_float(number_float_t v, const string_t&) override { return scalar(v, [](Slot) { return false; }); }
  bool string(string_t& v) override {
    return scalar(std::string_view(v), [&](Slot s) { return set_string(s, v); });
  }
  bool binary(binary_t&) override { return fail_with("binary data is not JSON"); }

  bool start_object(std::size_t) override {
    // Inside a skipped value no frame is pushed; the depth alone tells where that value ends.
    if (skip_depth_ > 0) return ++skip_depth_, true;
    Slot s = next_slot();
    switch (s) {
      case Slot::Root: push(Kind::DumpObject); return true;
      case Slot::Hl: push(Kind::HlMap); return true;
      case Slot::Group: push(Kind::GroupObject); return true;
      case Slot::Skip: skip_depth_ = 1; return true;
      default: return type_error("map", s);
    }
  }
  bool start_array(std::size_t) override {
    if (skip_depth_ > 0) return ++skip_depth_, true;
    Slot s = next_slot();
    switch (s) {
      case Slot::Root: push(Kind::DumpArray); return true;
      case Slot::Group: push(Kind::GroupArray); return true;
      case Slot::Skip: skip_depth_ = 1; return true;
      default: return type_error("sequence", s);
    }
  }
  bool key(string_t& k) override {
    if (skip_depth_ > 0) return true;
    Frame& f = stack_.back();
    // Any key is a group name here, and a repeated one is allowed. The name is kept because the
    // group is stored only at its end.
    if (f.kind == Kind::HlMap) {
      f.pending = Slot::Group;
      f.group_name = k;
      return true;
    }
    const bool dump = f.kind == Kind::DumpObject;
    static const std::array<const char*, 3> dump_keys{"hl", "bg", "colors_name"};
    static const std::array<const char*, 7> group_keys{"fg", "bg", "sp", "bold", "italic", "underline", "link"};
    size_t n = dump ? dump_keys.size() : group_keys.size();
    for (size_t i = 0; i < n; ++i) {
      if (k != (dump ? dump_keys[i] : group_keys[i])) continue;
      // Bit i stands for name i. The first "bg" has index 1 and sets the bit of value 2; a second
      // "bg" finds it set and fails.
      if (f.seen & (1u << i)) return fail_with(json_text::duplicate_field(k));
      f.seen |= 1u << i;
      f.pending = dump ? kDumpOrder[i] : kGroupOrder[i];
      return true;
    }
    // Unknown keys leave no mark in `seen`, so they may be repeated.
    f.pending = Slot::Skip;
    return true;
  }
  bool end_object() override { return end_container(); }
  bool end_array() override { return end_container(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // A message already recorded says more about the cause, so it is kept.
    if (error.empty()) error = ex.what();
    return false;
  }

  bool finished() const { return root_done_; }

 private:
  std::vector<Frame> stack_;
  size_t skip_depth_ = 0;
  bool root_done_ = false;

  bool fail_with(std::string text) {
    if (error.empty()) error = std::move(text);
    return false;
  }
  bool type_error(const std::string& got, Slot s) {
    return fail_with(json_text::invalid_type(got, expected(s)));
  }

  // Arrays go by position and objects by the last key. Invalid means there is no place for another
  // value, as after the seventh element of a group array.
  Slot next_slot() {
    if (stack_.empty()) return root_done_ ? Slot::Invalid : Slot::Root;
    Frame& f = stack_.back();
    switch (f.kind) {
      case Kind::DumpArray: return f.index < kDumpOrder.size() ? kDumpOrder[f.index] : Slot::Invalid;
      case Kind::GroupArray: return f.index < kGroupOrder.size() ? kGroupOrder[f.index] : Slot::Invalid;
      default: return f.pending;
    }
  }

  // A complete value went into the top frame's current slot.
  void advance() {
    // An empty stack means that the value just completed was the root itself.
    if (stack_.empty()) {
      root_done_ = true;
      return;
    }
    Frame& f = stack_.back();
    if (f.kind == Kind::DumpArray || f.kind == Kind::GroupArray) ++f.index;
    f.pending = Slot::Invalid;
  }

  // `value` is described only when it is refused.
  template <class Value, class Set>
  bool scalar(const Value& value, Set set) {
    // This has to come before next_slot: a scalar inside a skipped container must not move the
    // outer frame on.
    if (skip_depth_ > 0) return true;
    Slot s = next_slot();
    // In an object a key has always named the slot by now, so Invalid comes from an array that is
    // already full.
    if (s == Slot::Invalid) return fail_with("invalid length: too many elements");
    // A setter returns false for a slot that does not take its type. A bare scalar as the whole
    // text ends here as well, since no setter knows Slot::Root.
    if (s != Slot::Skip && !set(s)) return type_error(json_text::describe(json(value)), s);
    advance();
    return true;
  }

  void push(Kind k) {
    Frame f;
    f.kind = k;
    stack_.push_back(std::move(f));
  }

  // Valid only while a group's frame is on top, which holds whenever next_slot has given one of
  // the group's own slots.
  HlGroup& group() { return stack_.back().group; }

  bool set_null(Slot s) {
    switch (s) {
      case Slot::DumpBg: dump.bg.reset(); return true;
      case Slot::DumpColors: dump.colors_name.reset(); return true;
      case Slot::Fg: group().fg.reset(); return true;
      case Slot::Bg: group().bg.reset(); return true;
      case Slot::Sp: group().sp.reset(); return true;
      case Slot::Link: group().link.reset(); return true;
      // The three flags end here: they are plain booleans with no unset state, so null is a type
      // error for them.
      default: return false;
    }
  }
  bool set_bool(Slot s, bool v) {
    switch (s) {
      case Slot::Bold: group().bold = v; return true;
      case Slot::Italic: group().italic = v; return true;
      case Slot::Underline: group().underline = v; return true;
      default: return false;
    }
  }
  bool set_colour(Slot s, uint64_t v) {
    switch (s) {
      // The full 64-bit value is kept as read; masking to 24 bits is left to the user of the
      // colour.
      case Slot::Fg: group().fg = v; return true;
      case Slot::Bg: group().bg = v; return true;
      case Slot::Sp: group().sp = v; return true;
      default: return false;
    }
  }
  bool set_string(Slot s, const std::string& v) {
    switch (s) {
      case Slot::DumpBg: dump.bg = v; return true;
      case Slot::DumpColors: dump.colors_name = v; return true;
      case Slot::Link: group().link = v; return true;
      default: return false;
    }
  }

  bool end_container() {
    if (skip_depth_ > 0) {
      // The skipped value counts as one value of the outer frame, so that frame advances once, at
      // the outermost end. For {"deep":[1,{"x":null}]} the depth goes 1, 2, 3 and back to 0.
      if (--skip_depth_ == 0) advance();
      return true;
    }
    // Taken off the stack first, so that from here on the top is the parent: it holds the group's
    // name and is the one to advance.
    Frame done = std::move(stack_.back());
    stack_.pop_back();
    // Surplus elements are refused as they arrive, so this catches short arrays: [{},"dark"]
    // closes with index 2.
    if (done.kind == Kind::DumpArray && done.index != kDumpOrder.size())
      return fail_with("invalid length " + std::to_string(done.index) + ", expected 3 elements");
    if (done.kind == Kind::GroupArray && done.index != kGroupOrder.size())
      return fail_with("invalid length " + std::to_string(done.index) + ", expected 7 elements");
    if (done.kind == Kind::GroupObject || done.kind == Kind::GroupArray) {
      // A group name given twice keeps the later group.
      dump.hl.insert_or_assign(stack_.back().group_name, std::move(done.group));
    }
    advance();
    return true;
  }
};

}  // namespace

Result<NvimHighlights> parse_nvim_highlights(std::string_view text) {
  Reader reader;
  bool ok = json::sax_parse(text.begin(), text.end(), &reader);
  // Both are needed: with text after a complete object the root is finished, yet the parse has
  // failed.
  if (!ok || !reader.finished()) {
    if (reader.error.empty()) return fail(std::string("invalid highlight dump"));
    return fail(reader.error);
  }
  // A member of a local is not moved by itself; without std::move the whole map would be copied.
  return std::move(reader.dump);
}

}  // namespace tavro::theme
