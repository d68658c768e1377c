#include "app/shell/install.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "app/shell/test_support.h"

namespace tavro::shell {
namespace {

namespace fs = std::filesystem;
using testing::make_tar_gz;
using testing::read_file;
using testing::TarEntry;
using Names = std::vector<std::string>;

// The real calls, with the faults a test asks for.
struct FaultyFiles : InstallFiles {
  bool no_hard_links = false;      // as on a file system without them
  std::string refuse_rename_to;    // this program's rename fails
  // The process dies just before, or just after, the rename to this program
  // or from this file (a roll-back renames the kept old program back).
  std::string kill_before_rename;
  std::string kill_after_rename;
  std::string kill_at_link;  // ... or as it keeps this program, before the journal
  int links_refused = 0;

  int link(const fs::path& from, const fs::path& to) override {
    if (from.filename() == kill_at_link) ::raise(SIGKILL);
    if (no_hard_links) return ++links_refused, EPERM;
    return InstallFiles::link(from, to);
  }
  int rename(const fs::path& from, const fs::path& to) override {
    auto named = [&](const std::string& name) { return name == to.filename() || name == from.filename(); };
    if (named(kill_before_rename)) ::raise(SIGKILL);
    if (to.filename() == refuse_rename_to) return EBUSY;
    int rc = InstallFiles::rename(from, to);
    if (named(kill_after_rename)) ::raise(SIGKILL);
    return rc;
  }
};

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override { fs::remove_all(dir_); }

  // A new install folder holding the old programs.
  void fresh() {
    if (!dir_.empty()) fs::remove_all(dir_);
    std::string t = (fs::temp_directory_path() / "tavro-install-XXXXXX").string();
    dir_ = ::mkdtemp(t.data());
    std::ofstream(dir_ / "tavro_app") << "old app";
    std::ofstream(dir_ / "tavro-mcp") << "old sidecar";
  }

  Status<> install(const std::vector<TarEntry>& archive, InstallFiles& files = real_install_files()) {
    auto lock = InstallLock::take(dir_);
    if (!lock) return fail(lock.error());
    return install_release_archive(*lock, make_tar_gz(archive), files);
  }
  Status<> install_new(InstallFiles& files = real_install_files()) {
    return install({{"tavro_app", "new app"}, {"tavro-mcp", "new sidecar"}}, files);
  }

