/*
 * Exercises the parsers, statuses, cache and registration changes by running fake `claude` and
 * `codex` scripts instead of the real tools. Each World provides the scripts, a state directory
 * where a registration is a plain file holding the command, and a record of every call. Tests
 * change a tool's behaviour with override_tool, run the code, then compare results, files and the
 * recorded calls in order. Program resolution happens once per process and itself runs the tools,
 * so tests that compare the first calls use settle beforehand.
 */
#include "app/agents/agent_cli.h"

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/agents/artefact_writer.h"
#include "app/agents/test_support.h"

namespace tavro::agents {
namespace {

using namespace std::chrono_literals;
using testing::EnvVar;
using testing::kFakeClaude;
using testing::kFakeCodex;
using testing::names_in;
using testing::read_file;
using testing::World;
using testing::write_file;
using Calls = std::vector<std::string>;

const std::string kUrl(kClaudeInstallUrl);

// Builds the exact JSON text, so key names and their order are checked too. `version_json` is
// pasted in raw: the caller passes null or a string with its quotes.
std::string status_json(bool installed, const std::string& version_json, bool connected) {
  auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
  return "{\"claudeInstalled\":" + b(installed) + ",\"claudeVersion\":" + version_json + ",\"connected\":" +
         b(connected) + ",\"installUrl\":\"" + kUrl + "\"}";
}
// Resolves the tools now (once per process) so the calls that follow are the
// test's own.
void settle(const World& w) {
  // The first resolution probes each tool with `--version`, which the fakes record like any other
  // call; the record is cleared afterwards for that reason.
  resolve_claude_binary();
  resolve_codex_binary();
  w.clear_calls();
}

const std::string kVersionJson = "\"2.0.14 (Claude Code)\"";

// Both parsers must agree on every line here although they work differently: one cuts the name at
// the first tab, space or colon, the other takes the first word and strips its trailing colons.
// The cases cover longer names, a name that is not first, blank lines, CRLF endings and letter
// case.
TEST(AgentCli, ListParsers) {
  struct Case {
    const char* list;
    bool claude, codex;
  } cases[] = {
      {"tavro: /opt/tavro-mcp - ✓ Connected", true, true},
      {"  tavro /opt/tavro-mcp", true, true},
      {"\ttavro\tstdio", true, true},
      {"tavro", true, true},
      {"tavro:: more words", true, true},
      {"tavro-dev: /x", false, false},
      {"tavrox /x", false, false},
      {"server tavro", false, false},
      {"", false, false},
      {"\n   \nother: x\r\ntavro: y\r\n", true, true},
      {"Tavro: x", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(claude_list_has_server(c.list), c.claude) << c.list;
    EXPECT_EQ(codex_list_has_server(c.list), c.codex) << c.list;
  }
}

// The initialisers follow CliOutput's field order: stdout, success, stderr, timed_out.
TEST(AgentCli, FailureTextAndFirstLine) {
  EXPECT_EQ(cli_failure_text({"out\n", false, "  err \n", false}, "fixed"), "err");
  EXPECT_EQ(cli_failure_text({" out \n", false, "\n", false}, "fixed"), "out");
  EXPECT_EQ(cli_failure_text({"", false, "", false}, "fixed"), "fixed");
  // Both streams hold text, yet the time-out makes the fixed text win.
  EXPECT_EQ(cli_failure_text({"partial", false, "partial", true}, "fixed"), "fixed");
  EXPECT_EQ(first_output_line("\n  \r\n  1.2.3 (Claude Code) \nsecond\n"), "1.2.3 (Claude Code)");
  EXPECT_EQ(first_output_line(" \n\t\n"), std::nullopt);
}

// Three directories hold a `claude`, and only the one in p3 exits 0. It calls resolve_program and
// not the cached resolvers, because PATH changes between the checks.
TEST(AgentCli, ResolutionWalksPathForTheFirstThatAnswers) {
  World w;
  std::vector<fs::path> dirs;
  for (int i = 1; i <= 3; ++i) {
    dirs.push_back(w.root / ("p" + std::to_string(i)));
    w.fake("claude", i == 3 ? "exit 0" : "exit 1", dirs.back());
  }
  EnvVar path("PATH", dirs[0].string() + ":" + dirs[1].string() + ":" + dirs[2].string());
  // The bare name runs p1's failing copy, so the walk has to pass p1 and p2 and returns p3's full
  // path.
  EXPECT_EQ(resolve_program("claude"), (dirs[2] / "claude").string());
  // A bare name that answers is kept bare.
  EnvVar path2("PATH", dirs[2].string());
  EXPECT_EQ(resolve_program("claude"), "claude");
  // Nothing anywhere: the bare name all the same.
  EnvVar path3("PATH", (w.root / "empty").string());
  EXPECT_EQ(resolve_program("claude"), "claude");
  w.fake("codex", "exit 1", dirs[0]);
  w.fake("codex", "exit 0", dirs[1]);
  EnvVar path4("PATH", dirs[0].string() + ":" + dirs[1].string());
  // Here the full path comes back even for the first that answers, as find_codex does not try the
  // bare name.
  EXPECT_EQ(find_codex(), (dirs[1] / "codex").string());
}

// Each case runs one refresh and checks the JSON, the calls and the stderr text together. A
// failing or empty `--version` must stop before the list is run, which the calls show. In the
// quiet list failure, stdout names tavro, but the exit of 1 keeps `connected` false and that
// stdout is not used as the message.
TEST(AgentCli, ClaudeStatusCases) {
  struct Case {
    const char* name;
    // Shell code the fake runs before its normal answer; an `exit` in it replaces that answer, and
    // an empty string changes nothing.
    const char* override;
    bool registered;
    std::string json;
    Calls calls;
    std::string stderr_text;
  } cases[] = {
      {"connected", "", true,
       status_json(true, kVersionJson, true),
       {"claude [--version]", "claude [mcp] [list]"}, ""},
      {"not connected", "", false,
       status_json(true, kVersionJson, false),
       {"claude [--version]", "claude [mcp] [list]"}, ""},
      {"empty version output", R"([ "$1" = --version ] && exit 0)", true,
       status_json(false, "null", false),
       {"claude [--version]"}, ""},
      {"two version lines", R"([ "$1" = --version ] && { printf '\n  1.2.3  \r\nsecond\n'; exit 0; })", false,
       status_json(true, R"("1.2.3")", false),
       {"claude [--version]", "claude [mcp] [list]"}, ""},
      {"version fails", R"([ "$1" = --version ] && { echo 1.0; exit 2; })", true,
       status_json(false, "null", false),
       {"claude [--version]"}, ""},
      {"list fails quietly", R"([ "$2" = list ] && { echo "tavro: on stdout"; exit 1; })", true,
       status_json(true, kVersionJson, false),
       {"claude [--version]", "claude [mcp] [list]"}, "tavro: claude mcp list failed: claude mcp list failed\n"},
      {"list fails with a message", R"([ "$2" = list ] && { echo " no config " >&2; exit 1; })", true,
       status_json(true, kVersionJson, false),
       {"claude [--version]", "claude [mcp] [list]"}, "tavro: claude mcp list failed: no config\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.fake("claude", kFakeClaude);
    w.override_tool("claude", c.override);
    settle(w);
    // The fake's list reads this file, so writing it registers the server without running an add.
    if (c.registered) write_file(w.state / "claude-registered", "/opt/tavro-mcp");
    ::testing::internal::CaptureStderr();
    auto status = refresh_agent_status();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderr_text);
    EXPECT_EQ(to_json(status).dump(), c.json);
    EXPECT_EQ(w.calls(), c.calls);
  }
}

// There is no `claude` to start, so the error comes from run_tool and names the tool. Neither
// change goes on to further steps.
TEST(AgentCli, MissingClaude) {
  World w;
  auto status = refresh_agent_status();
  EXPECT_FALSE(status.claude_installed);
  EXPECT_EQ(claude_mcp_add("/opt/tavro-mcp").error(), "could not run claude: No such file or directory");
  EXPECT_EQ(claude_mcp_remove().error(), "could not run claude: No such file or directory");
}

// Uses its own cache with a clock the test moves by hand, so 300 seconds pass without waiting.
TEST(AgentCli, StatusCacheAgesInWholeSeconds) {
  World w;
  w.fake("claude", kFakeClaude);
  settle(w);
  std::atomic<int64_t> now_ms{1'000'000};
  AgentStatusCache cache([&] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_ms.load())); });
  // A refresh runs `--version` exactly once, so this counts refreshes.
  auto version_runs = [&] {
    auto c = w.calls();
    return std::count(c.begin(), c.end(), "claude [--version]");
  };
  EXPECT_FALSE(cache.read().connected);
  EXPECT_EQ(version_runs(), 1);
  // Changes the registration behind the cache's back: a read that still says "not connected" must
  // have come from the stored record.
  write_file(w.state / "claude-registered", "/x");
  now_ms += 299'900;
  EXPECT_FALSE(cache.read().connected);  // 299.9 s: still the cached record
  EXPECT_EQ(version_runs(), 1);
  // This brings the age to exactly 300,000 ms, the first value past the limit of 299 whole
  // seconds.
  now_ms += 100;
  EXPECT_TRUE(cache.read().connected);  // 300 s: refreshed
  EXPECT_EQ(version_runs(), 2);
  // The clock stands still here, so only the clear can cause the third refresh.
  cache.clear();
  cache.read();
  EXPECT_EQ(version_runs(), 3);
}

