/*
 * Runs the artefact writer against real files and checks the bytes, modes, backups and error texts
 * it leaves behind. One table test crosses each kind of file with its starting states and
 * operations, and works out the expected result from four booleans instead of listing each cell.
 * The other tests pin single behaviours: backup numbering, permission bits, paths that are not
 * regular files, failed renames, removal of the old command and what a sync returns. The last one
 * swaps the flush function for a recording one to prove that a backup is on disk before the
 * original changes. The paths come from environment variables, so a test creates its World before
 * it asks for one.
 */
#include "app/agents/artefact_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "app/agents/agent_cli.h"
#include "app/agents/files.h"
#include "app/agents/test_support.h"

namespace tavro::agents {
namespace {

using testing::EnvVar;
using testing::kFakeCodex;
using testing::names_in;
using testing::read_file;
using testing::World;
using testing::write_file;

// The table test indexes its name arrays with int(k), int(b) and int(op), so the enumerators here
// and the names there must stay in the same order. Kind::Codex is 2 and has to match "codex".
enum class Kind { Command, Skill, Codex };
enum class Before { NotInstalled, Installed, DifferentVersion, Modified, ForeignFile, Link };
enum class Op { Install, Replace, Remove, Sync };

// The paths are looked up afresh on each call because they depend on the environment. Calling
// value() assumes the lookup succeeds, so the variables must already be in place.
fs::path path_of(Kind k) {
  switch (k) {
    case Kind::Command: return claude_command_path().value();
    case Kind::Skill: return claude_skill_path().value();
    case Kind::Codex: return codex_skill_path().value();
  }
  return {};
}

// The exact bytes a finished write must leave. The "2" is written out, so raising the current
// version in the templates makes these tests fail until the expectation is raised too.
std::string current(Kind k) {
  switch (k) {
    case Kind::Command: return command_template("2");
    case Kind::Skill: return claude_skill_text();
    case Kind::Codex: return codex_skill_template("2");
  }
  return {};
}

// The skill has no template that takes a version, so its old form is built by hand. Two `---`
// lines with the marker directly after the second are enough for the parser to read version 1.
std::string old_version(Kind k) {
  switch (k) {
    case Kind::Command: return command_template("1");
    case Kind::Skill: return "---\r\n---\r\n<!-- tavro-review-skill:v1 -->\r\nold\r\n";
    case Kind::Codex: return codex_skill_template("1");
  }
  return {};
}

// Sends one table cell to the matching writer function. Two pairs have no function of their own
// and would fall through to the Claude skill: Codex with Remove, and Command with Sync. The table
// has to skip both, or it would test the wrong file.
Status<> run(Kind k, Op op) {
  const fs::path p = path_of(k);
  // Drops the optional path a sync returns, so that all operations can be compared as plain
  // success or failure. SyncResults checks the path itself.
  auto sync_status = [](Result<std::optional<std::string>> r) -> Status<> {
    if (!r) return fail(r.error());
    return Ok{};
  };
  switch (op) {
    case Op::Install:
    case Op::Replace: {
      bool replace = op == Op::Replace;
      if (k == Kind::Command) return install_claude_command(p, replace);
      if (k == Kind::Skill) return write_claude_skill(p, replace);
      return write_codex_skill(p, replace);
    }
    case Op::Remove: return k == Kind::Command ? remove_claude_command(p) : remove_claude_skill();
    case Op::Sync: return sync_status(k == Kind::Codex ? sync_codex_skill() : sync_claude_skill());
  }
  return Ok{};
}

// Matches ".bak" anywhere in the name, so numbered backups such as `SKILL.md.bak.1` are counted as
// well.
std::vector<std::string> backups_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& n : names_in(dir))
    if (n.find(".bak") != std::string::npos) out.push_back(n);
  return out;
}

