/*
 * Installs, updates and removes the skill and command files kept for Claude Code and Codex without
 * losing a person's own text. A write refuses a symbolic link, then a file without Tavro's marker
 * unless replacing is asked for, skips identical contents, and makes a backup before the atomic
 * write. Removal of Claude files follows the same guards and backs up only edited files. The sync
 * functions use these writers to update a skill of a different version.
 */
#include "app/agents/artefact_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/agents/files.h"
#include "app/agents/text.h"
#include "core/platform/utf8.h"

namespace tavro::agents {
namespace {

// Bytes that are not valid UTF-8 count as carrying no marker, so such a file is treated as someone
// else's.
std::optional<std::string> claude_marker(const std::string& bytes, std::string_view prefix) {
  if (!utf8::valid(bytes)) return std::nullopt;
  return parse_marker_version(bytes, prefix, kMarkerSuffix);
}

// Install or replace one Claude Code file with `contents`.
Status<> write_claude_file(const fs::path& path, const std::string& contents, std::string_view prefix, bool replace) {
  // The link check comes before the read and the write, so neither works through a link.
  if (auto guard = refuse_symlink(path); !guard) return guard;
  const std::string shown = files::display(path);
  std::optional<mode_t> mode;
  auto data = files::read_regular(path);
  if (data) {
    // An existing file's mode is carried over to its replacement; a new file has none to pass on.
    mode = files::mode_of(path);
    if (!claude_marker(data.value(), prefix) && !replace)
      return fail(format("Refusing to overwrite {} because it was not installed by Tavro.", {shown}));
    // Identical contents need no write, and returning before the backup avoids a needless copy.
    if (data.value() == contents) return Ok{};
    if (auto b = backup_file(path); !b) return fail(b.error());
  } else if (!data.error().missing) {
    return fail(format("Could not read {}: {}", {shown, data.error().cause}));
  }
  return write_file_atomically(path, contents, mode);
}

// Remove one Claude Code file; `reference` gives the text an untouched file
// would hold for the version in its marker.
template <class Reference>
Status<> remove_claude_file(const fs::path& path, std::string_view prefix, Reference reference) {
  if (auto guard = refuse_symlink(path); !guard) return guard;
  const std::string shown = files::display(path);
  auto data = files::read_regular(path);
  if (!data) {
    // A file that is already gone is what the caller wanted.
    if (data.error().missing) return Ok{};
    return fail(format("Could not read {}: {}", {shown, data.error().cause}));
  }
  auto version = claude_marker(data.value(), prefix);
  if (!version) return fail(format("Refusing to remove {} because it was not installed by Tavro.", {shown}));
  // The comparison uses the version in the file's own marker, so an old but unedited file can
  // match and be deleted without a copy.
  if (data.value() != reference(*version)) {
    if (auto b = backup_file(path); !b) return fail(b.error());
  }
  if (::unlink(path.c_str()) != 0) return fail(format("Could not remove {}: {}", {shown, std::strerror(errno)}));
  return Ok{};
}

// Removes the command file when it carries our marker; errors are dropped.
void clean_up_legacy_command() {
  auto legacy = legacy_command_path();
  // Two levels are checked: the lookup may fail, or succeed with no path.
  if (!legacy || !legacy.value()) return;
  (void)remove_claude_command(fs::path(*legacy.value()));
}

Status<> install_or_replace_skill(bool replace) {
  auto path = claude_skill_path();
  if (!path) return fail(path.error());
  // The old command goes only after the skill is in place, so a failed write leaves the person
  // with what they had.
  if (auto w = write_claude_skill(path.value(), replace); !w) return w;
  clean_up_legacy_command();
  return Ok{};
}

}  // namespace

Status<> refuse_symlink(const fs::path& path) {
  auto entry = files::entry_kind(path);
  // A failed lookup is not an error here; the read that follows in the callers reports it.
  if (!entry || entry.value() != files::EntryKind::Link) return Ok{};
  std::error_code ec;
  // The error code form does not throw on a failed read of the link, and the message then says the
  // target is unresolved. The target is shown as the link stores it, which may be relative.
  fs::path target = fs::read_symlink(path, ec);
  std::string shown_target = ec ? "an unresolved target" : files::display(target);
  return fail(format("Refusing to modify {} because it is a symbolic link. Edit its target directly: {}",
                     {files::display(path), shown_target}));
}

Result<fs::path> backup_file(const fs::path& path) { return files::backup(path, "", files::kClaudeTexts); }

Result<fs::path> backup_codex_skill(const fs::path& path) {
  // For SKILL.md this gives SKILL.md.bak.
  return files::backup(path, "md.bak", files::kCodexTexts);
}

Status<> write_file_atomically(const fs::path& target, std::string_view contents, std::optional<mode_t> mode) {
  return files::write_atomically(target, contents, mode, files::kClaudeTexts);
}

Status<> install_claude_command(const fs::path& path, bool replace) {
  return write_claude_file(path, command_template(kCurrentVersion), kCommandMarkerPrefix, replace);
}

Status<> write_claude_skill(const fs::path& path, bool replace) {
  return write_claude_file(path, claude_skill_text(), kClaudeSkillMarkerPrefix, replace);
}

Status<> install_claude_skill() { return install_or_replace_skill(false); }
Status<> replace_claude_skill() { return install_or_replace_skill(true); }

// Follows the same order as write_claude_file but with Codex's own error texts and backup name.
Status<> write_codex_skill(const fs::path& path, bool replace) {
  const std::string shown = files::display(path);
  auto entry = files::entry_kind(path);
  if (entry && entry.value() == files::EntryKind::Link)
    return fail(format("cannot update {} because it is a symbolic link", {shown}));
  std::optional<mode_t> mode = files::mode_of(path);
  const std::string contents = codex_skill_template(kCurrentVersion);
  auto data = files::read_regular(path);
  if (data) {
    // Invalid UTF-8 fails even when `replace` is true, whereas the Claude writer would back such a
    // file up and replace it.
    if (!utf8::valid(data.value()))
      return fail(format("could not read {}: {}", {shown, "stream did not contain valid UTF-8"}));
    if (!parse_codex_marker_version(data.value()) && !replace) return fail(format("{} is not managed by Tavro", {shown}));
    if (data.value() == contents) return Ok{};
    if (auto b = backup_codex_skill(path); !b) return fail(b.error());
  } else if (!data.error().missing) {
    return fail(format("could not read {}: {}", {shown, data.error().cause}));
  }
  return files::write_atomically(path, contents, mode, files::kCodexTexts);
}

Status<> remove_claude_command(const fs::path& path) {
  return remove_claude_file(path, kCommandMarkerPrefix, [](const std::string& v) { return command_template(v); });
}

Status<> remove_claude_skill() {
  auto path = claude_skill_path();
  if (!path) return fail(path.error());
  // The reference text ignores the version, so a marked file whose text differs from the current
  // skill is backed up before removal.
  return remove_claude_file(path.value(), kClaudeSkillMarkerPrefix,
                            [](const std::string&) { return claude_skill_text(); });
}

// Returns the path when the skill was updated and none when there was nothing to do; only a file
// judged to be of a different version is touched.
Result<std::optional<std::string>> sync_claude_skill() {
  auto path = claude_skill_path();
  if (!path) return fail(path.error());
  auto judged = inspect_claude_skill(path.value());
  if (!judged) return fail(judged.error());
  if (judged->state != InstallState::DifferentVersion) return std::optional<std::string>();
  // Passing false makes the writer check the marker again, so a file that lost it since the
  // inspection is refused.
  if (auto w = write_claude_skill(path.value(), false); !w) return fail(w.error());
  clean_up_legacy_command();
  auto absolute = absolute_path_string(path.value());
  if (!absolute) return fail(absolute.error());
  return std::optional<std::string>(absolute.value());
}

Result<std::optional<std::string>> sync_codex_skill() {
  auto path = codex_skill_path();
  // Having no skill directory means nothing to update here, while sync_claude_skill reports a
  // failed path as an error.
  if (!path) return std::optional<std::string>();
  auto judged = inspect_codex_skill(path.value());
  if (!judged) return fail(judged.error());
  if (judged->state != InstallState::DifferentVersion) return std::optional<std::string>();
  if (auto w = write_codex_skill(path.value(), false); !w) return fail(w.error());
  return std::optional<std::string>(files::display(path.value()));
}

}  // namespace tavro::agents
