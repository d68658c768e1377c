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
  std::string kill_before_rename;  // the process dies just before this program's rename
  std::string kill_after_rename;   // ... or just after it
  int links_refused = 0;

  int link(const fs::path& from, const fs::path& to) override {
    if (no_hard_links) return ++links_refused, EPERM;
    return InstallFiles::link(from, to);
  }
  int rename(const fs::path& from, const fs::path& to) override {
    std::string name = to.filename().string();
    if (name == kill_before_rename) ::raise(SIGKILL);
    if (name == refuse_rename_to) return EBUSY;
    int rc = InstallFiles::rename(from, to);
    if (name == kill_after_rename) ::raise(SIGKILL);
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

TEST_F(InstallTest, LeftoversOfKilledInstallsGoAtTheNextInstall) {
  // Killed before the journal was written (so nothing to finish), and the
  // names an older updater gave its files.
  for (const char* name : {".tavro_app.update-new", ".tavro-mcp.update-old", ".tavro_app.update-Ab12Cd",
                           ".tavro-mcp.update-Xy34Zw.old"})
    std::ofstream(dir_ / name) << "partial";
  auto r = install({{"tavro_app", "newer app"}, {"tavro-mcp", "newer sidecar"}});
  ASSERT_TRUE(r) << r.error();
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
