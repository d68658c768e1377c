#include "core/platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tavro::process::Command;
using tavro::process::run;

namespace {

Command sh(std::string script) {
  Command c;
  c.program = "/bin/sh";
  c.args = {"-c", std::move(script)};
  return c;
}

TEST(Process, CapturesBothStreamsAndStatus) {
  // Large output on both pipes at once would dead-lock a reader that drains one after the other.
  auto r = run(sh("head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; exit 3"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->out.size(), 300000u);
  EXPECT_EQ(r->err.size(), 300000u);
  EXPECT_FALSE(r->success());
}

TEST(Process, KeepsOnlyTheHeadOfAChattyChildsStreamsAndLetsItFinish) {
  // Far more than is kept, on both streams: the child must still run to its
  // end (nothing blocks on a full pipe) and its status is its own.
  Command c = sh("seq 1 1000000; seq 1 1000000 >&2; echo done >&2; exit 4");
  c.keep_at_most = 1000;
  auto r = run(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->exit_code, 4);
  ASSERT_EQ(r->out.size(), 1000u);
  ASSERT_EQ(r->err.size(), 1000u);
  EXPECT_EQ(r->out.substr(0, 8), "1\n2\n3\n4\n");
  EXPECT_EQ(r->out, r->err);
}

TEST(Process, StdinIsDevNullAndEnvApplies) {
  Command c = sh("cat; printf '%s' \"$TAVRO_X\"; printf '%s' \"${HOME-unset}\"");
  c.env = {{"TAVRO_X", "set"}, {"HOME", std::nullopt}};
  auto r = run(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "setunset");
}

TEST(Process, StartFailureIsAnError) {
  Command c;
  c.program = "/nonexistent/program";
  auto r = run(c);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
}

TEST(Process, TimeoutKillsTheWholeGroup) {
  // The grandchild keeps the pipes open; the time-out must still end the call.
  auto t0 = std::chrono::steady_clock::now();
  Command c = sh("printf early; (sleep 30) & sleep 30");
  c.timeout = 300ms;
  auto r = run(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(r->out, "early");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST(Process, ExitEndsTheRunThoughAGrandchildHoldsThePipes) {
  // The grandchild keeps both pipes open long after its parent exited; the
  // parent's own status decides, within a short read after the exit.
  for (int code : {0, 3}) {
    auto t0 = std::chrono::steady_clock::now();
    Command c = sh("sleep 30 & echo $!; echo note >&2; exit " + std::to_string(code));
    c.timeout = 60s;
    c.read_after_exit = 200ms;
    auto r = run(c);
    ASSERT_TRUE(r) << r.error();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s);
    EXPECT_FALSE(r->timed_out);
    EXPECT_EQ(r->exit_code, code);
    EXPECT_EQ(r->success(), code == 0);
    EXPECT_EQ(r->err, "note\n");
    ::kill(static_cast<pid_t>(std::stol(r->out)), SIGKILL);
  }
}

TEST(Process, TimeoutHoldsWhenTheChildClosesItsPipesOrNeverStopsWriting) {
  for (const char* script : {"exec >&- 2>&-; sleep 30", "while :; do echo x; done"}) {
    auto t0 = std::chrono::steady_clock::now();
    Command c = sh(script);
    c.timeout = 300ms;
    auto r = run(c);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->timed_out) << script;
    EXPECT_FALSE(r->success()) << script;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s) << script;
  }
}

TEST(Process, FindInPathListsExecutablesInOrder) {
  fs::path dir = fs::temp_directory_path() / ("tavro-path-" + std::to_string(::getpid()));
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  for (const char* sub : {"a", "b"}) {
    std::ofstream(dir / sub / "tool") << "#!/bin/sh\n";
    fs::permissions(dir / sub / "tool", fs::perms::owner_all);
  }
  std::ofstream(dir / "b" / "plain") << "x";
  fs::create_directories(dir / "a" / "dironly");
  std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", ((dir / "a").string() + ":" + (dir / "b").string()).c_str(), 1);
  auto tools = tavro::process::find_in_path("tool");
  auto plain = tavro::process::find_in_path("plain");
  auto dirs = tavro::process::find_in_path("dironly");
  setenv("PATH", old.c_str(), 1);
  fs::remove_all(dir);
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0], dir / "a" / "tool");
  EXPECT_EQ(tools[1], dir / "b" / "tool");
  EXPECT_TRUE(plain.empty());
  EXPECT_TRUE(dirs.empty());
}

}  // namespace
