// tavro_app: the desktop program.
#include <malloc.h>

#include "app/shell/run.h"

int main(int argc, char** argv) {
  // A large diff is built and copied several times on its way to the page
  // (tens of MB each time). Blocks that large are mapped afresh by default
  // and cost a page fault per page on every use, which on some machines is
  // most of a reload's time; served from the heap and kept there when freed,
  // the next answer reuses the same pages.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  tavro::shell::run(argc, argv);
}
