/*
 * Runs the `claude` and `codex` tools as child processes and turns their output into statuses,
 * registration changes and error texts. Calls go through run_claude or run_codex, which take the
 * program resolved once per process and hand it to run_tool; plain parsers then read the captured
 * text. Claude's status is kept in one process-wide cache, so a change to Claude's registration
 * has to clear it, while Codex's status is read afresh on each call. Connecting and disconnecting
 * Codex also writes or deletes its skill file, after the registration step has succeeded.
 */
#include "app/agents/agent_cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/agents/artefact_writer.h"
#include "app/agents/files.h"
#include "app/agents/text.h"
#include "core/platform/process.h"
#include "core/platform/utf8.h"

namespace tavro::agents {
namespace {

using namespace std::chrono_literals;

// A probe that never answers must not hold the caller forever, nor a run.
constexpr auto kProbeLimit = 5s;
constexpr auto kRunLimit = 60s;
// The run is over when the tool exits; a helper it left behind may hold the
// output open, and is not waited for beyond this.
constexpr auto kReadAfterExit = 1s;

// Only a run that process::run could not carry out is an error here, worded with `name` and not
// the resolved path. A failing exit or a time-out comes back as a value with `success` or
// `timed_out` set, so callers must check both levels.
Result<CliOutput> run_tool(const std::string& program, std::string_view name, const std::vector<std::string>& args) {
  process::Command cmd;
  cmd.program = program;
  cmd.args = args;
  cmd.timeout = kRunLimit;
  cmd.read_after_exit = kReadAfterExit;
  auto r = process::run(cmd);
  if (!r) return fail(format("could not run {}: {}", {name, r.error()}));
  CliOutput out;
  out.stdout_text = utf8::lossy(r->out);
  out.stderr_text = utf8::lossy(r->err);
  out.success = r->success();
  out.timed_out = r->timed_out;
  return out;
}

// Runs one registration change; a start failure or a failing exit is the error.
Status<> run_step(Result<CliOutput> ran, std::string_view fixed) {
  if (!ran) return fail(ran.error());
  if (!ran->success) return fail(cli_failure_text(ran.value(), fixed));
  return Ok{};
}

// The command `claude mcp list` shows for `tavro`: none when the list fails
// or does not name it.
std::optional<std::string> claude_listed_tavro() {
  auto list = run_claude({"mcp", "list"});
  if (!list || !list->success) return std::nullopt;
  return claude_listed_command(list->stdout_text);
}

// The name of the line's server, as `claude mcp list` prints it first.
std::string_view listed_name(std::string_view line) {
  // For "tavro-dev: /x" the name ends at the colon and is "tavro-dev", so it never matches
  // "tavro". With no separator, find_first_of gives npos and the whole line is the name.
  line = trim_start(line);
  return trim(line.substr(0, line.find_first_of("\t :")));
}

// Returned by reference because the cache holds a mutex and cannot be copied; it is built on first
// use.
AgentStatusCache& global_cache() {
  static AgentStatusCache cache;
  return cache;
}

}  // namespace

bool probe_program(const std::string& program) {
  process::Command cmd;
  cmd.program = program;
  cmd.args = {"--version"};
  cmd.timeout = kProbeLimit;
  cmd.read_after_exit = kReadAfterExit;
  auto r = process::run(cmd);
  return r && r->success();
}

bool probe_claude(const std::string& program) { return probe_program(program); }
bool probe_codex(const std::string& program) { return probe_program(program); }

// The bare name may fail because the first match on PATH is broken, so the walk goes on to later
// ones. Each candidate can take up to kProbeLimit. When none answers, the caller still gets a name
// to run, and that run reports the failure.
std::string resolve_program(const std::string& name) {
  if (probe_program(name)) return name;
  for (const auto& candidate : process::find_in_path(name))
    if (probe_program(candidate.string())) return candidate.string();
  return name;
}

// The static is initialised once even with concurrent callers, and a later change of PATH does not
// make it resolve again.
const std::string& resolve_claude_binary() {
  static const std::string program = resolve_program("claude");
  return program;
}

const std::string& resolve_codex_binary() {
  static const std::string program = resolve_program("codex");
  return program;
}

std::optional<std::string> find_codex() {
  for (const auto& candidate : process::find_in_path("codex"))
    if (probe_codex(candidate.string())) return candidate.string();
  return std::nullopt;
}

Result<CliOutput> run_claude(const std::vector<std::string>& args) {
  return run_tool(resolve_claude_binary(), "claude", args);
}

Result<CliOutput> run_codex(const std::vector<std::string>& args) {
  return run_tool(resolve_codex_binary(), "codex", args);
}

std::string cli_failure_text(const CliOutput& out, std::string_view fixed) {
  // Output of a run killed at its limit may be cut short, so it is not shown as the reason.
  if (out.timed_out) return std::string(fixed);
  if (auto e = trim(out.stderr_text); !e.empty()) return std::string(e);
  if (auto o = trim(out.stdout_text); !o.empty()) return std::string(o);
  return std::string(fixed);
}

std::optional<std::string> first_output_line(std::string_view text) {
  for (auto line : lines(text))
    if (auto t = trim(line); !t.empty()) return std::string(t);
  return std::nullopt;
}

bool claude_list_has_server(std::string_view list) { return claude_listed_command(list).has_value(); }

// A line holding just "tavro" gives an empty string, not none, and claude_list_has_server
// therefore still counts it as listed.
std::optional<std::string> claude_listed_command(std::string_view list) {
  for (auto line : lines(list)) {
    line = trim_start(line);
    if (listed_name(line) != "tavro") continue;
    // "tavro: /path/to/tavro-mcp  - ✓ Connected": the command, without the
    // health that follows its last " - ".
    std::string_view rest = trim_start(line.substr(std::string_view("tavro").size()));
    // The colon is optional: "tavro /opt/t - ok" gives "/opt/t" as well.
    if (rest.starts_with(':')) rest.remove_prefix(1);
    // The search runs from the end so that a command containing " - " itself is cut only at the
    // health: "/a - b - ok" gives "/a - b".
    if (auto health = rest.rfind(" - "); health != std::string_view::npos) rest = rest.substr(0, health);
    return std::string(trim(rest));
  }
  return std::nullopt;
}

// Compares the first word of each line after dropping its trailing colons, so "tavro::" matches
// and "server tavro" does not. Blank lines are skipped before front() is taken.
bool codex_list_has_server(std::string_view list) {
  for (auto line : lines(list)) {
    auto ws = words(line);
    if (ws.empty()) continue;
    std::string_view first = ws.front();
    while (!first.empty() && first.back() == ':') first.remove_suffix(1);
    if (first == "tavro") return true;
  }
  return false;
}

// Tries the add first and lists only when it fails, so the usual case costs one run.
Status<> claude_mcp_add(const fs::path& sidecar) {
  const std::vector<std::string> add{"mcp", "add", "--scope", "user", "tavro", files::display(sidecar)};
  auto ran = run_claude(add);
  if (!ran) return fail(ran.error());
  if (!ran->success) {
    // The tool refuses a second add. A registration of this very sidecar is
    // what the caller wanted; one of another command (an older or moved
    // sidecar) is replaced.
    auto listed = claude_listed_tavro();
    // With no registration to explain the refusal, the first add's own failure is reported.
    if (!listed) return fail(cli_failure_text(ran.value(), "claude mcp add failed"));
    if (*listed != files::display(sidecar)) {
      if (auto r = run_step(run_claude({"mcp", "remove", "--scope", "user", "tavro"}), "claude mcp remove failed"); !r)
        return r;
      // The old registration is gone at this point even if the second add fails, so a cached
      // "connected" must not outlive it.
      clear_agent_status_cache();
      if (auto r = run_step(run_claude(add), "claude mcp add failed"); !r) return r;
    }
  }
  clear_agent_status_cache();
  return Ok{};
}

Status<> claude_mcp_remove() {
  if (auto r = run_step(run_claude({"mcp", "remove", "--scope", "user", "tavro"}), "claude mcp remove failed"); !r)
    return r;
  clear_agent_status_cache();
  return Ok{};
}

Json to_json(const AgentStatus& s) {
  Json j = Json::object();
  j["claudeInstalled"] = s.claude_installed;
  j["claudeVersion"] = s.claude_version ? Json(*s.claude_version) : Json(nullptr);
  j["connected"] = s.connected;
  j["installUrl"] = s.install_url;
  return j;
}

// Each early return leaves the remaining fields at their defaults, with the install URL already
// set. A failing list keeps the version and only leaves `connected` false.
AgentStatus refresh_agent_status() {
  AgentStatus s;
  s.install_url = std::string(kClaudeInstallUrl);
  auto version = run_claude({"--version"});
  if (!version || !version->success) return s;
  s.claude_version = first_output_line(version->stdout_text);
  // An exit of 0 with blank output does not count as installed.
  if (!s.claude_version) return s;
  s.claude_installed = true;
  auto list = run_claude({"mcp", "list"});
  if (!list) {
    std::cerr << "tavro: claude mcp list failed: " << list.error() << "\n";
  } else if (!list->success) {
    std::string_view err = trim(list->stderr_text);
    if (list->timed_out || err.empty()) err = "claude mcp list failed";
    std::cerr << "tavro: claude mcp list failed: " << err << "\n";
  } else {
    s.connected = claude_list_has_server(list->stdout_text);
  }
  return s;
}

AgentStatusCache::AgentStatusCache(Clock clock) : clock_(std::move(clock)) {}

// The mutex is not recursive, so nothing run by the refresh may call read or clear on the same
// cache. A clear from another thread waits for the refresh and then drops its result.
AgentStatus AgentStatusCache::read() {
  std::lock_guard lock(mu_);
  if (entry_) {
    // The cast drops the fraction: 299.9 s counts as 299 and is served, 300.0 s is refreshed.
    auto age = std::chrono::duration_cast<std::chrono::seconds>(clock_() - entry_->taken).count();
    if (age <= 299) return entry_->status;
  }
  AgentStatus fresh = refresh_agent_status();
  // The time is taken after the refresh, so its own duration does not age the entry. Failed
  // lookups are cached as well.
  entry_ = Entry{clock_(), fresh};
  return fresh;
}

void AgentStatusCache::clear() {
  std::lock_guard lock(mu_);
  entry_.reset();
}

AgentStatus read_agent_status() { return global_cache().read(); }
void clear_agent_status_cache() { global_cache().clear(); }

Json to_json(const CodexStatus& s) {
  auto nullable = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json j = Json::object();
  j["codexInstalled"] = s.codex_installed;
  j["codexVersion"] = nullable(s.codex_version);
  j["connected"] = s.connected;
  j["skillState"] = to_string(s.skill_state);
  j["skillPath"] = nullable(s.skill_path);
  j["installedVersion"] = nullable(s.installed_version);
  j["currentVersion"] = s.current_version;
  return j;
}

// Unlike Claude's, the version is the whole trimmed output, and an empty one still counts as
// installed. The skill is inspected whether or not the tool answers.
CodexStatus read_codex_status() {
  CodexStatus s;
  auto version = run_codex({"--version"});
  if (version && version->success) {
    s.codex_installed = true;
    s.codex_version = std::string(trim(version->stdout_text));
    auto list = run_codex({"mcp", "list"});
    s.connected = list && list->success && codex_list_has_server(list->stdout_text);
  }
  if (auto path = codex_skill_path()) {
    s.skill_path = files::display(*path);
    if (auto judged = inspect_codex_skill(*path)) {
      s.skill_state = judged->state;
      s.installed_version = judged->version;
    } else {
      std::cerr << "tavro: could not inspect Codex skill: " << judged.error() << "\n";
    }
  }
  return s;
}

// The skill path is resolved before any run, so an unknown directory leaves the registration
// untouched. If writing the skill fails at the end, the new registration stays.
Status<> connect_codex(const fs::path& sidecar) {
  auto path = codex_skill_path();
  if (!path) return fail(std::string("could not resolve the Codex skills directory"));
  auto list = run_codex({"mcp", "list"});
  if (!list) return fail(list.error());
  if (!list->success) return fail(cli_failure_text(list.value(), "codex mcp list failed"));
  // An existing entry is removed without comparing its command, so a moved sidecar is replaced
  // too.
  if (codex_list_has_server(list->stdout_text)) {
    if (auto r = run_step(run_codex({"mcp", "remove", "tavro"}), "codex mcp remove failed"); !r) return r;
  }
  if (auto r = run_step(run_codex({"mcp", "add", "tavro", "--", files::display(sidecar)}), "codex mcp add failed"); !r)
    return r;
  return write_codex_skill(*path, true);
}

Status<> disconnect_codex() {
  if (auto r = run_step(run_codex({"mcp", "remove", "tavro"}), "codex mcp remove failed"); !r) return r;
  auto path = codex_skill_path();
  if (!path) return Ok{};
  auto judged = inspect_codex_skill(*path);
  // The registration is already gone, so a skill that cannot be judged is left in place and the
  // disconnect still succeeds.
  if (!judged) return Ok{};
  switch (judged->state) {
    case InstallState::NotInstalled:
    case InstallState::Foreign: return Ok{};
    case InstallState::Modified:
    case InstallState::DifferentVersion: {
      // A file that differs from what we wrote for its version is the
      // person's work: keep a copy before deleting it.
      auto bytes = files::read_regular(*path);
      // An untouched version "1" file equals the template for "1" and needs no copy. A failed read
      // counts as a difference, and a failed backup stops the deletion.
      if (!bytes || bytes.value() != codex_skill_template(judged->version.value_or(""))) {
        if (auto b = backup_codex_skill(*path); !b) return fail(b.error());
      }
      break;
    }
    case InstallState::Installed: break;
  }
  if (::unlink(path->c_str()) != 0)
    return fail(format("removed Codex MCP but could not remove its review skill: {}", {std::strerror(errno)}));
  return Ok{};
}

}  // namespace tavro::agents