// The state-by-operation table of the writer, for every file it manages.
TEST(AgentWriter, LifecycleTable) {
  const char* kinds[] = {"command", "skill", "codex"};
  const char* befores[] = {"notInstalled", "installed", "differentVersion", "modified", "foreign", "link"};
  const char* ops[] = {"install", "replace", "remove", "sync"};
  for (Kind k : {Kind::Command, Kind::Skill, Kind::Codex}) {
    for (Before b : {Before::NotInstalled, Before::Installed, Before::DifferentVersion, Before::Modified,
                     Before::ForeignFile, Before::Link}) {
      for (Op op : {Op::Install, Op::Replace, Op::Remove, Op::Sync}) {
        if (k == Kind::Codex && op == Op::Remove) continue;  // Codex has its own disconnect
        if (k == Kind::Command && op == Op::Sync) continue;  // only the skills are synced
        SCOPED_TRACE(std::string(kinds[int(k)]) + " " + befores[int(b)] + " " + ops[int(op)]);
        // A new World for each cell keeps a file or backup from one combination out of the next,
        // where it would change the state or the backup number.
        World w;
        const fs::path p = path_of(k);
        const fs::path link_target = w.root / "target.md";
        std::string before;
        switch (b) {
          case Before::NotInstalled: break;
          case Before::Installed: before = current(k); break;
          case Before::DifferentVersion: before = old_version(k); break;
          case Before::Modified: before = current(k) + "my edit\n"; break;
          case Before::ForeignFile: before = "# mine\n"; break;
          case Before::Link: before = current(k); break;
        }
        // The link points at a file holding exactly the current text. A refusal can therefore come
        // only from the link itself, not from what it leads to.
        if (b == Before::Link) {
          write_file(link_target, before);
          fs::create_directories(p.parent_path());
          fs::create_symlink(link_target, p);
        } else if (b != Before::NotInstalled) {
          write_file(p, before);
        }

        auto r = run(k, op);

        // What the table says.
        bool refused = b == Before::Link ? op != Op::Sync
                                         : b == Before::ForeignFile && (op == Op::Install || op == Op::Remove);
        // An installed file is already right, so even Replace leaves it alone. Install and Replace
        // write in the other states that are not refused, while Sync writes only over another
        // version. For example, modified with Install gives true, and modified with Sync gives
        // false although the call succeeds.
        bool writes = !refused && b != Before::Installed && b != Before::Link &&
                      (op == Op::Install || op == Op::Replace ? true
                       : op == Op::Sync                       ? b == Before::DifferentVersion
                                                              : false);
        // Removing a file that is not there succeeds and does nothing, so it counts neither as a
        // refusal nor as a removal.
        bool removes = !refused && op == Op::Remove && b != Before::NotInstalled;
        // Writing over an existing file always needs a backup, which includes a foreign one under
        // Replace. On removal an edited file is backed up, and so is an old skill. An untouched
        // old command is not: command_template("1") can produce its text again, while
        // claude_skill_text() exists for the current version only.
        bool backs_up = (writes && b != Before::NotInstalled) ||
                        (removes && (b == Before::Modified || (b == Before::DifferentVersion && k == Kind::Skill)));

        EXPECT_EQ(r.ok(), !refused) << (r ? "" : r.error());
        // Sync is the one operation that succeeds on a link, by doing nothing. In both outcomes
        // the link must still be a link and its target must keep its bytes.
        if (b == Before::Link) {
          EXPECT_TRUE(fs::is_symlink(p));
          EXPECT_EQ(read_file(link_target), before);
          if (refused) {
            std::string want = k == Kind::Codex ? "cannot update " + p.string() + " because it is a symbolic link"
                                                : "Refusing to modify " + p.string() +
                                                      " because it is a symbolic link. Edit its target directly: " +
                                                      link_target.string();
            EXPECT_EQ(r.error(), want);
          }
        } else if (refused) {
          EXPECT_EQ(r.error(), k == Kind::Codex ? p.string() + " is not managed by Tavro"
                               : op == Op::Remove
                                   ? "Refusing to remove " + p.string() + " because it was not installed by Tavro."
                                   : "Refusing to overwrite " + p.string() + " because it was not installed by Tavro.");
          EXPECT_EQ(read_file(p), before);
        } else if (writes) {
          EXPECT_EQ(read_file(p), current(k));
        } else if (removes) {
          EXPECT_FALSE(fs::exists(p));
          EXPECT_TRUE(fs::is_directory(p.parent_path()));  // folders stay
        } else if (b == Before::NotInstalled) {
          EXPECT_FALSE(fs::exists(p));
        } else {
          EXPECT_EQ(read_file(p), before);
        }
        // Runs for each cell, refused ones too, so an operation that fails or does nothing must
        // not leave a backup behind either.
        auto backups = backups_in(p.parent_path());
        ASSERT_EQ(backups.size(), backs_up ? 1u : 0u);
        if (backs_up) {
          EXPECT_EQ(backups[0], p.filename().string() + ".bak");
          EXPECT_EQ(read_file(p.parent_path() / backups[0]), before);
        }
        // New contents pass through a temporary file in the same folder. None may remain, whether
        // the operation wrote, refused or did nothing.
        for (const auto& n : names_in(p.parent_path())) EXPECT_FALSE(n.starts_with(".tmp")) << n;
      }
    }
  }
}

