/*
 * Tests descriptor ownership, complete writes and atomic replacement against the real kernel:
 * pipes, /dev/full, file modes and resource limits. The file tests work in a TempDir of their own
 * and compare contents and folder listing, so a leftover temporary file shows. Some tests change
 * process-wide state such as the umask or signal actions, so they must not run side by side in one
 * process.
 */
#include "core/platform/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/testing/git_fixture.h"
#include "core/testing/unprivileged.h"

namespace fs = std::filesystem;
using namespace tavro::posix;
using Step = AtomicWriteError::Step;
using tavro::testing::TempDir;

namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream is a temporary: it is flushed and closed by the end of the statement, so the text is
// there for the next reader.
void spit(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets two listings be compared.
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Follows the pipe's raw numbers r and w while Fd objects pass them on, since a moved-from or
// closed Fd no longer knows its number.
TEST(Fd, ClosesOnceWhoeverHoldsIt) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int r = ends[0], w = ends[1];
  {
    Fd held(r);
    Fd moved(std::move(held));
    EXPECT_FALSE(held);
    Fd assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(is_open(r)) << "a move must not close";
    // Taking another closes the one held.
    assigned.reset(w);
    EXPECT_FALSE(is_open(r));
    EXPECT_TRUE(is_open(w));
  }
  EXPECT_FALSE(is_open(w));

  ASSERT_EQ(::pipe(ends), 0);
  Fd kept(ends[0]);
  EXPECT_EQ(kept.release(), ends[0]);
  EXPECT_EQ(kept.close(), 0);  // none held
  EXPECT_TRUE(is_open(ends[0]));
  // `other` only supplies something for dup to copy. dup takes the lowest free number, here
  // normally the one `closing` has just given up.
  Fd other(ends[1]), reused;
  {
    Fd closing(ends[0]);
    EXPECT_EQ(closing.close(), 0);
    EXPECT_FALSE(is_open(ends[0]));
    // The freed number goes to the next open: closing again, or the
    // destructor, must not take it from its new owner.
    reused.reset(::dup(other.get()));
    EXPECT_EQ(closing.close(), 0);
    closing.reset();
  }
  EXPECT_TRUE(is_open(reused.get()));
}

std::atomic<int> g_signals{0};
// Runs inside a signal handler, so it does no more than touch an atomic.
void count_signal(int) { g_signals.fetch_add(1); }

