#include "core/git_handle.h"

namespace tavro::core {

void ensure_libgit2() {
  // A function-local static is initialised exactly once, even under threads.
  static const int initialised = [] {
    const int rc = git_libgit2_init();
    // git checks an object's hash only when asked to (fsck); hashing every
    // object read cost the diffs a tenth of their time.
    git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0);
    return rc;
  }();
  (void)initialised;
}

}  // namespace tavro::core
