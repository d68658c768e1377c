/*
 * Holds the texts of the agent files and judges what is on disk against them. A path is built from
 * the environment, then inspect() reads the file there, finds the version in its marker line and
 * compares the bytes with the current text to choose an install state. The public inspect
 * functions differ only in the marker, the expected text and the style of errors they pass in. The
 * status functions add absolute paths and the old command's location, and to_json turns the result
 * into JSON. Nothing here writes to disk.
 */
#include "app/agents/artefacts.h"

#include <cstdlib>

#include "app/agents/files.h"
#include "app/agents/text.h"
#include "core/platform/utf8.h"

namespace tavro::agents {
namespace {

// Ends just before the version number, which command_template() puts between head and tail. The
// text must open with `---` and keep the marker directly below the closing `---`, and the marker's
// start must agree with kCommandMarkerPrefix, or our own files would be judged foreign. Any change
// of wording needs a new version: copies already installed under the same number would otherwise
// be reported as modified.
constexpr std::string_view kCommandHead = R"txt(---
description: Open the current change in Tavro for review
argument-hint: [what to review]
---
<!-- tavro-command v)txt";

// Opens with the end of the marker line, which must agree with kMarkerSuffix for the version to be
// found again.
constexpr std::string_view kCommandTail = R"txt( -->
Open the change named by `$ARGUMENTS` in Tavro with the `tavro` MCP server's `open_diff` tool.

Resolve the repository with `git rev-parse --show-toplevel` and pass that absolute root as `path`. Resolve the requested source without changing Git state:

- No argument, "working tree", or uncommitted work → `{"kind":"workingTree"}`
- One commit or ref, including "last commit" → `{"kind":"commit","rev":"<ref>"}`
- An explicit `base...head` or a group of commits → `{"kind":"range","base":"<base>","head":"<head>"}`
- "against <base>" or branch work → `{"kind":"branchVsBase","base":"<base>"}` ("against main" means the branch's commits plus uncommitted work from its merge-base with `main`)

Use repository facts to resolve a concrete phrase. If the argument cannot name a source, do not guess and do not call the tool; reply exactly "Tavro couldn't understand what to show: <argument>".

Call `open_diff` once and report its result. A successful result means the existing Tavro window has finished loading that source; an error means it has not. Then wait for the reviewer's comments.
)txt";

// Written with LF here; the file itself uses CRLF.
constexpr std::string_view kClaudeSkillLf = R"txt(---
name: tavro-review
description: Open the exact requested Git change in Tavro for human review.
metadata:
  version: "2"
---
<!-- tavro-review-skill:v2 -->
# Tavro review

Find the repository root with `git rev-parse --show-toplevel`. Take the configured default base from `branch.<current>.merge`, falling back to the remote's HEAD, and its remote from `branch.<current>.remote`, falling back to `origin`. Normalise `refs/heads/<name>` to `<remote>/<name>` (for example `origin/main`) before calling the tool. Refresh remote refs with `git fetch --prune <remote>` before choosing them, and never trust a possibly stale remote-tracking ref.

Map the request to exactly one `tavro.open_diff` call:

- A generic request, including “show changes” or “review”, means the current branch versus the configured default base: `{kind:"branchVsBase",base:"<resolved default-base ref>"}`. It does not mean the working tree.
- A named branch means that branch versus the configured default base: `branchVsBase` if it is the current branch, otherwise an exact `range` from the base to the named branch. Use the local branch when it exists, otherwise the configured remote branch after a fetch; never use the current branch silently in its place.
- An explicit `BASE...HEAD` means exactly `{kind:"range",base:"BASE",head:"HEAD"}`.
- An explicit commit means exactly `{kind:"commit",rev:"<commit>"}`.
- Only when the user explicitly says “working tree”, “uncommitted”, or the like, use `{kind:"workingTree"}`.

Pass the canonical absolute repository root as `path`. When a named ref does not resolve, do not guess or fall back: report the unresolved name and do not call `open_diff`. The MCP server resolves accepted refs to immutable 40-character commit hashes before delivery.

After opening, report the structured `repo`, the resolved source and `changedFileCount`. Then check the Tavro inbox and wait for reviewer comments. Acknowledge each `message_id` with `tavro_reply`, act on it, and send a completed reply with a concise outcome that the reviewer can read.
)txt";