// A blocked write that a signal interrupts answers EINTR, or a short count
// when part of the data went; the whole text must still arrive, in order.
TEST(WriteAll, GoesOnAfterShortWritesAndInterruptions) {
  struct sigaction quick {};
  quick.sa_handler = count_signal;  // no SA_RESTART: the write returns early
  sigemptyset(&quick.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &quick, nullptr), 0);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Fd r(ends[0]), w(ends[1]);
  ::fcntl(w.get(), F_SETPIPE_SZ, 4096);
  // Counting "0,1,2," up to 4 MiB makes a lost, repeated or swapped piece show. That is 1024 times
  // the 4096 bytes asked for the pipe, so the write must block again and again.
  std::string text;
  for (int i = 0; text.size() < (4 << 20); ++i) text += std::to_string(i) + ",";

  std::string got;
  std::thread reader([&] {
    char buf[1500];
    for (ssize_t n; (n = ::read(r.get(), buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
      if (n > 0) got.append(buf, static_cast<size_t>(n));
  });
  std::atomic<bool> done{false};
  // Taken here on the writing thread; inside the lambda it would name the interrupter itself.
  const pthread_t writer = ::pthread_self();
  std::thread interrupter([&] {
    while (!done) {
      ::pthread_kill(writer, SIGUSR1);
      std::this_thread::yield();
    }
  });
  g_signals = 0;
  auto written = write_all(w.get(), text);
  done = true;
  interrupter.join();
  // Closing the write end gives the reader its end of file; joining it first would wait forever.
  w.reset();
  reader.join();
  // The counting handler stays: a signal still on its way must not end the
  // test program.

  ASSERT_TRUE(written) << written.error().text();
  EXPECT_GT(g_signals.load(), 0) << "the write was never interrupted";
  EXPECT_EQ(got.size(), text.size());
  // Compared outside EXPECT_EQ, which would print both 4 MiB texts on a mismatch.
  EXPECT_TRUE(got == text);
}

TEST(WriteAll, AFailureNamesItsErrno) {
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  // By default SIGPIPE ends the process before write can answer EPIPE.
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
  int ends[2];
  struct Case {
    const char* name;
    // A function, so that each descriptor is opened in its own round and closed by that round's
    // Fd.
    std::function<Fd()> open;
    int code;
  } cases[] = {
      {"a full device", [] { return Fd(::open("/dev/full", O_WRONLY | O_CLOEXEC)); }, ENOSPC},
      {"a pipe no one reads",
       [&] {
         EXPECT_EQ(::pipe(ends), 0);
         ::close(ends[0]);
         return Fd(ends[1]);
       },
       EPIPE},
      {"a file open for reading", [] { return Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }, EBADF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fd fd = c.open();
    ASSERT_TRUE(fd);
    auto written = write_all(fd.get(), "some text");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, c.code);
    EXPECT_EQ(written.error().text(), std::strerror(c.code));
  }
  ::sigaction(SIGPIPE, &before, nullptr);
}

TEST(WriteAtomically, ReplacesTheTargetWholeWithTheModeAsked) {
  // A fixed umask makes the modes predictable: 0666 less 022 is 0644. With exact_mode 0662 stays
  // 0662, where the umask would have made it 0640.
  const mode_t umask_before = ::umask(022);
  struct Case {
    const char* name;
    const char* before;  // nullptr: no target yet
    AtomicWrite how;
    mode_t want_mode;
  } cases[] = {
      {"a new file", nullptr, {}, 0644},
      {"over an old file", "old text that is longer", {}, 0644},
      {"a private file", "old", {.mode = 0600}, 0600},
      {"an exact mode despite the umask", "old", {.mode = 0662, .exact_mode = true}, 0662},
      {"through a fixed temporary name", "old", {.temp_name = "target.new", .mode = 0600}, 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir.path() / "target";
    if (c.before) spit(target, c.before);
    auto written = write_atomically(target, "new\n", c.how);
    ASSERT_TRUE(written) << written.error().cause.text();
    EXPECT_EQ(slurp(target), "new\n");
    EXPECT_EQ(mode_of(target), c.want_mode);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
  }
  ::umask(umask_before);
}

int failing_sync(int) {
  // Behaves as a failing fsync does: write_atomically reads errno after a result that is not 0.
  errno = EIO;
  return -1;
}

// Whatever step fails, the temporary file goes and the target is as it was.
TEST(WriteAtomically, AFailureLeavesTheTargetAndNoTemporaryFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& target)> arrange;
    AtomicWrite how;
    Step step;
    int code;
  } cases[] = {
      {"the rename fails (a folder in the target's place)",
       [](const fs::path& t) {
         fs::create_directory(t);
         spit(t / "inside", "kept");
       },
       {},
       Step::replace,
       EISDIR},
      {"the flush fails", [](const fs::path& t) { spit(t, "kept"); }, {.sync = failing_sync}, Step::write, EIO},
      // Someone else's file under the fixed name is not ours to remove.
      {"the temporary name is taken",
       [](const fs::path& t) {
         spit(t, "kept");
         spit(t.parent_path() / "target.new", "not ours");
       },
       {.temp_name = "target.new"},
       Step::create,
       EEXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir.path() / "target";
    c.arrange(target);
    // Taken after `arrange`, so the same check finds a leftover temporary file and the loss of the
    // foreign "target.new".
    const auto names = names_in(dir.path());
    auto written = write_atomically(target, "new text\n", c.how);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().step, c.step);
    EXPECT_EQ(written.error().cause.code, c.code) << written.error().cause.text();
    EXPECT_EQ(names_in(dir.path()), names);
    EXPECT_EQ(slurp(fs::is_directory(target) ? target / "inside" : target), "kept");
  }
}

// A write that runs out of room part-way: the file size limit stands in for
// a full disk.
TEST(WriteAtomically, AWriteCutShortLeavesTheOldFile) {
  TempDir dir;
  const fs::path target = dir.path() / "target";
  spit(target, "old");
  struct sigaction ignore {};
  struct sigaction before {};
  // Passing the limit raises SIGXFSZ, which by default ends the process; with it ignored, write
  // answers EFBIG.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Only the soft limit drops: without privilege a lowered hard limit could not be raised again.
  const struct rlimit small = {4096, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Of the 20000 bytes the first 4096 fit and the next write fails. The limit goes back before the
  // assertions, because a failing ASSERT leaves the test at once.
  auto written = write_atomically(target, std::string(20000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::sigaction(SIGXFSZ, &before, nullptr);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().step, Step::write);
  EXPECT_EQ(written.error().cause.code, EFBIG);
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
}

TEST(WriteAtomically, AReadOnlyFolderFailsClearly) {
  TempDir dir;
  const fs::path folder = dir.path() / "locked";
  fs::create_directory(folder);
  spit(folder / "target", "old");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((folder / "target").c_str(), 0644);
  ::chmod(folder.c_str(), 0555);
  // Root is not held back by permission bits, so the write runs as an ordinary user. The modes set
  // above let that user through to the folder and read the target.
  auto failure = tavro::testing::run_unprivileged([&] {
    // The old file is in reach: the folder is entered, only not written.
    if (slurp(folder / "target") != "old") return std::string("cannot read the target");
    auto written = write_atomically(folder / "target", "new");
    if (written) return std::string("written");
    return std::string(written.error().step == Step::create ? "create: " : "other step: ") +
           written.error().cause.text();
  });
  ::chmod(folder.c_str(), 0755);
  // A skip returns here, so the folder is made writable again first; otherwise an ordinary user
  // could not remove its files.
  if (!failure) GTEST_SKIP() << "cannot run as an ordinary user here";
  EXPECT_EQ(*failure, std::string("create: ") + std::strerror(EACCES));
  EXPECT_EQ(slurp(folder / "target"), "old");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"target"});
}

}  // namespace
