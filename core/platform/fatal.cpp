/*
 * Prints a message and ends the process with _Exit, skipping destructors and atexit handlers.
 */
#include "core/platform/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace tavro {

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace tavro