// Follows the same rules as the command's head, with kCodexMarkerPrefix as the marker start that
// has to agree.
constexpr std::string_view kCodexHead = R"txt(---
name: tavro
description: Open the current repository change in Tavro for live human review. Use when the user says "$tavro", asks to start a Tavro review, or asks to receive and answer inline Tavro comments.
---
<!-- tavro-codex-skill:v)txt";

constexpr std::string_view kCodexTail = R"txt( -->
# Tavro review

Resolve the repository root with `git rev-parse --show-toplevel` and call the
`tavro` MCP server's `open_diff` once with that absolute root.

Choose the source from the request without changing Git state:

- uncommitted work or "working tree" → `{kind:"workingTree"}`
- one commit or ref → `{kind:"commit",rev:"<ref>"}`
- `base...head` → `{kind:"range",base:"<base>",head:"<head>"}`
- no source or branch work → `{kind:"branchVsBase",base:"<default base>"}`

After opening the review, call `tavro.check_inbox`, then
`tavro.wait_for_comment` when it is empty. Both tools return unresolved inbox
items first, and an item remains until it receives a completed reply. For
every returned comment:

1. Call `tavro.tavro_reply` with `status:"received"`, its `message_id`, and a
   concise, human-readable acknowledgement in `detail`.
2. Answer the reviewer or make the requested change when appropriate.
3. Call `tavro.tavro_reply` again with `status:"completed"` and a concise,
   human-readable answer or outcome in `detail`. That text is shown to the
   reviewer as your response; never use it only for transport metadata.
4. Call `tavro.check_inbox` again, then `tavro.wait_for_comment` when empty.

Do not stop after acknowledging a comment. Keep the review conversation open
until the user explicitly ends it.
)txt";

