/*
 * Builds the engine's error values, turns them into text, and translates libgit2 failures into
 * them. last_git_error reads libgit2's error state and hands it to error_from_git, which picks the
 * kind.
 */
#include "core/error.h"

#include <git2.h>

namespace tavro::core {

CoreError CoreError::not_a_repository() { return {Kind::NotARepository, {}, {}, {}}; }

CoreError CoreError::unknown_revision(std::string_view revision) {
  return {Kind::UnknownRevision, std::string(revision), {}, {}};
}

// The base goes into `text` and the head into `head`; core_error_message relies on that order.
CoreError CoreError::no_common_ancestor(std::string_view base, std::string_view head) {
  return {Kind::NoCommonAncestor, std::string(base), std::string(head), {}};
}

CoreError CoreError::git(std::string_view message) { return {Kind::Git, std::string(message), {}, {}}; }

std::string core_error_message(const CoreError& error) {
  switch (error.kind) {
    case CoreError::Kind::NotARepository:
      return "not a git repository";
    case CoreError::Kind::UnknownRevision:
      return "unknown revision '" + error.text + "'";
    case CoreError::Kind::NoCommonAncestor:
      return "no common ancestor between '" + error.text + "' and '" + error.head + "'";
    case CoreError::Kind::Git:
      return error.text;
  }
  return error.text;
}

CoreError error_from_git(int code, int error_class, std::string_view message) {
  // Both conditions are needed, because libgit2 also returns GIT_ENOTFOUND for things like missing
  // references or objects.
  if (code == GIT_ENOTFOUND && error_class == GIT_ERROR_REPOSITORY) return CoreError::not_a_repository();
  return CoreError::git(message);
}

CoreError last_git_error(int code) {
  const git_error* e = git_error_last();
  // Without a recorded error the result is of kind Git with an empty message.
  if (!e) return error_from_git(code, GIT_ERROR_NONE, "");
  return error_from_git(code, e->klass, e->message ? e->message : "");
}

}  // namespace tavro::core