// The delay keeps the first refresh running while the other thread arrives and waits on the lock.
// Whichever thread is first, a single pair of calls must be recorded and both must get the same
// status.
TEST(AgentCli, ConcurrentReadsShareOneRefresh) {
  World w;
  w.fake("claude", kFakeClaude);
  settle(w);
  w.override_tool("claude", R"([ "$1" = --version ] && sleep 0.3)");
  AgentStatus a, b;
  std::thread t1([&] { a = read_agent_status(); });
  std::thread t2([&] { b = read_agent_status(); });
  t1.join();
  t2.join();
  EXPECT_EQ(to_json(a), to_json(b));
  EXPECT_EQ(w.calls(), (Calls{"claude [--version]", "claude [mcp] [list]"}));
}

// The steps build on each other: each one starts from the registration file and the cached status
// left by the one before. The path has a space in it to show that it reaches the tool as one
// argument.
TEST(AgentCli, ClaudeRegistration) {
  World w;
  w.fake("claude", kFakeClaude);
  // Fills the cache with "not connected", so the later "connected" can only come from a cleared
  // cache.
  EXPECT_FALSE(read_agent_status().connected);
  ASSERT_TRUE(claude_mcp_add("/opt/tavro mcp"));
  EXPECT_EQ(read_file(w.state / "claude-registered"), "/opt/tavro mcp");
  EXPECT_TRUE(read_agent_status().connected);  // the add emptied the cache

  // Already registered with this sidecar: the tool refuses, the list names
  // it, so it stands.
  w.clear_calls();
  ASSERT_TRUE(claude_mcp_add("/opt/tavro mcp"));
  EXPECT_EQ(w.calls(), (Calls{"claude [mcp] [add] [--scope] [user] [tavro] [/opt/tavro mcp]", "claude [mcp] [list]"}));

  ASSERT_TRUE(claude_mcp_remove());
  EXPECT_EQ(claude_mcp_remove().error(), "No user-scoped MCP server found with name: tavro");

  // A failed change keeps the cached record.
  EXPECT_FALSE(read_agent_status().connected);
  w.override_tool("claude", R"([ "$2" = add ] && { echo "on stdout only"; exit 3; })");
  // The failed add is followed by a list that names no tavro, so the add's own text is returned,
  // taken from stdout as stderr is empty.
  EXPECT_EQ(claude_mcp_add("/y").error(), "on stdout only");
  // Registers behind the cache again; the next read stays false because the failed add did not
  // clear it.
  write_file(w.state / "claude-registered", "/x");
  EXPECT_FALSE(read_agent_status().connected);
  w.override_tool("claude", "");
  // The list shows /x while /y is wanted, so /x is removed and /y added before the cache is
  // cleared.
  ASSERT_TRUE(claude_mcp_add("/y"));  // refused as a duplicate, but listed
  EXPECT_TRUE(read_agent_status().connected);

  // With the registration gone, the list cannot turn the refusal into a success, and the failure
  // text is what gets tested.
  fs::remove(w.state / "claude-registered");
  w.override_tool("claude", R"([ "$2" = add ] && exit 3)");
  EXPECT_EQ(claude_mcp_add("/y").error(), "claude mcp add failed");
  w.override_tool("claude", R"([ "$2" = add ] && { echo "bad path" >&2; exit 3; })");
  EXPECT_EQ(claude_mcp_add("/y").error(), "bad path");
  w.override_tool("claude", R"([ "$2" = remove ] && exit 3)");
  EXPECT_EQ(claude_mcp_remove().error(), "claude mcp remove failed");
}