// Puts a CR before each LF, so "a\nb" becomes "a\r\nb". The input must use LF alone, since a CRLF
// in it would come out as CR CR LF.
std::string with_crlf(std::string_view lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Keeps an unset variable (none) apart from one set to nothing (an empty string). The callers need
// the difference: the Claude folder treats both alike, the Codex path does not. The value is
// copied because later changes to the environment may overwrite what getenv points to.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// Which of the three files is being judged.
struct Kind {
  // The start of the marker line up to the version. A file without it is foreign.
  std::string_view prefix;
  std::string current;      // the bytes the system writes
  bool lower_case_errors;   // the Codex skill
  bool utf8_is_read_error;  // the Codex skill is read as text
};

// The checks run from cheap to exact: is there an entry, is it a link, can it be read, is it
// UTF-8, has it our marker, is the version current, do the bytes match. The first one that settles
// the state ends the search. With current version 2, a marker saying 1 gives DifferentVersion, and
// a marker saying 2 with one added line gives Modified.
Result<Inspection> inspect(const fs::path& path, const Kind& kind) {
  const std::string shown = files::display(path);
  auto entry = files::entry_kind(path);
  if (!entry) return fail(format(kind.lower_case_errors ? "could not inspect {}: {}" : "Could not inspect {}: {}", {shown, entry.error()}));
  if (entry.value() == files::EntryKind::Missing) return Inspection{InstallState::NotInstalled, std::nullopt};
  // Decided before any read, so a link is never followed here. It is foreign even when its target
  // holds exactly our text.
  if (entry.value() == files::EntryKind::Link) return Inspection{InstallState::Foreign, std::nullopt};
  const char* read_text = kind.lower_case_errors ? "could not read {}: {}" : "Could not read {}: {}";
  auto data = files::read_regular(path);
  if (!data) return fail(format(read_text, {shown, data.error().cause}));
  const std::string& bytes = data.value();
  // Bytes that are not UTF-8 cannot be a file we wrote. For the Claude files that simply means
  // foreign, while for the Codex skill it is reported as a failed read.
  if (!utf8::valid(bytes)) {
    if (kind.utf8_is_read_error) return fail(format(read_text, {shown, "stream did not contain valid UTF-8"}));
    return Inspection{InstallState::Foreign, std::nullopt};
  }
  auto version = parse_marker_version(bytes, kind.prefix, kMarkerSuffix);
  if (!version) return Inspection{InstallState::Foreign, std::nullopt};
  // Compares the versions as text, so a newer one is "different" just like an older one. The bytes
  // are not compared in this case, so the state does not tell whether an old file was edited.
  if (*version != kCurrentVersion) return Inspection{InstallState::DifferentVersion, version};
  // The comparison is byte for byte, line endings included. A Claude skill saved again with LF
  // instead of CRLF counts as modified.
  return Inspection{bytes == kind.current ? InstallState::Installed : InstallState::Modified, version};
}

// A missing value becomes an explicit JSON null, so the key is present in either case.
Json nullable(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

}  // namespace

// Only the number in the marker varies. command_template("1") gives today's wording marked as
// version 1.
std::string command_template(std::string_view version) {
  return std::string(kCommandHead) + std::string(version) + std::string(kCommandTail);
}

// Converted once, on the first call, and kept until the program ends, so the returned reference
// can be held.
const std::string& claude_skill_text() {
  static const std::string text = with_crlf(kClaudeSkillLf);
  return text;
}

std::string codex_skill_template(std::string_view version) {
  return std::string(kCodexHead) + std::string(version) + std::string(kCodexTail);
}

// These strings end up in the JSON status, so changing one changes what its readers see. The
// return after the switch covers a value outside the enum.
std::string_view to_string(InstallState s) {
  switch (s) {
    case InstallState::Installed: return "installed";
    case InstallState::NotInstalled: return "notInstalled";
    case InstallState::DifferentVersion: return "differentVersion";
    case InstallState::Modified: return "modified";
    case InstallState::Foreign: return "foreign";
  }
  return "foreign";
}

Json to_json(const ClaudeCommandStatus& s) {
  Json j = Json::object();
  j["state"] = to_string(s.state);
  j["targetPath"] = s.target_path;
  j["installedVersion"] = nullable(s.installed_version);
  j["currentVersion"] = s.current_version;
  return j;
}

Json to_json(const ClaudeSkillStatus& s) {
  // Goes through the command's conversion so that the four shared keys stay the same in both
  // statuses.
  Json j = to_json(ClaudeCommandStatus{s.state, s.target_path, s.installed_version, s.current_version});
  j["legacyCommandPath"] = nullable(s.legacy_command_path);
  return j;
}

// CLAUDE_CONFIG_DIR wins over HOME, and an empty value counts as unset for both. With only
// HOME=/home/u the result is /home/u/.claude. A relative value is passed on as it is, so the
// folder is not necessarily absolute.
Result<fs::path> claude_config_dir() {
  if (auto dir = env("CLAUDE_CONFIG_DIR"); dir && !dir->empty()) return fs::path(*dir);
  if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home) / ".claude";
  return fail(std::string(
      "Could not locate the Claude config directory: CLAUDE_CONFIG_DIR and the user home are unset."));
}

Result<fs::path> claude_command_path() {
  auto dir = claude_config_dir();
  if (!dir) return dir;
  return dir.value() / "commands" / "tavro.md";
}

Result<fs::path> claude_skill_path() {
  auto dir = claude_config_dir();
  if (!dir) return dir;
  return dir.value() / "skills" / "tavro-review" / "SKILL.md";
}

// Depends on HOME alone. An unset HOME gives none instead of an error, which lets callers treat it
// as having no Codex skill.
std::optional<fs::path> codex_skill_path() {
  auto home = env("HOME");
  if (!home) return std::nullopt;
  // An empty HOME gives a path relative to the current folder.
  return fs::path(*home) / ".agents" / "skills" / "tavro" / "SKILL.md";
}

