/*
 * Pins the exact texts of core errors, and how a libgit2 return code, error class and message
 * together become one.
 */
#include "core/error.h"

#include <git2.h>
#include <gtest/gtest.h>

namespace tavro::core {
namespace {

TEST(CoreError, MessagesCarryTheCallersTextsVerbatim) {
  struct Case {
    CoreError error;
    const char* message;
  } cases[] = {
      {CoreError::not_a_repository(), "not a git repository"},
      {CoreError::unknown_revision("no-such-branch"), "unknown revision 'no-such-branch'"},
      {CoreError::unknown_revision(" it's "), "unknown revision ' it's '"},
      {CoreError::no_common_ancestor("main", "feature"), "no common ancestor between 'main' and 'feature'"},
      {CoreError::git("failed to resolve path '/x': No such file"), "failed to resolve path '/x': No such file"},
  };
  // The revision ` it's ` shows that names go between the quotes unchanged: its spaces stay and
  // its own quote is not escaped.
  for (const auto& c : cases) EXPECT_EQ(core_error_message(c.error), c.message);
}

// Code and class must both match. A missing reference, or a repository error with plain GIT_ERROR,
// keeps the given message.
TEST(CoreError, OnlyRepositoryNotFoundBecomesNotARepository) {
  EXPECT_EQ(error_from_git(GIT_ENOTFOUND, GIT_ERROR_REPOSITORY, "could not find repository"),
            CoreError::not_a_repository());
  EXPECT_EQ(error_from_git(GIT_ENOTFOUND, GIT_ERROR_REFERENCE, "reference not found"),
            CoreError::git("reference not found"));
  EXPECT_EQ(error_from_git(GIT_ERROR, GIT_ERROR_REPOSITORY, "corrupt"), CoreError::git("corrupt"));
}

}  // namespace
}  // namespace tavro::core