TEST(AgentCli, RunEndsWhenTheToolExitsThoughAHelperHoldsItsOutput) {
  World w;
  w.fake("claude", kFakeClaude);
  w.fake("codex", kFakeCodex);
  settle(w);
  // The tools answer, then leave a helper behind that keeps their output open.
  const std::string linger = R"(sleep 30 & echo $! >> "$FAKE_STATE/helpers")";
  w.override_tool("claude", linger);
  w.override_tool("codex", linger);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(claude_mcp_add("/opt/tavro-mcp"));
  EXPECT_EQ(read_file(w.state / "claude-registered"), "/opt/tavro-mcp");
  EXPECT_TRUE(connect_codex("/opt/tavro-mcp"));
  EXPECT_TRUE(disconnect_codex());
  // A failing exit is still a failure, with the tool's own text.
  EXPECT_EQ(disconnect_codex().error(), "Error: No MCP server named 'tavro' found.");
  // Five runs happen here: one add for Claude, a list and an add to connect Codex, and two
  // removes. Each waits about 1 s at most after its tool exits, so roughly 5 s in all, while
  // waiting out a single helper would already take 30 s.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
  std::istringstream helpers(read_file(w.state / "helpers"));
  // Ends the helpers so that they do not outlive the test.
  for (long pid; helpers >> pid;) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// Each case starts from /old/tavro-mcp and asks for /new/tavro-mcp, so the first add is refused.
// In the last case the override fails an add only when the registration file is absent, which lets
// the first add be refused in the normal way and makes the one after the remove fail.
TEST(AgentCli, ClaudeRegistrationOfAnotherSidecarIsReplaced) {
  const std::string add_new = "claude [mcp] [add] [--scope] [user] [tavro] [/new/tavro-mcp]";
  const std::string list = "claude [mcp] [list]";
  const std::string remove = "claude [mcp] [remove] [--scope] [user] [tavro]";
  struct Case {
    const char* name;
    const char* override;
    Status<> want;
    Calls calls;
    // The registration file's text afterwards; empty means that nothing is registered.
    std::string registered;
  } cases[] = {
      {"replaced", "", Ok{}, {add_new, list, remove, add_new}, "/new/tavro-mcp"},
      {"remove fails", R"([ "$2" = remove ] && { echo "cannot remove" >&2; exit 1; })", fail(std::string("cannot remove")),
       {add_new, list, remove}, "/old/tavro-mcp"},
      {"second add fails", R"([ "$2" = add ] && [ ! -f "$reg" ] && exit 1)", fail(std::string("claude mcp add failed")),
       {add_new, list, remove, add_new}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.fake("claude", kFakeClaude);
    settle(w);
    write_file(w.state / "claude-registered", "/old/tavro-mcp");
    clear_agent_status_cache();
    // Puts "connected" in the cache, so that after a failed second add the final read shows
    // whether the remove cleared it.
    EXPECT_TRUE(read_agent_status().connected);
    w.override_tool("claude", c.override);
    w.clear_calls();
    auto r = claude_mcp_add("/new/tavro-mcp");
    EXPECT_EQ(r.ok(), c.want.ok());
    // The error text is compared only when both results are failures, since a success has none.
    if (!r.ok() && !c.want.ok()) {
      EXPECT_EQ(r.error(), c.want.error());
    }
    EXPECT_EQ(w.calls(), c.calls);
    EXPECT_EQ(read_file(w.state / "claude-registered"), c.registered);
    w.override_tool("claude", "");
    // The registration changed, so the cached record is not used again.
    EXPECT_EQ(read_agent_status().connected, !c.registered.empty());
  }
  // The heading and blank line are passed over, the space inside the path is kept and the two
  // spaces before the health are trimmed.
  EXPECT_EQ(claude_listed_command("Checking MCP server health...\n\ntavro: /opt/a b  - \u2713 Connected\n"), "/opt/a b");
  EXPECT_EQ(claude_listed_command("other: /x - ok\n  tavro /opt/t - ok"), "/opt/t");
  EXPECT_EQ(claude_listed_command("tavro-dev: /x\n"), std::nullopt);
}

// The skill on disk is the untouched text of version 1 while the current version is 2, hence
// "differentVersion" with both numbers in the JSON.
TEST(AgentCli, CodexStatusRecords) {
  World w;
  w.fake("codex", kFakeCodex);
  const fs::path skill = codex_skill_path().value();
  write_file(w.state / "codex-registered", "/opt/tavro-mcp");
  write_file(skill, codex_skill_template("1"));
  EXPECT_EQ(to_json(read_codex_status()).dump(),
            R"({"codexInstalled":true,"codexVersion":"codex-cli 0.46.0","connected":true,"skillState":"differentVersion","skillPath":")" +
                skill.string() + R"(","installedVersion":"1","currentVersion":"2"})");

  w.override_tool("codex", R"([ "$1" = --version ] && { printf ' a\nb \n'; exit 0; })");
  fs::remove(w.state / "codex-registered");
  auto s = read_codex_status();
  // The inner line break survives, since only the ends of Codex's version output are trimmed.
  EXPECT_EQ(s.codex_version, "a\nb");
  EXPECT_FALSE(s.connected);
  w.override_tool("codex", R"([ "$1" = --version ] && exit 0)");
  EXPECT_EQ(read_codex_status().codex_version, "");

  // A skill that cannot be inspected is reported and counts as not installed.
  fs::remove(skill);
  // A FIFO exists at the path but is not a regular file, so the inspection fails without the file
  // being missing. The path is still reported.
  ASSERT_EQ(::mkfifo(skill.c_str(), 0644), 0);
  ::testing::internal::CaptureStderr();
  s = read_codex_status();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tavro: could not inspect Codex skill: could not read " + skill.string() + ": not a regular file\n");
  EXPECT_EQ(s.skill_state, InstallState::NotInstalled);
  EXPECT_EQ(s.skill_path, skill.string());

  // Hiding the tool and the home directory together gives the record with every optional field
  // null.
  EnvVar path("PATH", (w.root / "none").string());
  EnvVar home("HOME", std::nullopt);
  EXPECT_EQ(to_json(read_codex_status()).dump(),
            R"({"codexInstalled":false,"codexVersion":null,"connected":false,"skillState":"notInstalled","skillPath":null,"installedVersion":null,"currentVersion":"2"})");
}