// The first free name wins: `.bak`, then `.bak.1`, `.bak.2` and so on. With the first two taken,
// the old command must land in `.bak.2` and the earlier backups keep their names.
TEST(AgentWriter, BackupNumbering) {
  World w;
  const fs::path cmd = claude_command_path().value();
  write_file(cmd, command_template("1"));
  write_file(cmd.parent_path() / "tavro.md.bak", "a");
  write_file(cmd.parent_path() / "tavro.md.bak.1", "b");
  ASSERT_TRUE(install_claude_command(cmd, false));
  EXPECT_EQ(read_file(cmd.parent_path() / "tavro.md.bak.2"), command_template("1"));

  // A dangling link holds its name too, and is never written through.
  const fs::path codex = codex_skill_path().value();
  write_file(codex, codex_skill_template("1"));
  // fs::exists follows links and would call this name free, because the link's target is missing.
  // The numbering has to look at the directory entry itself and move on to `.bak.1`.
  fs::create_symlink(w.root / "nowhere", codex.parent_path() / "SKILL.md.bak");
  auto made = backup_codex_skill(codex);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made.value(), codex.parent_path() / "SKILL.md.bak.1");
  EXPECT_FALSE(fs::exists(w.root / "nowhere"));

  // Without an extension the backup is `<name>.bak`.
  write_file(w.root / "plain", "x");
  EXPECT_EQ(backup_file(w.root / "plain").value(), w.root / "plain.bak");
}

// A rename puts a new file in place of the old one, so the permission bits survive only if the
// writer copies them. The tests use 0640 and 0600 because a file created with common defaults
// would not have those bits by accident.
TEST(AgentWriter, ModesAreCarriedOver) {
  World w;
  const fs::path skill = claude_skill_path().value();
  write_file(skill, "---\n---\n<!-- tavro-review-skill:v1 -->\n", 0640);
  ASSERT_TRUE(write_claude_skill(skill, false));
  struct stat st {};
  ASSERT_EQ(::stat(skill.c_str(), &st), 0);
  // st_mode also holds the file type, and the mask leaves only the permission, setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat((skill.string() + ".bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  const fs::path codex = codex_skill_path().value();
  write_file(codex, "mine\n", 0600);
  ASSERT_TRUE(write_codex_skill(codex, true));
  ASSERT_EQ(::stat(codex.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(read_file(codex), codex_skill_template("2"));
}

// Opening a FIFO for reading normally waits until something opens it for writing. A writer that
// did so would hang this test instead of failing it, so each entry point must report the file type
// as an error.
TEST(AgentWriter, FifoAtTheFilesPathNeverBlocks) {
  World w;
  const fs::path cmd = claude_command_path().value();
  const fs::path skill = claude_skill_path().value();
  const fs::path codex = codex_skill_path().value();
  for (const auto& p : {cmd, skill, codex}) {
    fs::create_directories(p.parent_path());
    ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
  }
  const std::string c = "Could not read " + cmd.string() + ": not a regular file";
  EXPECT_EQ(install_claude_command(cmd, false).error(), c);
  EXPECT_EQ(install_claude_command(cmd, true).error(), c);
  EXPECT_EQ(remove_claude_command(cmd).error(), c);
  const std::string s = "Could not read " + skill.string() + ": not a regular file";
  EXPECT_EQ(replace_claude_skill().error(), s);
  EXPECT_EQ(remove_claude_skill().error(), s);
  EXPECT_EQ(sync_claude_skill().error(), s);
  const std::string x = "could not read " + codex.string() + ": not a regular file";
  EXPECT_EQ(write_codex_skill(codex, true).error(), x);
  EXPECT_EQ(sync_codex_skill().error(), x);
  // The text after the prefix is left open. A find() result of 0 means that the message starts
  // with these words.
  EXPECT_EQ(backup_codex_skill(codex).error().find("could not back up"), 0u);
  for (const auto& p : {cmd, skill, codex}) {
    EXPECT_TRUE(fs::is_fifo(p));
    EXPECT_EQ(backups_in(p.parent_path()).size(), 0u);
  }
}

// A regular file cannot be renamed over a directory, so making the target a folder with a file in
// it forces the last step to fail after the temporary file has been written.
TEST(AgentWriter, FailedRenameLeavesNoTemporaryFile) {
  World w;
  const fs::path target = w.root / "dir" / "occupied";
  write_file(target / "inside", "keep");
  auto r = write_file_atomically(target, "new", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().find("Could not replace " + target.string() + ": "), 0u);
  // Finding only "occupied" shows that the temporary file beside the target was cleaned up after
  // the failure.
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"occupied"});
  EXPECT_EQ(read_file(target / "inside"), "keep");
  EXPECT_EQ(write_file_atomically("", "x", std::nullopt).error(), "Invalid artifact path: ");

  // A file where a folder should be: the folder cannot be made.
  write_file(w.root / "file", "x");
  EXPECT_EQ(write_file_atomically(w.root / "file" / "sub" / "t.md", "x", std::nullopt).error().find(
                "Could not create " + (w.root / "file" / "sub").string() + ": "),
            0u);
}

