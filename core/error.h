#pragma once
// The one error type of the repository and diff engine.
#include <string>
#include <string_view>

#include "core/platform/result.h"

namespace tavro::core {

struct CoreError {
  enum class Kind { NotARepository, UnknownRevision, NoCommonAncestor, Git };

  Kind kind = Kind::Git;
  // UnknownRevision: the revision text as the caller gave it.
  // NoCommonAncestor: the base text (`text`) and the head text (`head`).
  // Git: libgit2's message (`text`).
  std::string text;
  std::string head;
  // Git: the file libgit2 was reading when it failed, when known, by its
  // path in the repository; not part of the message.
  std::string file;

  static CoreError not_a_repository();
  static CoreError unknown_revision(std::string_view revision);
  static CoreError no_common_ancestor(std::string_view base, std::string_view head);
  static CoreError git(std::string_view message);

  friend bool operator==(const CoreError&, const CoreError&) = default;
};

template <class T>
using CoreResult = Result<T, CoreError>;

// The text that crosses the command boundary, e.g. "unknown revision 'x'".
std::string core_error_message(const CoreError& error);

// Maps a libgit2 failure: "not found" of the repository class becomes
// NotARepository, everything else carries libgit2's message unchanged.
CoreError error_from_git(int code, int error_class, std::string_view message);

// error_from_git of libgit2's last error on this thread, for a call that
// returned `code`.
CoreError last_git_error(int code);

}  // namespace tavro::core