// Covers a first connect, a reconnect, and failures at each earlier step. The call lists show how
// far each attempt got.
TEST(AgentCli, ConnectCodex) {
  World w;
  w.fake("codex", kFakeCodex);
  settle(w);
  const fs::path skill = codex_skill_path().value();
  ASSERT_TRUE(connect_codex("/opt/tavro-mcp"));
  // Nothing was listed, so no remove is run.
  EXPECT_EQ(w.calls(), (Calls{"codex [mcp] [list]", "codex [mcp] [add] [tavro] [--] [/opt/tavro-mcp]"}));
  EXPECT_EQ(read_file(skill), codex_skill_template("2"));

  // Listed already: removed, then added again; a foreign skill is replaced after a backup.
  w.clear_calls();
  write_file(skill, "my notes\n");
  ASSERT_TRUE(connect_codex("/new/tavro-mcp"));
  EXPECT_EQ(w.calls(), (Calls{"codex [mcp] [list]", "codex [mcp] [remove] [tavro]",
                              "codex [mcp] [add] [tavro] [--] [/new/tavro-mcp]"}));
  EXPECT_EQ(read_file(skill.string() + ".bak"), "my notes\n");
  EXPECT_EQ(read_file(skill), codex_skill_template("2"));

  // A failing remove stops before the add and the skill.
  w.clear_calls();
  // The server is still registered from the reconnect, so the list names it and the failing remove
  // is reached. With the skill deleted first, its absence afterwards shows it was not written.
  fs::remove(skill);
  w.override_tool("codex", R"([ "$2" = remove ] && exit 1)");
  EXPECT_EQ(connect_codex("/x").error(), "codex mcp remove failed");
  EXPECT_EQ(w.calls(), (Calls{"codex [mcp] [list]", "codex [mcp] [remove] [tavro]"}));
  EXPECT_FALSE(fs::exists(skill));

  w.override_tool("codex", R"([ "$2" = list ] && { echo "config broken" >&2; exit 1; })");
  EXPECT_EQ(connect_codex("/x").error(), "config broken");

  w.clear_calls();
  // The override that breaks the list is still active, so getting the directory error and no calls
  // shows that the path is resolved first.
  EnvVar home("HOME", std::nullopt);
  EXPECT_EQ(connect_codex("/x").error(), "could not resolve the Codex skills directory");
  EXPECT_TRUE(w.calls().empty());
}