// Installing the skill also clears away the older command file, but only if it carries our marker.
// The three parts cover an untouched old version (removed, no backup), a user's own file (kept,
// even under replace) and an edited current version (removed with a backup).
TEST(AgentWriter, SkillInstallRemovesOurLegacyCommandOnly) {
  World w;
  const fs::path cmd = claude_command_path().value();
  write_file(cmd, command_template("1"));
  ASSERT_TRUE(install_claude_skill());
  EXPECT_FALSE(fs::exists(cmd));
  EXPECT_TRUE(backups_in(cmd.parent_path()).empty());  // untouched old version: no backup

  write_file(cmd, "# mine\n");
  ASSERT_TRUE(replace_claude_skill());
  EXPECT_EQ(read_file(cmd), "# mine\n");

  // The clean-up runs even when the skill was already current.
  write_file(cmd, command_template("2") + "edited\n");
  ASSERT_TRUE(install_claude_skill());
  EXPECT_FALSE(fs::exists(cmd));
  EXPECT_EQ(backups_in(cmd.parent_path()), std::vector<std::string>{"tavro.md.bak"});
}

TEST(AgentWriter, SyncResults) {
  World w;
  write_file(claude_skill_path().value(), "---\n---\n<!-- tavro-review-skill:v1 -->\n");
  write_file(claude_command_path().value(), command_template("2"));
  write_file(codex_skill_path().value(), codex_skill_template("1"));
  // The first sync rewrites version 1 and returns the path. The same call further down finds
  // version 2 and returns none, so a caller can tell a rewrite from a sync with nothing to do.
  EXPECT_EQ(sync_claude_skill().value(), claude_skill_path()->string());
  EXPECT_FALSE(fs::exists(claude_command_path().value()));
  EXPECT_EQ(sync_codex_skill().value(), codex_skill_path()->string());
  EXPECT_EQ(sync_claude_skill().value(), std::nullopt);
  EXPECT_EQ(sync_codex_skill().value(), std::nullopt);

  // The Codex path is given as built, not made absolute.
  auto old = fs::current_path();
  // The working folder belongs to the whole process, so it is put back straight after the sync and
  // before the result is checked.
  fs::current_path(w.root);
  EnvVar home("HOME", "");
  write_file(w.root / ".agents/skills/tavro/SKILL.md", codex_skill_template("0"));
  auto synced = sync_codex_skill();
  fs::current_path(old);
  EXPECT_EQ(synced.value(), ".agents/skills/tavro/SKILL.md");

  // Without HOME there is no Codex path at all. That counts as nothing to sync, not as an error.
  EnvVar no_home("HOME", std::nullopt);
  EXPECT_EQ(sync_codex_skill().value(), std::nullopt);
}

// Every flush of the writer, with whether the file being backed up still held
// its original bytes at that moment; a flush of `fail_path` fails.
struct FlushLog {
  struct Flush {
    fs::path path;
    bool original_intact;
  };
  // Read again at each flush and compared with `original`, so the log shows whether the file had
  // been replaced or removed by then.
  fs::path target;
  std::string original;
  fs::path fail_path;
  std::vector<Flush> flushes;
};
// recording_sync receives nothing but a descriptor, so it finds its log here. The pointer must be
// set before the hook is installed and cleared only after the hook is gone, because the hook uses
// it unchecked.
FlushLog* g_flush_log = nullptr;

