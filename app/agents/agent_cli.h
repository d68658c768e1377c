#pragma once
// The `claude` and `codex` command-line tools: found once per process, run
// with argv arrays and captured output, their MCP lists read, the `tavro`
// server registered and removed, and each agent's status read.
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/agents/artefacts.h"
#include "core/platform/result.h"

namespace tavro::agents {

struct CliOutput {
  std::string stdout_text;  // decoded, invalid UTF-8 replaced
  bool success = false;     // exited with status 0
  std::string stderr_text;
  bool timed_out = false;   // killed at the run's time limit
};

// Runs `program --version` with its output discarded: true when it exits 0.
bool probe_program(const std::string& program);
bool probe_claude(const std::string& program);
bool probe_codex(const std::string& program);

// The bare name when it answers, else the first executable of that name on
// PATH that answers, else the bare name all the same. Not cached.
std::string resolve_program(const std::string& name);
// Cached for the life of the process, computed by the first caller.
const std::string& resolve_claude_binary();
const std::string& resolve_codex_binary();
// The first PATH entry for codex that answers `--version`.
std::optional<std::string> find_codex();

Result<CliOutput> run_claude(const std::vector<std::string>& args);
Result<CliOutput> run_codex(const std::vector<std::string>& args);

// Trimmed stderr, else trimmed stdout, else `fixed` (also after a time-out).
std::string cli_failure_text(const CliOutput& out, std::string_view fixed);
std::optional<std::string> first_output_line(std::string_view text);
bool claude_list_has_server(std::string_view list);
// The command shown for `tavro` in a `claude mcp list`, without its health;
// none when the list does not name it.
std::optional<std::string> claude_listed_command(std::string_view list);
bool codex_list_has_server(std::string_view list);

Status<> claude_mcp_add(const fs::path& sidecar);
Status<> claude_mcp_remove();

struct AgentStatus {
  bool claude_installed = false;
  std::optional<std::string> claude_version;
  bool connected = false;
  std::string install_url;
};
Json to_json(const AgentStatus& s);

inline constexpr std::string_view kClaudeInstallUrl = "https://docs.anthropic.com/en/docs/claude-code/setup";

// Claude Code's status, cached for up to 299 whole seconds. The lock is held
// through a refresh so concurrent readers wait for it and share its result.
class AgentStatusCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit AgentStatusCache(Clock clock = [] { return std::chrono::steady_clock::now(); });
  AgentStatus read();
  void clear();

 private:
  struct Entry {
    std::chrono::steady_clock::time_point taken;
    AgentStatus status;
  };
  Clock clock_;
  std::mutex mu_;
  std::optional<Entry> entry_;
};

// Runs `claude --version` and `claude mcp list` (no cache).
AgentStatus refresh_agent_status();
AgentStatus read_agent_status();
void clear_agent_status_cache();

struct CodexStatus {
  bool codex_installed = false;
  std::optional<std::string> codex_version;
  bool connected = false;
  InstallState skill_state = InstallState::NotInstalled;
  std::optional<std::string> skill_path;
  std::optional<std::string> installed_version;
  std::string current_version{kCurrentVersion};
};
Json to_json(const CodexStatus& s);

CodexStatus read_codex_status();
Status<> connect_codex(const fs::path& sidecar);
Status<> disconnect_codex();

}  // namespace tavro::agents