// The skill is deleted only after the registration is removed, and what happens to it depends on
// its contents. Text equal to the template for its own version goes without a copy, edited text is
// backed up first, and a file without the marker stays.
TEST(AgentCli, DisconnectCodex) {
  World w;
  w.fake("codex", kFakeCodex);
  const fs::path skill = codex_skill_path().value();
  const fs::path dir = skill.parent_path();
  // Names everything beside the skill, so an unexpected leftover file fails the comparison as well
  // as a missing backup.
  auto baks = [&] {
    std::vector<std::string> out;
    for (const auto& n : names_in(dir))
      if (n != "SKILL.md") out.push_back(n);
    return out;
  };

  // Not registered: the tool's error, and the skill stays.
  write_file(skill, codex_skill_template("2"));
  EXPECT_EQ(disconnect_codex().error(), "Error: No MCP server named 'tavro' found.");
  EXPECT_TRUE(fs::exists(skill));

  struct Case {
    const char* name;
    std::string contents;
    bool deleted;
    bool backed_up;
  } cases[] = {
      {"installed", codex_skill_template("2"), true, false},
      {"old, untouched", codex_skill_template("1"), true, false},
      {"old, edited", codex_skill_template("1") + "edit\n", true, true},
      {"modified", codex_skill_template("2") + "edit\n", true, true},
      {"foreign", "mine\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's backup; the registration below is written anew because each
    // disconnect removes it.
    fs::remove_all(dir);
    write_file(skill, c.contents);
    write_file(w.state / "codex-registered", "/x");
    ASSERT_TRUE(disconnect_codex());
    EXPECT_FALSE(fs::exists(w.state / "codex-registered"));
    EXPECT_EQ(fs::exists(skill), !c.deleted);
    EXPECT_EQ(baks(), c.backed_up ? std::vector<std::string>{"SKILL.md.bak"} : std::vector<std::string>{});
    if (c.backed_up) {
      EXPECT_EQ(read_file(dir / "SKILL.md.bak"), c.contents);
    }
  }

  // A link is never removed.
  fs::remove_all(dir);
  // The link's target holds the current, untouched text, so a regular file with these contents
  // would have been deleted.
  write_file(w.root / "t.md", codex_skill_template("2"));
  fs::create_directories(dir);
  fs::create_symlink(w.root / "t.md", skill);
  write_file(w.state / "codex-registered", "/x");
  ASSERT_TRUE(disconnect_codex());
  EXPECT_TRUE(fs::is_symlink(skill));
}

}  // namespace
}  // namespace tavro::agents
