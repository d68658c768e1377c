// Test helper: forks N writers that open one inbox at the same moment and each
// store M comments (every other id shared by all writers). Exits 0 when every
// writer succeeded; failures are printed. A fresh small process forks much
// faster than a test program does.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/review/inbox.h"

using tavro::review::Inbox;
using tavro::review::QueuedComment;

static int writer(int index, int each) {
  auto inbox = Inbox::open();
  if (!inbox) {
    std::fprintf(stderr, "writer %d: %s\n", index, inbox.error().c_str());
    return 1;
  }
  for (int i = 0; i < each; ++i) {
    std::string id = i % 2 ? "w" + std::to_string(index) + "-" + std::to_string(i)
                           : "shared-" + std::to_string(i);
    QueuedComment c{id, "s" + std::to_string(index), "/repo/", "f", std::nullopt, std::nullopt, "b"};
    auto stored = inbox->enqueue_comment(c);
    if (!stored) {
      std::fprintf(stderr, "writer %d: %s\n", index, stored.error().c_str());
      return 2;
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WRITERS EACH (inbox from TAVRO_INBOX_PATH)\n", argv[0]);
    return 64;
  }
  int writers = std::atoi(argv[1]);
  int each = std::atoi(argv[2]);
  int go[2];
  if (::pipe(go) != 0) return 70;
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    pid_t pid = ::fork();
    if (pid < 0) return 71;
    if (pid == 0) {
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) != 0) ::_exit(72);  // start together, at EOF
      ::_exit(writer(w, each));
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  int failed = 0;
  for (pid_t pid : children) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  return failed ? 1 : 0;
}
