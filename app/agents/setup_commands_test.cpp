// The agent setup, Neovim and editor commands through tools/tavro-cmd, the
// back end without its window, with fake claude, codex, nvim and editors.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/agents/agent_cli.h"
#include "app/agents/artefacts.h"
#include "app/agents/sidecar.h"
#include "app/agents/test_support.h"

// Handed to posix_spawn, so that variables a test has set reach the child.
extern char** environ;

namespace tavro::agents {
namespace {

using namespace std::chrono_literals;
using testing::EnvVar;
using testing::kFakeClaude;
using testing::kFakeCodex;
using testing::read_file;
using testing::World;
using testing::write_file;
using Calls = std::vector<std::string>;

// tavro-cmd started from a copy inside the test's world (a hard link), so the
// sidecar it looks for beside itself is the test's own.
class Cmd {
 public:
  // SIGPIPE is ignored so that writing to a child that has ended gives an error, which call
  // reports, instead of ending the whole test program.
  explicit Cmd(const World& w) {
    ::signal(SIGPIPE, SIG_IGN);
    app_dir = w.root / "app" / "bin";
    fs::create_directories(app_dir);
    exe = app_dir / "tavro-cmd";
    std::error_code ec;
    // A hard link fails across file systems, for example when the test's folder is on another
    // mount. The program is copied then.
    fs::create_hard_link(fs::path(TAVRO_BINARY_DIR) / "bin" / "tavro-cmd", exe, ec);
    if (ec) fs::copy_file(fs::path(TAVRO_BINARY_DIR) / "bin" / "tavro-cmd", exe);
  }
  ~Cmd() { stop(); }

  // Both pipes are close-on-exec, so the child keeps only the duplicates on its standard input and
  // output. If it also held the writing end of its own input, closing in_ would never show it an
  // end of file and stop would wait for ever. Its standard error stays that of the test.
  void start() {
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string prog = exe.string();
    char* argv[] = {prog.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&pid_, prog.c_str(), &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    // Only the test's own ends are left open here. With the child's writing end closed on this
    // side, a read sees the end of the output when the child exits.
    in_ = in[1];
    out_ = out[0];
  }

  // Closing the input tells the child to finish, so it must come before the wait. The handles go
  // back to -1, which makes a second stop harmless and lets the next call start a new process.
  void stop() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    if (pid_ > 0) {
      int status;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

  // Sends one call and gives its answer line ("OK <json>" or "ERR <text>").
  std::string call(const std::string& name, const std::string& args = "{}") {
    // Started on the first call and again after a stop. The child gets its environment at that
    // moment, so a test that changes a variable for it must do so before the call, stopping a
    // running child first.
    if (pid_ <= 0) start();
    std::string line = name + " " + args + "\n";
    // A partial write counts as a failure too, since the child would wait for the rest of the
    // line.
    if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "write failed";
    // One deadline for the whole answer: the time left is worked out again on each round, so
    // events or small pieces of output do not extend it.
    auto until = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      // The buffer is searched before reading, because one read can bring several lines. What
      // follows the first newline stays for the next round or the next call.
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string answer = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        // Events may arrive ahead of the answer and are not what the caller asked for.
        if (answer.starts_with("EVENT ")) continue;
        return answer;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "no answer";
      pollfd p{out_, POLLIN, 0};
      // A timeout or an interrupted poll goes back to the top, where the deadline decides.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[65536];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      // The child closed its output or the read failed; the unfinished line is given back so that
      // it shows in the test's message.
      if (n <= 0) return "ended: " + buf_;
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }

  fs::path app_dir, exe;

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buf_;
};

std::string ok(const std::string& json) { return "OK " + json; }
std::string err(const std::string& text) { return "ERR " + text; }
std::string quoted(const std::string& s) { return Json(s).dump(); }

// These tests need the built program and are skipped without it.
class AgentCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(TAVRO_BINARY_DIR) / "bin" / "tavro-cmd")) GTEST_SKIP() << "tavro-cmd is not built";
  }
};

