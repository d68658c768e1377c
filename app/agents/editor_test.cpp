/*
 * Checks how the target path and the attempts are built, then spawns fake programs that record
 * their calls. Editors run detached, so a test has to wait for the recorded call or report before
 * comparing it, and clear old calls before the next spawn.
 */
#include "app/agents/editor.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/agents/test_support.h"

namespace tavro::agents {
namespace {

using testing::EnvVar;
using testing::World;
using Calls = std::vector<std::string>;
namespace fs = std::filesystem;

TEST(Editor, TargetJoin) {
  EXPECT_EQ(editor_target("/repo/", "src/a.cpp"), "/repo/src/a.cpp");
  EXPECT_EQ(editor_target("/repo", "src/a.cpp"), "/repo/src/a.cpp");
  // Joining an absolute path drops the root.
  EXPECT_EQ(editor_target("/repo", "/etc/hosts"), "/etc/hosts");
  // The invalid byte becomes U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(editor_target("/r\xff", "x"), "/r\xEF\xBF\xBD/x");
}

TEST(Editor, AttemptsInOrder) {
  World w;
  {
    EnvVar editor("EDITOR", "  vim   -p  ");
    auto a = editor_attempts("/t");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].program, "vim");
    // Runs of blanks separate words and leave no empty arguments; the target goes after EDITOR's
    // own arguments.
    EXPECT_EQ(a[0].args, (std::vector<std::string>{"-p", "/t"}));
    EXPECT_EQ(a[1].program, "code");
    EXPECT_EQ(a[2].program, "xdg-open");
  }
  // Empty, blank and invalid UTF-8 values leave just code and xdg-open.
  for (const char* blank : {"", "   ", "\xff"}) {
    EnvVar editor("EDITOR", blank);
    EXPECT_EQ(editor_attempts("/t").size(), 2u);
  }
}

TEST(Editor, FirstStartableWins) {
  World w;
  w.fake("my-editor", "");
  w.fake("code", "");
  w.fake("xdg-open", "");
  const std::string root = (w.root / "repo").string() + "/";
  {
    EnvVar editor("EDITOR", "my-editor --wait");
    ASSERT_TRUE(spawn_editor(root, "dir/file name.txt"));
    // The brackets mark single arguments, so the blank in the file name must not split it.
    EXPECT_EQ(w.wait_for_calls(1), (Calls{"my-editor [--wait] [" + root + "dir/file name.txt]"}));
  }
  w.clear_calls();
  {
    // A program that cannot be started is skipped without an error, and code takes over.
    EnvVar editor("EDITOR", "missing-editor");
    ASSERT_TRUE(spawn_editor(root, "a"));
    EXPECT_EQ(w.wait_for_calls(1), (Calls{"code [" + root + "a]"}));
  }
  w.clear_calls();
  fs::remove(w.bin / "code");
  ASSERT_TRUE(spawn_editor(root, "a"));
  EXPECT_EQ(w.wait_for_calls(1), (Calls{"xdg-open [" + root + "a]"}));
}

// For a pipe the link reads like "pipe:[inode]", the same for both ends, so it identifies the
// pipe. A failed read gives an empty string.
std::string fd_target(const std::string& fd_dir, int fd) {
  std::error_code ec;
  return fs::read_symlink(fd_dir + "/" + std::to_string(fd), ec).string();
}

TEST(Editor, StreamsAreTheProgramsOwn) {
  World w;
  // The editor reports what its three standard streams are.
  w.fake("term-editor", R"(in=$(readlink /proc/$$/fd/0) out=$(readlink /proc/$$/fd/1) err=$(readlink /proc/$$/fd/2)
printf '%s\n%s\n%s\n' "$in" "$out" "$err" > "$FAKE_STATE/streams.tmp"
mv "$FAKE_STATE/streams.tmp" "$FAKE_STATE/streams")");
  EnvVar editor("EDITOR", "term-editor");

  // Our own streams, for the call, are three pipes.
  int pipes[3][2];
  int saved[3];
  std::vector<std::string> ours;
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(::pipe(pipes[n]), 0);
    // Taking the read end's name is enough, even for output, where the editor gets the write end.
    ours.push_back(fd_target("/proc/self/fd", pipes[n][0]));
    saved[n] = ::dup(n);
    ::dup2(pipes[n][n == 0 ? 0 : 1], n);
  }
  auto started = spawn_editor(w.root.string(), "notes.txt");
  // The real streams come back before any assertion, so a failure message reaches the terminal and
  // not a pipe.
  for (int n = 0; n < 3; ++n) {
    ::dup2(saved[n], n);
    ::close(saved[n]);
    ::close(pipes[n][0]);
    ::close(pipes[n][1]);
  }
  ASSERT_TRUE(started) << started.error();

  const fs::path report = w.state / "streams";
  // Waits up to 5 seconds (500 times 10 ms). The script writes a temporary file and renames it, so
  // once the report exists it is complete.
  for (int i = 0; i < 500 && !fs::exists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::istringstream in(testing::read_file(report));
  std::vector<std::string> theirs;
  for (std::string line; std::getline(in, line);) theirs.push_back(line);
  EXPECT_EQ(theirs, ours);
}

TEST(Editor, NothingStartable) {
  World w;
  // Both code and xdg-open fail to start here, and the message names the last one.
  EXPECT_EQ(spawn_editor("/r", "a").error(), "could not open editor (xdg-open: No such file or directory)");
}

TEST(Editor, OpenerRefusesExecutables) {
  World w;
  w.fake("xdg-open", "");
  testing::write_file(w.root / "tool.sh", "#!/bin/sh\n", 0755);
  testing::write_file(w.root / "app.desktop", "[Desktop Entry]\n", 0644);
  testing::write_file(w.root / "notes.txt", "x", 0644);
  const std::string refused = "could not open editor (xdg-open: refusing to open an executable file)";
  // Refused for its execute bits, while app.desktop has mode 0644 and is refused for its name
  // alone.
  EXPECT_EQ(spawn_editor(w.root.string(), "tool.sh").error(), refused);
  EXPECT_EQ(spawn_editor(w.root.string(), "app.desktop").error(), refused);
  ASSERT_TRUE(spawn_editor(w.root.string(), "notes.txt"));
  EXPECT_EQ(w.wait_for_calls(1), (Calls{"xdg-open [" + (w.root / "notes.txt").string() + "]"}));
  // The editor itself may open anything.
  w.fake("code", "");
  w.clear_calls();
  // The same executable is accepted now because code comes before the opener and the refusal
  // applies to the opener alone.
  ASSERT_TRUE(spawn_editor(w.root.string(), "tool.sh"));
  EXPECT_EQ(w.wait_for_calls(1), (Calls{"code [" + (w.root / "tool.sh").string() + "]"}));
}

}  // namespace
}  // namespace tavro::agents
