#pragma once
// The bodies of the agent setup, Neovim and editor commands, each giving the
// JSON the UI receives or one error text.
#include <string>

#include <nlohmann/json.hpp>

#include "core/platform/result.h"

namespace tavro::agents {

using CommandResult = Result<nlohmann::ordered_json, std::string>;

CommandResult agent_status();
CommandResult agent_sidecar_path();
CommandResult agent_connect();
CommandResult agent_disconnect();
CommandResult agent_uninstall();
CommandResult codex_status();
CommandResult codex_connect();
CommandResult codex_disconnect();
CommandResult claude_command_status();
CommandResult claude_command_install();
CommandResult claude_command_replace();
CommandResult claude_command_uninstall();
CommandResult claude_skill_status();
CommandResult claude_skill_install();
CommandResult claude_skill_replace();
CommandResult claude_skill_uninstall();
CommandResult sync_agent_skills();

CommandResult detect_nvim();
CommandResult list_nvim_colorschemes_command();
CommandResult import_nvim_theme(const std::string& name);
CommandResult open_in_editor(const std::string& root, const std::string& path);

}  // namespace tavro::agents
