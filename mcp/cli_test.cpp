/*
 * Tests the command-line scans, the socket path rule, the session id and the search for a
 * repository root. Tests that change the environment do so through EnvVar objects, which put the
 * old values back when their block ends, so the cases don't leak into each other. The repository
 * test builds real folders in a temporary directory, since the search asks the file system.
 */
#include "mcp/cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/testing/git_fixture.h"
#include "mcp/client.h"

namespace tavro::mcp {
namespace {
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Sets or removes an environment variable for one test, restoring it after.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied, because setenv() may replace the storage getenv() points into. No
    // old value leaves `old_` empty, which makes the destructor unset the variable.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Kept as a bare pointer for the destructor, so the name must outlive the object; the tests pass
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CommandLine, VersionFlagAnywhere) {
  EXPECT_TRUE(wants_version({"-V"}));
  EXPECT_TRUE(wants_version({"--version"}));
  // The version scan doesn't know that the option before it takes a value, so `-V` counts here,
  // although socket_path_arg() reads it as the path.
  EXPECT_TRUE(wants_version({"--socket-path", "-V"}));
  EXPECT_TRUE(wants_version({"--help", "x", "--version"}));
  for (const Args& no : {Args{}, Args{"-v"}, Args{"--Version"}, Args{"--version=1"}, Args{"--versions"}, Args{"-VV"}})
    EXPECT_FALSE(wants_version(no)) << (no.empty() ? "" : no[0]);
}

TEST(CommandLine, SocketPathFirstMatchWins) {
  struct Case {
    Args args;
    std::optional<std::string> path;
  };
  // `--socket-path=` gives an empty path rather than none, and resolve_socket_path() treats the
  // two differently.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--help"}, std::nullopt},
      {{"--socket-path", "/a"}, "/a"},
      {{"-s", "/a"}, "/a"},
      {{"--socket-path=/a"}, "/a"},
      {{"--socket-path="}, ""},
      {{"--socket-path"}, std::nullopt},
      {{"x", "-s"}, std::nullopt},
      {{"-s", "--socket-path=/b"}, "--socket-path=/b"},
      {{"--socket-path=/a", "-s", "/b"}, "/a"},
      {{"-s", "/a", "--socket-path=/b"}, "/a"},
      {{"--socket-path", "-V"}, "-V"},
      // A trailing option without a value ends the scan.
      {{"-s"}, std::nullopt},
      {{"--socket-path=/a=b"}, "/a=b"},
  };
  for (const auto& c : cases) EXPECT_EQ(socket_path_arg(c.args), c.path);
}

TEST(SocketPath, Rule) {
  {
    EnvVar env("TAVRO_SOCKET_PATH", "/env.sock");
    EXPECT_EQ(resolve_socket_path(std::string("")), fs::path(""));
    EXPECT_EQ(resolve_socket_path(std::string("/cli.sock")), fs::path("/cli.sock"));
    EXPECT_EQ(resolve_socket_path(std::nullopt), fs::path("/env.sock"));
  }
  {
    EnvVar env("TAVRO_SOCKET_PATH", "");
    EnvVar home("HOME", "/home/u");
    EXPECT_EQ(resolve_socket_path(std::nullopt), fs::path("/home/u/.tavro/tavro.sock"));
  }
  {
    EnvVar env("TAVRO_SOCKET_PATH", nullptr);
    // An empty HOME still counts as set: USERPROFILE is not consulted and the path becomes
    // relative.
    EnvVar home("HOME", "");
    EnvVar profile("USERPROFILE", "/p");
    EXPECT_EQ(resolve_socket_path(std::nullopt), fs::path(".tavro/tavro.sock"));
  }
  {
    EnvVar env("TAVRO_SOCKET_PATH", nullptr);
    EnvVar home("HOME", nullptr);
    EnvVar profile("USERPROFILE", "/p");
    EXPECT_EQ(resolve_socket_path(std::nullopt), fs::path("/p/.tavro/tavro.sock"));
  }
  {
    EnvVar env("TAVRO_SOCKET_PATH", nullptr);
    EnvVar home("HOME", nullptr);
    EnvVar profile("USERPROFILE", nullptr);
    EnvVar tmp("TMPDIR", "/var/tmp");
    EXPECT_EQ(resolve_socket_path(std::nullopt), fs::path("/var/tmp/.tavro/tavro.sock"));
  }
}

TEST(SessionId, FromEnvironmentElseRandom) {
  {
    EnvVar env("CLAUDE_CODE_SESSION_ID", "  ");
    EXPECT_EQ(resolve_session_id(), "  ");
  }
  EnvVar env("CLAUDE_CODE_SESSION_ID", "");
  std::string a = resolve_session_id(), b = resolve_session_id();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(RepoScope, NearestFolderWithGitEntry) {
  testing::TempDir temp;
  const fs::path& root = temp.path();
  fs::create_directories(root / "repo/.git");
  fs::create_directories(root / "repo/sub/deeper");
  fs::create_directories(root / "worktree/src");
  // In a linked worktree Git makes `.git` a file, not a folder, and it must count too.
  std::ofstream(root / "worktree/.git") << "gitdir: /elsewhere\n";
  fs::create_directories(root / "broken/inner");
  fs::create_symlink(root / "missing", root / "broken/.git");

  EXPECT_EQ(repo_root_above(root / "repo/sub/deeper"), (root / "repo").string());
  EXPECT_EQ(repo_root_above(root / "worktree/src"), (root / "worktree").string());
  auto above_broken = repo_root_above(root / "broken/inner");
  // A folder above the temporary one may hold a `.git` of its own, so a hit is allowed as long as
  // it isn't the folder with the broken link.
  EXPECT_TRUE(!above_broken || *above_broken != (root / "broken").string());
}

}  // namespace
}  // namespace tavro::mcp