TEST_F(AgentCommands, NothingInstalled) {
  World w;
  Cmd cmd(w);
  // The message names both places searched: beside the program, and in binaries two folders above
  // app/bin, where the file name ends in the target triple.
  const std::string not_found = "tavro-mcp sidecar not found (looked at " + (cmd.app_dir / "tavro-mcp").string() +
                                ", " + (w.root / "binaries" / (std::string("tavro-mcp-") + sidecar_target_triple())).string() +
                                "). In development, run scripts/build-sidecar.sh first.";
  const fs::path skill = w.claude_dir / "skills" / "tavro-review" / "SKILL.md";
  const fs::path command = w.claude_dir / "commands" / "tavro.md";
  const fs::path codex = w.home / ".agents" / "skills" / "tavro" / "SKILL.md";
  // Each command is asked once with no tool present. Status queries and removals of files that are
  // not there succeed, while whatever needs the sidecar or a command line tool gives an error that
  // names it.
  struct Case {
    const char* name;
    const char* args;
    std::string answer;
  } cases[] = {
      {"agent_status", "{}",
       ok(R"({"claudeInstalled":false,"claudeVersion":null,"connected":false,"installUrl":)" +
          quoted(std::string(kClaudeInstallUrl)) + "}")},
      {"codex_status", "{}",
       ok(R"({"codexInstalled":false,"codexVersion":null,"connected":false,"skillState":"notInstalled","skillPath":)" +
          quoted(codex.string()) + R"(,"installedVersion":null,"currentVersion":"2"})")},
      {"claude_command_status", "{}",
       ok(R"({"state":"notInstalled","targetPath":)" + quoted(command.string()) +
          R"(,"installedVersion":null,"currentVersion":"2"})")},
      {"claude_skill_status", "{}",
       ok(R"({"state":"notInstalled","targetPath":)" + quoted(skill.string()) +
          R"(,"installedVersion":null,"currentVersion":"2","legacyCommandPath":null})")},
      {"sync_agent_skills", "{}", ok("[]")},
      {"agent_sidecar_path", "{}", err(not_found)},
      {"agent_connect", "{}", err(not_found)},
      {"codex_connect", "{}", err(not_found)},
      {"claude_command_install", "{}", err(not_found)},
      {"claude_command_replace", "{}", err(not_found)},
      {"claude_skill_install", "{}", err(not_found)},
      {"claude_skill_replace", "{}", err(not_found)},
      {"agent_disconnect", "{}", err("could not run claude: No such file or directory")},
      {"agent_uninstall", "{}", err("could not run claude: No such file or directory")},
      {"codex_disconnect", "{}", err("could not run codex: No such file or directory")},
      {"claude_command_uninstall", "{}", ok("null")},
      {"claude_skill_uninstall", "{}", ok("null")},
      {"detect_nvim", "{}", ok("null")},
      {"list_nvim_colorschemes", "{}", err("could not start nvim: No such file or directory")},
      {"import_nvim_theme", R"({"name":"a.b"})", err("colorscheme name contains unsupported characters")},
      {"import_nvim_theme", R"({"name":""})", err("colorscheme name has an invalid length")},
      {"open_in_editor", R"({"root":"/r","path":"a"})",
       err("could not open editor (xdg-open: No such file or directory)")},
  };
  for (const auto& c : cases) EXPECT_EQ(cmd.call(c.name, c.args), c.answer) << c.name;
  // The installs above failed at the sidecar, which comes before the files, so not even an empty
  // folder may be left behind.
  EXPECT_FALSE(fs::exists(w.claude_dir));  // nothing was written
  EXPECT_FALSE(fs::exists(w.home / ".agents"));
}