  Names entries() {
    Names names;
    for (auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The two programs' contents, and that nothing else is in the folder.
  void expect_programs(const std::string& app, const std::string& sidecar) {
    EXPECT_EQ(read_file(dir_ / "tavro_app"), app);
    EXPECT_EQ(read_file(dir_ / "tavro-mcp"), sidecar);
    EXPECT_EQ(entries(), (Names{"tavro-mcp", "tavro_app"})) << "no file left behind";
  }

  fs::path dir_;
};

TEST_F(InstallTest, ArchivesThatAreNotExactlyTheTwoProgramsAreRefused) {
  const std::vector<std::vector<TarEntry>> bad = {
      {{"tavro_app", "new"}},                                          // sidecar missing
      {{"tavro_app", "", AE_IFLNK, "/bin/sh"}, {"tavro-mcp", "new"}},  // a link, not a file
      {{"tavro_app", "a"}, {"tavro_app", "b"}, {"tavro-mcp", "new"}},  // twice
      {{"bin/tavro_app", "new"}, {"tavro-mcp", "new"}},                // wrong place
  };
  for (auto& archive : bad) {
    EXPECT_FALSE(install(archive));
    expect_programs("old app", "old sidecar");
  }
  auto lock = InstallLock::take(dir_);
  ASSERT_TRUE(lock);
  EXPECT_FALSE(install_release_archive(*lock, "not an archive"));
  expect_programs("old app", "old sidecar");
}

TEST_F(InstallTest, OnlyTheTwoProgramsAreWritten) {
  auto r = install({{"../escape", "x"}, {"README", "skip me"}, {"tavro_app", "new app"}, {"./tavro-mcp", "new sidecar"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape"));
  expect_programs("new app", "new sidecar");
  EXPECT_EQ(fs::status(dir_ / "tavro_app").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

// Whatever fails, and whether the old programs were kept by hard link or by
// copy, both programs end up as they were or both new.
TEST_F(InstallTest, AFailedInstallLeavesBothProgramsAsTheyWere) {
  struct Case {
    const char* name;
    bool no_hard_links;
    const char* refused;  // the program whose rename fails, if any
    bool installed;
  };
  const Case cases[] = {
      {"the sidecar's rename fails", false, "tavro-mcp", false},
      {"the app's rename fails after the sidecar went in", false, "tavro_app", false},
      {"no hard links: the old programs are copied", true, nullptr, true},
      {"no hard links, and the app's rename fails", true, "tavro_app", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    FaultyFiles files;
    files.no_hard_links = c.no_hard_links;
    files.refuse_rename_to = c.refused ? c.refused : "";
    auto r = install_new(files);
    EXPECT_EQ(bool(r), c.installed) << (r ? "" : r.error());
    if (!r && c.refused) {
      EXPECT_NE(r.error().find(c.refused), std::string::npos) << r.error();
    }
    if (c.installed) expect_programs("new app", "new sidecar");
    else expect_programs("old app", "old sidecar");
    if (c.no_hard_links) {
      EXPECT_EQ(files.links_refused, 2);
    }
  }
}

TEST_F(InstallTest, SomethingElseInAProgramsPlaceStopsTheInstall) {
  for (const char* blocked : {"tavro_app", "tavro-mcp"}) {
    SCOPED_TRACE(blocked);
    fresh();
    fs::remove(dir_ / blocked);
    fs::create_directories(dir_ / blocked / "in-use");
    auto r = install_new();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(blocked), std::string::npos) << r.error();
    EXPECT_TRUE(fs::is_directory(dir_ / blocked / "in-use"));
    EXPECT_EQ(entries().size(), 2u) << "no file left behind";
  }
  // A folder without a sidecar gets one; failing, it is left without one.
  fresh();
  fs::remove(dir_ / "tavro-mcp");
  FaultyFiles files;
  files.refuse_rename_to = "tavro_app";
  ASSERT_FALSE(install_new(files));
  EXPECT_EQ(entries(), Names{"tavro_app"});
  ASSERT_TRUE(install_new());
  expect_programs("new app", "new sidecar");
}

// The process dies part-way through the renames; the next start finds the
// folder as the kill left it and completes the install, or, when a program
// cannot go in then, puts the old ones back.
TEST_F(InstallTest, AnInstallCutOffBetweenItsRenamesIsPutRightAtTheNextStart) {
  struct Case {
    const char* name;
    FaultyFiles kill;
    std::string left_app, left_sidecar;  // what the kill leaves in place
    std::string refuse_at_start;         // a rename the start cannot make
    Recovery outcome;
    bool app_replaced;
    std::string app, sidecar;
  };
  auto kill = [](std::string before, std::string after) {
    FaultyFiles f;
    f.kill_before_rename = std::move(before);
    f.kill_after_rename = std::move(after);
    return f;
  };
  const Case cases[] = {
      {"killed before the first rename", kill("tavro-mcp", ""), "old app", "old sidecar", "",
       Recovery::completed, true, "new app", "new sidecar"},
      {"killed between the renames", kill("", "tavro-mcp"), "old app", "new sidecar", "",
       Recovery::completed, true, "new app", "new sidecar"},
      {"killed after both renames", kill("", "tavro_app"), "new app", "new sidecar", "",
       Recovery::completed, false, "new app", "new sidecar"},
      {"killed between the renames, the app cannot go in", kill("", "tavro-mcp"), "old app", "new sidecar",
       "tavro_app", Recovery::rolled_back, false, "old app", "old sidecar"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    EXPECT_EXIT((void)install_new(c.kill), ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(read_file(dir_ / "tavro_app"), c.left_app);
    EXPECT_EQ(read_file(dir_ / "tavro-mcp"), c.left_sidecar);

    FaultyFiles at_start;
    at_start.refuse_rename_to = c.refuse_at_start;
    auto r = recover_install_at_start(dir_, at_start);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->outcome, c.outcome);
    EXPECT_EQ(r->app_replaced, c.app_replaced);
    expect_programs(c.app, c.sidecar);
    auto again = recover_install_at_start(dir_);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->outcome, Recovery::nothing);
  }
}

// A program put in place by hand: a new file renamed over it, or the file
// itself rewritten.
void install_by_hand(const fs::path& program, const std::string& text, bool in_place) {
  if (in_place) {
    std::ofstream(program, std::ios::trunc) << text;
    return;
  }
  fs::path made = program.string() + ".by-hand";
  std::ofstream(made) << text;
  fs::rename(made, program);
}

// Programs installed by hand after an install was cut off are newer than
// what the install left waiting: its journal goes with its files, unfinished.
TEST_F(InstallTest, AJournalWhoseProgramsWereInstalledByHandSinceIsDropped) {
  struct Case {
    const char* name;
    const char* killed_after;  // the rename after which the install was killed ("" for before the first)
    const char* app;           // what the user put in place by hand (nullptr: nothing)
    const char* sidecar;
    bool in_place;
    std::string want_app, want_sidecar;
  };
  const Case cases[] = {
      {"both replaced before the first rename", "", "hand app", "hand sidecar", false, "hand app", "hand sidecar"},
      {"the app rewritten before the first rename", "", "hand app, rewritten", nullptr, true, "hand app, rewritten",
       "old sidecar"},
      {"both replaced between the renames", "tavro-mcp", "hand app", "hand sidecar", false, "hand app", "hand sidecar"},
      {"the new sidecar replaced between the renames", "tavro-mcp", nullptr, "hand sidecar", false, "old app",
       "hand sidecar"},
      {"the sidecar rewritten between the renames", "tavro-mcp", nullptr, "hand sidecar, rewritten", true, "old app",
       "hand sidecar, rewritten"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    FaultyFiles kill;
    if (*c.killed_after)
      kill.kill_after_rename = c.killed_after;
    else
      kill.kill_before_rename = "tavro-mcp";
    EXPECT_EXIT((void)install_new(kill), ::testing::KilledBySignal(SIGKILL), "");
    if (c.app) install_by_hand(dir_ / "tavro_app", c.app, c.in_place);
    if (c.sidecar) install_by_hand(dir_ / "tavro-mcp", c.sidecar, c.in_place);

    auto r = recover_install_at_start(dir_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->outcome, Recovery::dropped);
    EXPECT_FALSE(r->app_replaced);
    expect_programs(c.want_app, c.want_sidecar);
  }

  // A journal that cannot be read (a torn or foreign one) is no guide either.
  for (const char* text : {"", "tavro is replacing tavro-mcp and tavro_app\n", "{\"step\":\"install\"}",
                           "{\"step\":\"finish\",\"programs\":{}}"}) {
    SCOPED_TRACE(text);
    fresh();
    FaultyFiles kill;
    kill.kill_before_rename = "tavro-mcp";
    EXPECT_EXIT((void)install_new(kill), ::testing::KilledBySignal(SIGKILL), "");
    std::ofstream(dir_ / ".tavro-update-journal", std::ios::trunc) << text;
    auto r = recover_install_at_start(dir_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->outcome, Recovery::dropped);
    expect_programs("old app", "old sidecar");
  }
}

// The app cannot go in, so the sidecar that did is put back; the process
// dies during that. The next start finishes the roll-back: finishing the
// install instead would pair the new app with the old sidecar.
TEST_F(InstallTest, ARollBackCutOffIsResumedAtTheNextStart) {
  struct Case {
    const char* name;
    bool no_hard_links;
    bool kill_before;  // before the roll-back's rename, else after it
    std::string left_sidecar;
  };
  const Case cases[] = {
      {"killed before the sidecar went back", false, true, "new sidecar"},
      {"killed after the sidecar went back", false, false, "old sidecar"},
      {"no hard links, killed after the copied sidecar went back", true, false, "old sidecar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    FaultyFiles kill;
    kill.no_hard_links = c.no_hard_links;
    kill.refuse_rename_to = "tavro_app";
    (c.kill_before ? kill.kill_before_rename : kill.kill_after_rename) = ".tavro-mcp.update-old";
    EXPECT_EXIT((void)install_new(kill), ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(read_file(dir_ / "tavro_app"), "old app");
    EXPECT_EQ(read_file(dir_ / "tavro-mcp"), c.left_sidecar);

    // A start that cannot put the sidecar back either keeps the journal.
    if (c.kill_before) {
      FaultyFiles stuck;
      stuck.refuse_rename_to = "tavro-mcp";
      EXPECT_FALSE(recover_install_at_start(dir_, stuck));
      EXPECT_EQ(read_file(dir_ / "tavro-mcp"), "new sidecar");
    }
    auto r = recover_install_at_start(dir_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->outcome, Recovery::rolled_back);
    EXPECT_FALSE(r->app_replaced);
    expect_programs("old app", "old sidecar");
  }
}

TEST_F(InstallTest, LeftoversOfKilledInstallsGoAtTheNextStartOrInstall) {
  // Killed as it kept the old app, after unpacking, before the journal.
  FaultyFiles kill;
  kill.kill_at_link = "tavro_app";
  EXPECT_EXIT((void)install_new(kill), ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_GT(entries().size(), 2u);
  {
    // Another process installing now owns them.
    auto other = InstallLock::take(dir_);
    ASSERT_TRUE(other);
    auto r = recover_install_at_start(dir_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_GT(entries().size(), 2u);
  }
  auto r = recover_install_at_start(dir_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->outcome, Recovery::nothing);
  expect_programs("old app", "old sidecar");

  // The names an older updater gave its files, and a journal draft.
  for (const char* name : {".tavro_app.update-new", ".tavro-mcp.update-old", ".tavro_app.update-Ab12Cd",
                           ".tavro-mcp.update-Xy34Zw.old", ".tavro-update-journal.new"})
    std::ofstream(dir_ / name) << "partial";
  auto installed = install({{"tavro_app", "newer app"}, {"tavro-mcp", "newer sidecar"}});
  ASSERT_TRUE(installed) << installed.error();
  expect_programs("newer app", "newer sidecar");
}

TEST_F(InstallTest, OneInstallAtATimeInAKnownFolder) {
  auto first = InstallLock::take(dir_);
  ASSERT_TRUE(first);
  bool busy = false;
  auto second = InstallLock::take(dir_, &busy);
  ASSERT_FALSE(second);
  EXPECT_TRUE(busy);
  EXPECT_NE(second.error().find("another update"), std::string::npos) << second.error();
  { InstallLock moved = std::move(*first); }  // released with the last holder
  EXPECT_TRUE(InstallLock::take(dir_));

  for (const char* dir : {"", "relative/folder"}) {
    auto r = InstallLock::take(dir);
    ASSERT_FALSE(r) << dir;
    EXPECT_NE(r.error().find("install update"), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace tavro::shell