std::optional<std::string> parse_marker_version(std::string_view text, std::string_view prefix,
                                                std::string_view suffix) {
  auto ls = lines(text);
  if (ls.empty() || ls[0] != "---") return std::nullopt;
  size_t i = 1;
  while (i < ls.size() && ls[i] != "---") ++i;
  // Covers two cases at once: no closing `---` (i equals the number of lines) and a closing `---`
  // with nothing after it.
  if (i + 1 >= ls.size()) return std::nullopt;
  std::string_view candidate = ls[i + 1];
  // The line must be longer than prefix and suffix together. This rejects an empty version, stops
  // the two from overlapping, and keeps the unsigned subtraction below from wrapping round.
  if (candidate.size() <= prefix.size() + suffix.size()) return std::nullopt;
  if (!candidate.starts_with(prefix) || !candidate.ends_with(suffix)) return std::nullopt;
  return std::string(candidate.substr(prefix.size(), candidate.size() - prefix.size() - suffix.size()));
}

std::optional<std::string> parse_codex_marker_version(std::string_view text) {
  return parse_marker_version(text, kCodexMarkerPrefix, kMarkerSuffix);
}

// Judges the path as given and makes it absolute only for the report, so a relative config folder
// still gives a full target path.
Result<ClaudeCommandStatus> inspect_claude_command(const fs::path& path) {
  auto judged = inspect(path, {kCommandMarkerPrefix, command_template(kCurrentVersion), false, false});
  if (!judged) return fail(judged.error());
  auto absolute = absolute_path_string(path);
  if (!absolute) return fail(absolute.error());
  ClaudeCommandStatus s;
  s.state = judged->state;
  s.target_path = absolute.value();
  s.installed_version = judged->version;
  return s;
}

Result<Inspection> inspect_claude_skill(const fs::path& path) {
  return inspect(path, {kClaudeSkillMarkerPrefix, claude_skill_text(), false, false});
}

// The two true flags select lower-case error texts and make invalid UTF-8 an error. The Claude
// inspections pass false for both.
Result<Inspection> inspect_codex_skill(const fs::path& path) {
  return inspect(path, {kCodexMarkerPrefix, codex_skill_template(kCurrentVersion), true, true});
}

Result<ClaudeSkillStatus> read_claude_skill_status() {
  auto path = claude_skill_path();
  if (!path) return fail(path.error());
  auto judged = inspect_claude_skill(path.value());
  if (!judged) return fail(judged.error());
  auto absolute = absolute_path_string(path.value());
  if (!absolute) return fail(absolute.error());
  ClaudeSkillStatus s;
  s.state = judged->state;
  s.target_path = absolute.value();
  s.installed_version = judged->version;
  // A failed look at the old command is dropped on purpose of the condition: the field is not set
  // and the skill's own status is still returned.
  if (auto legacy = legacy_command_path()) s.legacy_command_path = legacy.value();
  return s;
}

// Has three outcomes: an error if the command file could not be judged, its absolute path if it
// carries our marker in any version or edited form, and none if it is absent or foreign. A user's
// own `tavro.md` is therefore not reported as a leftover of ours.
Result<std::optional<std::string>> legacy_command_path() {
  auto path = claude_command_path();
  if (!path) return fail(path.error());
  auto status = inspect_claude_command(path.value());
  if (!status) return fail(status.error());
  switch (status->state) {
    case InstallState::Installed:
    case InstallState::DifferentVersion:
    case InstallState::Modified: return std::optional<std::string>(status->target_path);
    default: return std::optional<std::string>();
  }
}

// Joins a relative path to the current folder without tidying it, so `x/../y` under /tmp becomes
// /tmp/x/../y and links are not resolved. The error_code form turns a working folder that cannot
// be read into an error result instead of an exception.
Result<std::string> absolute_path_string(const fs::path& path) {
  if (path.is_absolute()) return files::display(path);
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return fail(format("Could not resolve {}: {}", {files::display(path), ec.message()}));
  return files::display(cwd / path);
}

}  // namespace tavro::agents