// One continuous story: each step starts from the files and the registration the earlier steps
// left, so the order of the calls matters.
TEST_F(AgentCommands, ClaudeCodeSetup) {
  World w;
  w.fake("claude", kFakeClaude);
  Cmd cmd(w);
  // Put beside the program, the first of the places where the sidecar is looked for.
  const fs::path sidecar = w.fake("tavro-mcp", "echo 'tavro-mcp 0.1.0'", cmd.app_dir);
  const fs::path skill = w.claude_dir / "skills" / "tavro-review" / "SKILL.md";
  const fs::path command = w.claude_dir / "commands" / "tavro.md";
  const std::string url = quoted(std::string(kClaudeInstallUrl));
  const std::string connected =
      ok("{\"claudeInstalled\":true,\"claudeVersion\":\"2.0.14 (Claude Code)\",\"connected\":true,\"installUrl\":" + url + "}");
  const std::string disconnected =
      ok("{\"claudeInstalled\":true,\"claudeVersion\":\"2.0.14 (Claude Code)\",\"connected\":false,\"installUrl\":" + url + "}");

  // Finding the sidecar is separate from registering it, so the status still says it is not
  // connected.
  EXPECT_EQ(cmd.call("agent_sidecar_path"), ok(quoted(sidecar.string())));
  EXPECT_EQ(cmd.call("agent_status"), disconnected);
  EXPECT_EQ(cmd.call("agent_connect"), ok("null"));
  EXPECT_EQ(read_file(w.state / "claude-registered"), sidecar.string());
  EXPECT_EQ(cmd.call("agent_status"), connected);  // asked afresh after the change

  // Registered already: the install still goes on to write its file.
  EXPECT_EQ(cmd.call("claude_command_install"), ok("null"));
  EXPECT_EQ(read_file(command), command_template("2"));
  EXPECT_EQ(cmd.call("claude_command_status"),
            ok(R"({"state":"installed","targetPath":)" + quoted(command.string()) +
               R"(,"installedVersion":"2","currentVersion":"2"})"));
  // The skill is not installed, but the status already points to the older command file, which
  // installing the skill then removes.
  EXPECT_EQ(cmd.call("claude_skill_status"),
            ok(R"({"state":"notInstalled","targetPath":)" + quoted(skill.string()) +
               R"(,"installedVersion":null,"currentVersion":"2","legacyCommandPath":)" + quoted(command.string()) + "}"));

  // The skill replaces the command file.
  EXPECT_EQ(cmd.call("claude_skill_install"), ok("null"));
  EXPECT_EQ(read_file(skill), claude_skill_text());
  EXPECT_FALSE(fs::exists(command));
  EXPECT_EQ(cmd.call("claude_skill_status"),
            ok(R"({"state":"installed","targetPath":)" + quoted(skill.string()) +
               R"(,"installedVersion":"2","currentVersion":"2","legacyCommandPath":null})"));

  // An older skill is brought up to date; a current one is left alone.
  write_file(skill, "---\n---\n<!-- tavro-review-skill:v1 -->\n");
  EXPECT_EQ(cmd.call("sync_agent_skills"), ok("[" + quoted(skill.string()) + "]"));
  // The first sync raised the file from version 1 to 2, so the second has nothing to write and
  // lists nothing.
  EXPECT_EQ(cmd.call("sync_agent_skills"), ok("[]"));

  // A skill of the person's own is refused by install and backed up by replace.
  write_file(skill, "# mine\n");
  EXPECT_EQ(cmd.call("claude_skill_install"),
            err("Refusing to overwrite " + skill.string() + " because it was not installed by Tavro."));
  EXPECT_EQ(cmd.call("agent_uninstall"),
            err("Refusing to remove " + skill.string() + " because it was not installed by Tavro."));
  EXPECT_TRUE(fs::exists(w.state / "claude-registered"));  // the refusal stopped the uninstall
  // Replacing keeps the person's text in a backup and leaves a skill of Tavro's own, which the
  // uninstall further down is then allowed to remove.
  EXPECT_EQ(cmd.call("claude_skill_replace"), ok("null"));
  EXPECT_EQ(read_file(skill.string() + ".bak.1"), "# mine\n");  // .bak holds the version the sync replaced

  // Uninstall: the skill, our command file, then the registration.
  write_file(command, command_template("2"));
  EXPECT_EQ(cmd.call("agent_uninstall"), ok("null"));
  EXPECT_FALSE(fs::exists(skill));
  EXPECT_FALSE(fs::exists(command));
  EXPECT_FALSE(fs::exists(w.state / "claude-registered"));
  EXPECT_EQ(cmd.call("agent_status"), disconnected);
  // Nothing is registered any more, and the message of the claude tool itself is passed on.
  EXPECT_EQ(cmd.call("agent_disconnect"), err("No user-scoped MCP server found with name: tavro"));

  // The same rules for the command file: install and uninstall refuse one that is not Tavro's,
  // while replace keeps it as .bak and writes its own, which uninstall then accepts. The uninstall
  // above took the registration away, and the refused install makes it again, since registering
  // comes before writing.
  write_file(command, "# my command\n");
  EXPECT_EQ(cmd.call("claude_command_install"),
            err("Refusing to overwrite " + command.string() + " because it was not installed by Tavro."));
  EXPECT_EQ(cmd.call("claude_command_uninstall"),
            err("Refusing to remove " + command.string() + " because it was not installed by Tavro."));
  EXPECT_EQ(cmd.call("claude_command_replace"), ok("null"));
  EXPECT_EQ(read_file(command.string() + ".bak"), "# my command\n");
  EXPECT_EQ(read_file(command), command_template("2"));
  EXPECT_EQ(cmd.call("claude_command_uninstall"), ok("null"));
  EXPECT_FALSE(fs::exists(command));
  // The skill is already gone, and removing it again is no error.
  EXPECT_EQ(cmd.call("claude_skill_uninstall"), ok("null"));
}

