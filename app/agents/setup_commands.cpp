/*
 * Gives the agent, Neovim and editor functions one result shape for the UI: JSON on success, with
 * null where there is nothing to tell, or an error text. The work is done in the functions called,
 * and what is settled here is mostly the order of steps and which failures count. Claude Code
 * installs and replacements go through connect_then, which registers the sidecar before any file
 * is written.
 */
#include "app/agents/setup_commands.h"

#include "app/agents/agent_cli.h"
#include "app/agents/artefact_writer.h"
#include "app/agents/artefacts.h"
#include "app/agents/editor.h"
#include "app/agents/nvim.h"
#include "app/agents/sidecar.h"

namespace tavro::agents {
namespace {

// For actions that succeed without a value.
CommandResult null_or(const Status<>& s) {
  if (!s) return fail(s.error());
  return Json(nullptr);
}

// Registers the sidecar with Claude Code, then writes one file.
template <class Write>
CommandResult connect_then(Write write) {
  // A missing sidecar or a refused registration returns before write is called, so no file
  // appears. The reverse does not hold: when write fails, the registration made just before stays.
  auto sidecar = locate_sidecar();
  if (!sidecar) return fail(sidecar.error());
  if (auto added = claude_mcp_add(sidecar.value()); !added) return fail(added.error());
  return null_or(write());
}

Status<> command_file(bool replace) {
  auto path = claude_command_path();
  if (!path) return fail(path.error());
  return install_claude_command(path.value(), replace);
}

}  // namespace

CommandResult agent_status() { return to_json(read_agent_status()); }

CommandResult agent_sidecar_path() {
  auto path = sidecar_path_string();
  if (!path) return fail(path.error());
  return Json(path.value());
}

CommandResult agent_connect() {
  // Registration is all that is wanted here, so the write step does nothing.
  return connect_then([] { return Status<>(Ok{}); });
}

CommandResult agent_disconnect() { return null_or(claude_mcp_remove()); }

CommandResult agent_uninstall() {
  // The skill goes first. If its removal is refused, the uninstall ends with the registration
  // still in place.
  if (auto removed = remove_claude_skill(); !removed) return fail(removed.error());
  // The lookup can fail or find no file, hence the two tests. The result of the removal is
  // dropped, so a command file that cannot be removed does not stop the uninstall.
  if (auto legacy = legacy_command_path(); legacy && legacy.value()) (void)remove_claude_command(*legacy.value());
  return null_or(claude_mcp_remove());
}

CommandResult codex_status() { return to_json(read_codex_status()); }

CommandResult codex_connect() {
  auto sidecar = locate_sidecar();
  if (!sidecar) return fail(sidecar.error());
  return null_or(connect_codex(sidecar.value()));
}

CommandResult codex_disconnect() { return null_or(disconnect_codex()); }

CommandResult claude_command_status() {
  auto path = claude_command_path();
  if (!path) return fail(path.error());
  auto status = inspect_claude_command(path.value());
  if (!status) return fail(status.error());
  return to_json(status.value());
}

CommandResult claude_command_install() {
  return connect_then([] { return command_file(false); });
}

// Unlike install, this also takes the place of a file Tavro did not write.
CommandResult claude_command_replace() {
  return connect_then([] { return command_file(true); });
}

CommandResult claude_command_uninstall() {
  auto path = claude_command_path();
  if (!path) return fail(path.error());
  return null_or(remove_claude_command(path.value()));
}

CommandResult claude_skill_status() {
  auto status = read_claude_skill_status();
  if (!status) return fail(status.error());
  return to_json(status.value());
}

CommandResult claude_skill_install() { return connect_then(install_claude_skill); }
CommandResult claude_skill_replace() { return connect_then(replace_claude_skill); }
CommandResult claude_skill_uninstall() { return null_or(remove_claude_skill()); }

CommandResult sync_agent_skills() {
  Json paths = Json::array();
  // A failed sync is passed over, so one agent's trouble does not keep the other from being
  // brought up to date. The answer lists only the files that were rewritten and is an empty array
  // when there were none.
  for (auto sync : {sync_claude_skill, sync_codex_skill}) {
    auto synced = sync();
    if (synced && synced.value()) paths.push_back(*synced.value());
  }
  return paths;
}

CommandResult detect_nvim() {
  auto version = nvim_version();
  // No usable Neovim is an answer, not an error. Listing and importing do give an error in that
  // case.
  return version ? Json(*version) : Json(nullptr);
}

CommandResult list_nvim_colorschemes_command() {
  auto names = list_nvim_colorschemes();
  if (!names) return fail(names.error());
  return Json(names.value());
}

CommandResult import_nvim_theme(const std::string& name) {
  auto theme = import_colorscheme(name);
  if (!theme) return fail(theme.error());
  return theme::to_json(theme.value());
}

CommandResult open_in_editor(const std::string& root, const std::string& path) {
  return null_or(spawn_editor(root, path));
}

}  // namespace tavro::agents