// Turns the descriptor back into a path through Linux's /proc/self/fd and logs the flush before
// carrying it out. readlink does not end its result with a null byte, so the string is built from
// the returned length.
int recording_sync(int fd) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
  fs::path flushed(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0));
  g_flush_log->flushes.push_back({flushed, read_file(g_flush_log->target) == g_flush_log->original});
  if (flushed == g_flush_log->fail_path) {
    // Fails the way fsync does, with -1 and errno, because the writer's message is expected to end
    // with strerror(EIO).
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}

TEST(AgentWriter, BackupReachesTheDiskBeforeTheOriginalGoes) {
  // The targets and operations are functions because each World is made inside the loop. Paths
  // worked out while this table is built would come from the environment as it was before.
  struct Case {
    const char* name;
    std::function<fs::path()> target;
    std::string contents;  // differs from what we wrote, so it is backed up
    std::function<Status<>()> op;
    bool codex_texts;
  } cases[] = {
      {"replace the command", [] { return claude_command_path().value(); }, command_template("2") + "edit\n",
       [] { return install_claude_command(claude_command_path().value(), true); }, false},
      {"remove the skill", [] { return claude_skill_path().value(); }, claude_skill_text() + "edit\n",
       [] { return remove_claude_skill(); }, false},
      {"sync the Claude skill", [] { return claude_skill_path().value(); },
       "---\n---\n<!-- tavro-review-skill:v1 -->\nedited\n",
       [] {
         auto r = sync_claude_skill();
         return r ? Status<>(Ok{}) : Status<>(fail(r.error()));
       },
       false},
      {"disconnect Codex", [] { return codex_skill_path().value(); }, codex_skill_template("2") + "edit\n",
       [] { return disconnect_codex(); }, true},
  };
  enum class Failing { None, File, Folder };
  for (const auto& c : cases) {
    for (Failing failing : {Failing::None, Failing::File, Failing::Folder}) {
      SCOPED_TRACE(std::string(c.name) + (failing == Failing::None ? "" : failing == Failing::File ? ", file flush fails" : ", folder flush fails"));
      World w;
      w.fake("codex", kFakeCodex);
      write_file(w.state / "codex-registered", "/x");
      const fs::path target = c.target();
      write_file(target, c.contents);
      // The kernel reports resolved paths for descriptors, so the folder is made canonical too.
      // Otherwise a link anywhere above it would keep the logged paths from matching.
      const fs::path dir = fs::canonical(target.parent_path());
      const fs::path bak = dir / (target.filename().string() + ".bak");
      FlushLog log{target, c.contents, {}, {}};
      if (failing == Failing::File) log.fail_path = bak;
      if (failing == Failing::Folder) log.fail_path = dir;
      g_flush_log = &log;
      // The hook is installed after the setup files are written and removed right after the
      // operation, so the log belongs to that operation alone.
      files::set_sync_for_testing(recording_sync);
      auto r = c.op();
      files::set_sync_for_testing(nullptr);
      g_flush_log = nullptr;

      if (failing == Failing::None) {
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(read_file(bak), c.contents);
        // Gives the index of the first flush of a path, or the number of flushes if there was
        // none, which the ASSERT_LT checks below turn into a failure.
        auto at = [&](const fs::path& p) {
          for (size_t i = 0; i < log.flushes.size(); ++i)
            if (log.flushes[i].path == p) return i;
          return log.flushes.size();
        };
        // Flushing the file saves its bytes, and flushing the folder saves its name. Both must
        // come first, in that order, while the original is still whole; otherwise a crash in
        // between could lose both copies.
        const size_t file = at(bak), folder = at(dir);
        ASSERT_LT(file, log.flushes.size()) << "the backup was never flushed";
        ASSERT_LT(folder, log.flushes.size()) << "the backup's folder was never flushed";
        EXPECT_LT(file, folder);
        EXPECT_TRUE(log.flushes[file].original_intact);
        EXPECT_TRUE(log.flushes[folder].original_intact);
        continue;
      }
      ASSERT_FALSE(r);
      // The message names the paths as the caller gave them, not the canonical ones, so the prefix
      // is built from target and not from dir.
      const std::string prefix = std::string(c.codex_texts ? "could" : "Could") + " not back up " + target.string() +
                                 " to " + (target.parent_path() / bak.filename()).string() + ": ";
      EXPECT_EQ(r.error(), prefix + std::strerror(EIO));
      // A backup that may not have reached the disk does not count. The operation must stop before
      // touching the original and take the unfinished backup away.
      EXPECT_EQ(read_file(target), c.contents) << "the original stays";
      EXPECT_TRUE(backups_in(dir).empty());
    }
  }
}

}  // namespace
}  // namespace tavro::agents