TEST_F(AgentCommands, ClaudeRefusalsStopBeforeFiles) {
  World w;
  w.fake("claude", kFakeClaude);
  Cmd cmd(w);
  w.fake("tavro-mcp", "echo 'tavro-mcp 0.1.0'", cmd.app_dir);
  // Only the add call fails, and its standard error is the text the UI must see.
  w.override_tool("claude", R"([ "$2" = add ] && { echo "Invalid scope: user" >&2; exit 1; })");
  EXPECT_EQ(cmd.call("claude_skill_install"), err("Invalid scope: user"));
  EXPECT_EQ(cmd.call("claude_command_replace"), err("Invalid scope: user"));
  // Install and replace both ended at the registration, before any folder was made.
  EXPECT_FALSE(fs::exists(w.claude_dir));
  // The running child still has its old environment. Stopping it makes the next call start one
  // with the variables set below.
  cmd.stop();

  // Without a configuration folder the registration happens, then the file fails.
  w.override_tool("claude", "");
  EnvVar config("CLAUDE_CONFIG_DIR", std::nullopt);
  // An empty HOME has to count as unset, as the expected message says.
  EnvVar home("HOME", "");
  const std::string no_folder =
      "Could not locate the Claude config directory: CLAUDE_CONFIG_DIR and the user home are unset.";
  EXPECT_EQ(cmd.call("claude_command_install"), err(no_folder));
  // The file could not be placed, yet the registration that came before it stays.
  EXPECT_TRUE(fs::exists(w.state / "claude-registered"));
  EXPECT_EQ(cmd.call("claude_command_status"), err(no_folder));
  EXPECT_EQ(cmd.call("claude_skill_status"), err(no_folder));
  EXPECT_EQ(cmd.call("claude_command_uninstall"), err(no_folder));
  // Neither skill has a folder it can be looked for in, and sync leaves such failures out instead
  // of reporting them.
  EXPECT_EQ(cmd.call("sync_agent_skills"), ok("[]"));
  cmd.stop();

  // Without HOME: no Codex skill at all, the Claude Code skill still synced.
  EnvVar config_back("CLAUDE_CONFIG_DIR", w.claude_dir.string());
  EnvVar no_home("HOME", std::nullopt);
  const fs::path skill = w.claude_dir / "skills" / "tavro-review" / "SKILL.md";
  write_file(skill, "---\n---\n<!-- tavro-review-skill:v1 -->\n");
  // Claude Code has its own folder variable, so its skill is found without HOME; the Codex skill
  // is not, and only the first path is listed.
  EXPECT_EQ(cmd.call("sync_agent_skills"), ok("[" + quoted(skill.string()) + "]"));
  EXPECT_EQ(cmd.call("codex_status"),
            ok(R"({"codexInstalled":false,"codexVersion":null,"connected":false,"skillState":"notInstalled","skillPath":null,"installedVersion":null,"currentVersion":"2"})"));
  // No codex exists in this test either, but the error is about the folder. So the skills folder
  // is settled before codex is run.
  EXPECT_EQ(cmd.call("codex_connect"), err("could not resolve the Codex skills directory"));
}

TEST_F(AgentCommands, CodexSetup) {
  World w;
  w.fake("codex", kFakeCodex);
  Cmd cmd(w);
  const fs::path sidecar = w.fake("tavro-mcp", "echo 'tavro-mcp 0.1.0'", cmd.app_dir);
  const fs::path skill = w.home / ".agents" / "skills" / "tavro" / "SKILL.md";
  // The version is passed as JSON text, so that null can stand without quotes and a number such as
  // "2" brings its own.
  auto status = [&](bool connected, const char* state, const char* version) {
    return ok(std::string(R"({"codexInstalled":true,"codexVersion":"codex-cli 0.46.0","connected":)") +
              (connected ? "true" : "false") + R"(,"skillState":")" + state + R"(","skillPath":)" +
              quoted(skill.string()) + R"(,"installedVersion":)" + version + R"(,"currentVersion":"2"})");
  };
  EXPECT_EQ(cmd.call("codex_status"), status(false, "notInstalled", "null"));
  EXPECT_EQ(cmd.call("codex_connect"), ok("null"));
  // Connecting does two things, the registration and the skill file; this line and the status
  // after it check one each.
  EXPECT_EQ(read_file(w.state / "codex-registered"), sidecar.string());
  EXPECT_EQ(cmd.call("codex_status"), status(true, "installed", R"("2")"));
  write_file(skill, codex_skill_template("1"));
  // An older skill file does not affect the connection: the two are reported apart.
  EXPECT_EQ(cmd.call("codex_status"), status(true, "differentVersion", R"("1")"));
  EXPECT_EQ(cmd.call("sync_agent_skills"), ok("[" + quoted(skill.string()) + "]"));
  EXPECT_EQ(cmd.call("codex_disconnect"), ok("null"));
  // Disconnecting takes back both the skill file and the registration.
  EXPECT_FALSE(fs::exists(skill));
  EXPECT_EQ(cmd.call("codex_status"), status(false, "notInstalled", "null"));
  EXPECT_EQ(cmd.call("codex_disconnect"), err("Error: No MCP server named 'tavro' found."));
}

