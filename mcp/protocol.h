#pragma once
// Names the sidecar shares with the desktop program, and the text forms it
// prints them in.
#include <optional>
#include <string>
#include <string_view>

namespace tavro::mcp {

// What an agent reports back about a comment, in wire order.
enum class ReplyStatus { Received, Working, Completed, Error };

// The lower-case wire word of a status.
std::string_view reply_status_name(ReplyStatus s);

// A change to review: the working tree, one commit, a merge-base range, or
// the current branch against a base (which may still be missing here; the
// preflight refuses that).
struct DiffSource {
  enum class Kind { WorkingTree, Commit, Range, BranchVsBase };
  Kind kind = Kind::WorkingTree;
  std::string rev;                  // Commit
  std::optional<std::string> base;  // Range (always set), BranchVsBase
  std::string head;                 // Range

  static DiffSource working_tree() { return {}; }
  static DiffSource commit(std::string rev) { return {Kind::Commit, std::move(rev), std::nullopt, {}}; }
  static DiffSource range(std::string base, std::string head) {
    return {Kind::Range, {}, std::move(base), std::move(head)};
  }
  static DiffSource branch_vs_base(std::optional<std::string> base) {
    return {Kind::BranchVsBase, {}, std::move(base), {}};
  }
  bool operator==(const DiffSource&) const = default;
};

// The kind's name as the shared records spell it ("workingTree", ...).
std::string_view diff_source_kind_name(DiffSource::Kind k);

// `text` between double quotes with backslash escapes for quotes,
// backslashes, tab, CR, LF, NUL, and \u{..} for other unprintable characters.
// Invalid UTF-8 is replaced first.
std::string debug_quoted(std::string_view text);

// `text` without Unicode white space at either end.
std::string trim(std::string_view text);

}  // namespace tavro::mcp
