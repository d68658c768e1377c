#pragma once
// Installing, replacing, removing and syncing the agent files. A symbolic link
// is never written or removed; a file without our marker is never removed and
// is overwritten only by an explicit replace; a changed file is backed up
// before it is overwritten or removed; new contents arrive by atomic rename.
#include <filesystem>
#include <optional>
#include <string>

#include "app/agents/artefacts.h"
#include "core/platform/result.h"

namespace tavro::agents {

Status<> refuse_symlink(const fs::path& path);
Result<fs::path> backup_file(const fs::path& path);
Result<fs::path> backup_codex_skill(const fs::path& path);
Status<> write_file_atomically(const fs::path& target, std::string_view contents, std::optional<mode_t> mode);

Status<> install_claude_command(const fs::path& path, bool replace);
Status<> write_claude_skill(const fs::path& path, bool replace);
Status<> install_claude_skill();
Status<> replace_claude_skill();
Status<> write_codex_skill(const fs::path& path, bool replace);

Status<> remove_claude_command(const fs::path& path);
Status<> remove_claude_skill();

// The rewritten file's path (Claude: absolute; Codex: as built), or none
// when the skill was not at another version.
Result<std::optional<std::string>> sync_claude_skill();
Result<std::optional<std::string>> sync_codex_skill();

}  // namespace tavro::agents