TEST_F(AgentCommands, NeovimAndEditor) {
  World w;
  // Colours in the dump are decimal: 1118481 is 0x111111, 15658734 is 0xeeeeee and 8947848 is
  // 0x888888, the values looked for in the theme below.
  w.fake("nvim", R"sh(case "$1" in
  --version) printf 'NVIM v0.10.0\nBuild type: Release\n'; exit 0;;
esac
case "$2" in
  +colorscheme*) echo '{"bg":"dark","colors_name":"night","hl":{"Normal":{"bg":1118481,"fg":15658734},"Comment":{"fg":8947848,"italic":true}}}'; exit 0;;
  +lua*) printf 'night\nblue\n'; exit 0;;
esac
exit 1)sh");
  w.fake("my-editor", "");
  Cmd cmd(w);
  EXPECT_EQ(cmd.call("detect_nvim"), ok(R"("NVIM v0.10.0")"));
  // The script prints night first; the answer comes sorted.
  EXPECT_EQ(cmd.call("list_nvim_colorschemes"), ok(R"(["blue","night"])"));
  // The script reports night whatever it is asked for, so any other name ends as a scheme that did
  // not load.
  EXPECT_EQ(cmd.call("import_nvim_theme", R"({"name":"other"})"),
            err("colorscheme other did not load (nvim reports \"night\"). If it comes from a lazy-loaded plugin, it "
                "may not be available headless."));
  std::string answer = cmd.call("import_nvim_theme", R"({"name":"night"})");
  ASSERT_TRUE(answer.starts_with("OK ")) << answer;
  // The first three characters are the "OK " in front of the JSON.
  auto theme = Json::parse(answer.substr(3));
  std::vector<std::string> keys;
  for (const auto& [k, v] : theme.items()) keys.push_back(k);
  // The JSON type keeps the order in which keys were added, so this checks their order as well as
  // their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "appearance", "cssVars", "textmate"}));
  EXPECT_EQ(theme["cssVars"].size(), 26u);
  EXPECT_EQ(theme["cssVars"]["bg"], "#111111");
  EXPECT_EQ(theme["textmate"]["name"], "nvim-night");
  EXPECT_EQ(theme["textmate"]["type"], "dark");
  // Background and foreground come from the Normal group. The dump has no selection colour, so
  // that one is supplied by the theme code.
  EXPECT_EQ(theme["textmate"]["colors"].dump(),
            R"x({"editor.background":"#111111","editor.foreground":"#eeeeee","editor.selectionBackground":"rgba(122, 162, 247, 0.25)"})x");
  EXPECT_EQ(theme["textmate"]["settings"][1].dump(),
            R"({"scope":["comment","punctuation.definition.comment"],"settings":{"foreground":"#888888","fontStyle":"italic"}})");

  EnvVar editor("EDITOR", "my-editor -n");
  // Stopped so that the next call starts a child that knows the EDITOR set above.
  cmd.stop();
  w.clear_calls();
  // The root ends in a slash, and the joined path must still have just one. The -n in EDITOR has
  // to arrive as an argument of its own.
  EXPECT_EQ(cmd.call("open_in_editor", R"({"root":"/repo/","path":"src/main.cpp"})"), ok("null"));
  // The command answers without waiting for the editor to finish, so its call may be recorded a
  // little later.
  EXPECT_EQ(w.wait_for_calls(1).back(), "my-editor [-n] [/repo/src/main.cpp]");
}

}  // namespace
}  // namespace tavro::agents
