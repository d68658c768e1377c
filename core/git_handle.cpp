#include "core/git_handle.h"

namespace tavro::core {

void ensure_libgit2() {
  // A function-local static is initialised exactly once, even under threads.
  static const int initialised = git_libgit2_init();
  (void)initialised;
}

}  // namespace tavro::core
