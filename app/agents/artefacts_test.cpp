/*
 * Checks the agent texts, the paths they are installed at and the judging of files found there.
 * The text tests pin the exact shape of the templates and feed hand-made front matter to the
 * marker parser. The path tests change environment variables one scope at a time and look at the
 * result or the error text. The inspection tests put a file, a link or a FIFO at such a path and
 * compare the reported state. World comes first in those tests, because the paths are worked out
 * from the environment when they are asked for.
 */
#include "app/agents/artefacts.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/agents/test_support.h"
#include "app/agents/text.h"

namespace tavro::agents {
namespace {

using testing::EnvVar;
using testing::World;
using testing::write_file;

// The search resumes one byte after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(AgentTexts, FrontMatterMarkersAndLineEndings) {
  struct Case {
    std::string text;
    std::string_view prefix;
    // Counted from 1, so the marker is ls[marker_line - 1] and the closing fence before it is
    // ls[marker_line - 2].
    size_t marker_line;
    bool crlf;
    size_t line_count;
  } cases[] = {
      {command_template("2"), kCommandMarkerPrefix, 5, false, 17},
      {claude_skill_text(), kClaudeSkillMarkerPrefix, 7, true, 22},
      {codex_skill_template("2"), kCodexMarkerPrefix, 5, false, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    auto ls = lines(c.text);
    EXPECT_EQ(ls.size(), c.line_count);
    EXPECT_EQ(ls[0], "---");
    EXPECT_EQ(ls[c.marker_line - 2], "---");
    EXPECT_EQ(ls[c.marker_line - 1], std::string(c.prefix) + "2 -->");
    EXPECT_EQ(c.text.back(), '\n');
    // Together with the next check this rules out mixed line endings: a CRLF text has as many
    // "\r\n" as "\n", an LF text has no "\r\n" at all. It also shows that the final line feed does
    // not add an empty last line to lines().
    EXPECT_EQ(count(c.text, "\r\n"), c.crlf ? ls.size() : 0u);
    EXPECT_EQ(count(c.text, "\n"), ls.size());
    EXPECT_EQ(c.text.substr(0, 3), "---");  // no byte-order mark
    EXPECT_EQ(parse_marker_version(c.text, c.prefix, kMarkerSuffix), "2");
  }
  // Pins the byte offset of the version itself. The command prefix is 20 bytes long, so the marker
  // starts at 97 and the "2" at 117; the Codex prefix is 24 bytes, which gives 216 and 240. Longer
  // or shorter front matter moves these numbers.
  EXPECT_EQ(command_template("2").find("<!-- tavro-command v2 -->"), 117u - kCommandMarkerPrefix.size());
  EXPECT_EQ(codex_skill_template("2").find("<!-- tavro-codex-skill:v2 -->"), 240u - kCodexMarkerPrefix.size());
  EXPECT_EQ(count(command_template("2"), "→"), 4u);
  EXPECT_EQ(count(codex_skill_template("2"), "→"), 4u);
  EXPECT_EQ(count(claude_skill_text(), "“"), 4u);
  EXPECT_EQ(count(claude_skill_text(), "”"), 4u);
  EXPECT_NE(claude_skill_text().find("\r\nmetadata:\r\n  version: \"2\"\r\n"), std::string::npos);
  EXPECT_NE(command_template("2").find("Tavro couldn't understand what to show: <argument>"), std::string::npos);
  const std::string codex = codex_skill_template("2");
  auto codex_lines = lines(codex);
  for (size_t i = 6; i < codex_lines.size(); ++i) EXPECT_LE(codex_lines[i].size(), 77u) << codex_lines[i];
}

TEST(AgentTexts, MarkerCases) {
  const std::string_view p = kCommandMarkerPrefix;
  // Each case with no version breaks one rule: the text must open with an exact "---" line, a
  // second such line must close the front matter, and the very next line must be the whole marker
  // with at least one character between prefix and suffix. That character run is kept untrimmed,
  // so "v 1-beta  -->" yields " 1-beta " once the suffix has taken its own blank. A carriage
  // return is dropped as part of a line ending, but a lone one at the end of the text stays in the
  // line and spoils the suffix.
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> version;
  } cases[] = {
      {"plain", "---\na: b\n---\n<!-- tavro-command v2 -->\nbody\n", "2"},
      {"crlf", "---\r\na: b\r\n---\r\n<!-- tavro-command v2 -->\r\nbody\r\n", "2"},
      {"empty front matter", "---\n---\n<!-- tavro-command v2 -->\n", "2"},
      {"no final line feed", "---\n---\n<!-- tavro-command v2 -->", "2"},
      {"version kept as written", "---\n---\n<!-- tavro-command v 1-beta  -->\n", " 1-beta "},
      {"blank after suffix", "---\n---\n<!-- tavro-command v2 --> \n", std::nullopt},
      {"empty line before marker", "---\n---\n\n<!-- tavro-command v2 -->\n", std::nullopt},
      {"empty version", "---\n---\n<!-- tavro-command v -->\n", std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF---\n---\n<!-- tavro-command v2 -->\n", std::nullopt},
      {"first line with blank", "--- \n---\n<!-- tavro-command v2 -->\n", std::nullopt},
      {"unclosed front matter", "---\n<!-- tavro-command v2 -->\n", std::nullopt},
      {"nothing after the fence", "---\na\n---\n", std::nullopt},
      {"marker later on", "---\n---\ntext\n<!-- tavro-command v2 -->\n", std::nullopt},
      {"carriage return at the very end", "---\n---\n<!-- tavro-command v2 -->\r", std::nullopt},
      {"other prefix", "---\n---\n<!-- tavro-codex-skill:v2 -->\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_marker_version(c.text, p, kMarkerSuffix), c.version) << c.name;
  EXPECT_EQ(parse_codex_marker_version("---\n---\n<!-- tavro-codex-skill:v7 -->\n"), "7");
}

TEST(AgentPaths, ConfigFolderRules) {
  World w;
  {
    // An empty CLAUDE_CONFIG_DIR counts as unset, so the folder falls back to .claude under HOME.
    EnvVar dir("CLAUDE_CONFIG_DIR", "");
    EXPECT_EQ(claude_config_dir().value(), w.home / ".claude");
    EXPECT_EQ(claude_skill_path().value(), w.home / ".claude" / "skills" / "tavro-review" / "SKILL.md");
  }
  {
    EnvVar dir("CLAUDE_CONFIG_DIR", std::nullopt);
    EnvVar home("HOME", "");
    // Set to show that USERPROFILE is not a fallback for HOME: the lookups below still fail.
    EnvVar profile("USERPROFILE", "/somewhere");
    const std::string text =
        "Could not locate the Claude config directory: CLAUDE_CONFIG_DIR and the user home are unset.";
    EXPECT_EQ(claude_config_dir().error(), text);
    EXPECT_EQ(claude_command_path().error(), text);
    EXPECT_EQ(read_claude_skill_status().error(), text);
    EXPECT_EQ(legacy_command_path().error(), text);
    // The Codex skill depends on HOME alone; an empty HOME is relative.
    EXPECT_EQ(codex_skill_path().value(), fs::path(".agents/skills/tavro/SKILL.md"));
  }
  {
    // Unset differs from empty for the Codex path: an empty HOME gives the relative path above, an
    // unset one gives no path.
    EnvVar home("HOME", std::nullopt);
    EnvVar profile("USERPROFILE", w.home.string());
    EXPECT_FALSE(codex_skill_path());
  }
  // The scopes above have ended, so these two checks see the World's own HOME and config folder
  // again.
  EXPECT_EQ(codex_skill_path().value(), w.home / ".agents" / "skills" / "tavro" / "SKILL.md");
  EXPECT_EQ(claude_command_path().value(), w.claude_dir / "commands" / "tavro.md");
}

TEST(AgentPaths, RelativeConfigFolderIsJoinedToTheCurrentFolder) {
  World w;
  auto old = fs::current_path();
  fs::current_path(w.root);
  EnvVar dir("CLAUDE_CONFIG_DIR", "rel/claude");
  // The absolute path is worked out during this call, so the current folder must still be w.root
  // here. It is put back before the assertions because a failing ASSERT_TRUE leaves the test at
  // once and would strand later tests in this folder.
  auto s = inspect_claude_command(claude_command_path().value());
  fs::current_path(old);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->state, InstallState::NotInstalled);
  EXPECT_EQ(s->target_path, (w.root / "rel/claude/commands/tavro.md").string());
}

// One file of each kind judged in each situation.
TEST(AgentInspection, StatesTable) {
  World w;
  const fs::path cmd = w.claude_dir / "commands" / "tavro.md";
  const fs::path skill = w.claude_dir / "skills" / "tavro-review" / "SKILL.md";
  const fs::path codex = codex_skill_path().value();
  std::string skill_lf = claude_skill_text();
  // Drops the carriage return of each CRLF pair. Every erase removes one match, so the loop ends
  // when none is left.
  for (size_t at; (at = skill_lf.find("\r\n")) != std::string::npos;) skill_lf.erase(at, 1);

  // The marker decides first and the text second. Without a readable marker the file is Foreign;
  // with another version it is DifferentVersion whatever the body holds, as the bodiless "skill
  // old" shows; with the current version it is Installed on an exact match and Modified otherwise.
  // Versions compare as text, so "2.0" is not "2". Line endings are part of the match, which makes
  // the LF copy of the skill Modified.
  struct Case {
    const char* name;
    int which;  // 0 command, 1 Claude skill, 2 Codex skill
    std::optional<std::string> contents;  // none: no file
    InstallState state;
    std::optional<std::string> version;
  } cases[] = {
      {"command missing", 0, std::nullopt, InstallState::NotInstalled, std::nullopt},
      {"command current", 0, command_template("2"), InstallState::Installed, "2"},
      {"command edited", 0, command_template("2") + "more\n", InstallState::Modified, "2"},
      {"command 2.0", 0, command_template("2.0"), InstallState::DifferentVersion, "2.0"},
      {"command 10", 0, command_template("10"), InstallState::DifferentVersion, "10"},
      {"command no marker", 0, "# my own command\n", InstallState::Foreign, std::nullopt},
      {"command BOM", 0, "\xEF\xBB\xBF" + command_template("2"), InstallState::Foreign, std::nullopt},
      {"command not UTF-8", 0, command_template("2") + "\xff\n", InstallState::Foreign, std::nullopt},
      {"skill current", 1, claude_skill_text(), InstallState::Installed, "2"},
      {"skill with LF", 1, skill_lf, InstallState::Modified, "2"},
      {"skill old", 1, "---\n---\n<!-- tavro-review-skill:v1 -->\n", InstallState::DifferentVersion, "1"},
      {"codex current", 2, codex_skill_template("2"), InstallState::Installed, "2"},
      {"codex old", 2, codex_skill_template("1"), InstallState::DifferentVersion, "1"},
      {"codex foreign", 2, "notes\n", InstallState::Foreign, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path& p = c.which == 0 ? cmd : c.which == 1 ? skill : codex;
    // Cases of one kind share a path, so the file of the case before must go; otherwise a
    // "missing" case could find it. Removing a path that does not exist is no error.
    fs::remove(p);
    if (c.contents) write_file(p, *c.contents);
    // The command inspection returns a ClaudeCommandStatus, so its state and version are repacked
    // as an Inspection to let one set of checks serve the three kinds.
    Result<Inspection> got = c.which == 0   ? Result<Inspection>(Inspection{inspect_claude_command(p)->state,
                                                                          inspect_claude_command(p)->installed_version})
                             : c.which == 1 ? inspect_claude_skill(p)
                                            : inspect_codex_skill(p);
    ASSERT_TRUE(got) << got.error();
    // Compared by name so that a failure prints the state's word and not a bare enum value.
    EXPECT_EQ(to_string(got->state), to_string(c.state));
    EXPECT_EQ(got->version, c.version);
  }

  // The Codex skill is read as text: invalid UTF-8 is a read error there.
  write_file(codex, codex_skill_template("2") + "\xff");
  // The same stray byte only made the command file Foreign in the table above; here it fails the
  // whole inspection.
  EXPECT_EQ(inspect_codex_skill(codex).error(),
            "could not read " + codex.string() + ": stream did not contain valid UTF-8");
}

TEST(AgentInspection, LinksAreNeverFollowed) {
  World w;
  const fs::path real = w.root / "elsewhere.md";
  // The link's target holds the current text, so following the link would report Installed with
  // version 2. Foreign without a version proves that the link itself was judged.
  write_file(real, command_template("2"));
  const fs::path cmd = claude_command_path().value();
  fs::create_directories(cmd.parent_path());
  fs::create_symlink(real, cmd);
  auto s = inspect_claude_command(cmd);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->state, InstallState::Foreign);
  EXPECT_FALSE(s->installed_version);
  // A foreign command file is never offered for removal.
  auto status = read_claude_skill_status();
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(to_json(status.value()).dump(),
            R"({"state":"notInstalled","targetPath":")" + claude_skill_path()->string() +
                R"(","installedVersion":null,"currentVersion":"2","legacyCommandPath":null})");
}

// Opening a FIFO for reading normally waits for a writer, and none exists here, so a blocking open
// would hang the test. Unlike a link at the command path, a FIFO is an error and not a Foreign
// file.
TEST(AgentInspection, FifoIsNotReadAndDoesNotHang) {
  World w;
  const fs::path cmd = claude_command_path().value();
  const fs::path codex = codex_skill_path().value();
  for (const auto& p : {cmd, codex}) {
    fs::create_directories(p.parent_path());
    ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
  }
  // The two messages differ in their first letter, as each family of files has its own texts.
  EXPECT_EQ(inspect_claude_command(cmd).error(), "Could not read " + cmd.string() + ": not a regular file");
  EXPECT_EQ(inspect_codex_skill(codex).error(), "could not read " + codex.string() + ": not a regular file");
}

TEST(AgentInspection, StatusRecords) {
  World w;
  // An outdated command is enough for legacyCommandPath: our marker counts, not its version.
  write_file(claude_command_path().value(), command_template("1"));
  write_file(claude_skill_path().value(), claude_skill_text());
  auto cmd = inspect_claude_command(claude_command_path().value());
  ASSERT_TRUE(cmd);
  // The dumped string is compared, so the order of the keys is pinned as well as their values.
  EXPECT_EQ(to_json(cmd.value()).dump(), R"({"state":"differentVersion","targetPath":")" +
                                             claude_command_path()->string() +
                                             R"(","installedVersion":"1","currentVersion":"2"})");
  auto skill = read_claude_skill_status();
  ASSERT_TRUE(skill);
  EXPECT_EQ(to_json(skill.value()).dump(), R"({"state":"installed","targetPath":")" + claude_skill_path()->string() +
                                               R"(","installedVersion":"2","currentVersion":"2","legacyCommandPath":")" +
                                               claude_command_path()->string() + R"("})");
}

}  // namespace
}  // namespace tavro::agents
