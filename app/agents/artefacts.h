#pragma once
// The three agent files (Claude Code command, Claude Code skill, Codex skill):
// their texts, where they live, their version marker and their install state.
// Everything here only reads.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/platform/result.h"

namespace tavro::agents {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

inline constexpr std::string_view kCurrentVersion = "2";
inline constexpr std::string_view kCommandMarkerPrefix = "<!-- tavro-command v";
inline constexpr std::string_view kClaudeSkillMarkerPrefix = "<!-- tavro-review-skill:v";
inline constexpr std::string_view kCodexMarkerPrefix = "<!-- tavro-codex-skill:v";
inline constexpr std::string_view kMarkerSuffix = " -->";

// The texts. The command and Codex texts are rendered with a version; the
// Claude skill text is fixed at the current version (CRLF line endings).
std::string command_template(std::string_view version);
const std::string& claude_skill_text();
std::string codex_skill_template(std::string_view version);

enum class InstallState { Installed, NotInstalled, DifferentVersion, Modified, Foreign };
std::string_view to_string(InstallState s);

struct Inspection {
  InstallState state = InstallState::NotInstalled;
  std::optional<std::string> version;
};

struct ClaudeCommandStatus {
  InstallState state = InstallState::NotInstalled;
  std::string target_path;
  std::optional<std::string> installed_version;
  std::string current_version{kCurrentVersion};
};

struct ClaudeSkillStatus {
  InstallState state = InstallState::NotInstalled;
  std::string target_path;
  std::optional<std::string> installed_version;
  std::string current_version{kCurrentVersion};
  std::optional<std::string> legacy_command_path;
};

Json to_json(const ClaudeCommandStatus& s);
Json to_json(const ClaudeSkillStatus& s);

// CLAUDE_CONFIG_DIR when set and not empty, else `.claude` under HOME when
// that is set and not empty.
Result<fs::path> claude_config_dir();
Result<fs::path> claude_command_path();
Result<fs::path> claude_skill_path();
// HOME/.agents/skills/tavro/SKILL.md; none when HOME is not set.
std::optional<fs::path> codex_skill_path();

// The marker's version: the line right after the front matter's closing
// "---" must be prefix + version + suffix.
std::optional<std::string> parse_marker_version(std::string_view text, std::string_view prefix,
                                                std::string_view suffix);
std::optional<std::string> parse_codex_marker_version(std::string_view text);

Result<ClaudeCommandStatus> inspect_claude_command(const fs::path& path);
Result<Inspection> inspect_claude_skill(const fs::path& path);
Result<Inspection> inspect_codex_skill(const fs::path& path);
Result<ClaudeSkillStatus> read_claude_skill_status();

// The command file's absolute path when it carries our marker, else none.
Result<std::optional<std::string>> legacy_command_path();

// The path made absolute against the current folder (not normalised).
Result<std::string> absolute_path_string(const fs::path& path);

}  // namespace tavro::agents
