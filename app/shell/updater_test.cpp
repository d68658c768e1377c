#include "app/shell/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/shell/minisign.h"
#include "app/shell/test_support.h"

namespace tavro::shell {
namespace {

namespace fs = std::filesystem;
using testing::HttpServer;
using testing::make_tar_gz;
using testing::TarEntry;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "tavro-update-XXXXXX").string();
    dir_ = ::mkdtemp(t.data());
    std::ofstream(dir_ / "tavro_app") << "old app";
    std::ofstream(dir_ / "tavro-mcp") << "old sidecar";
    keys_ = minisign::generate_key_pair();
  }
  void TearDown() override { fs::remove_all(dir_); }

  UpdaterConfig config() {
    UpdaterConfig c;
    c.endpoint = server_.url("/latest.json");
    c.public_key = minisign::base64_encode(minisign::public_key_file(keys_.public_key));
    c.current_version = "0.14.0";
    c.install_dir = dir_;
    c.allow_loopback_http = true;
    return c;
  }

  // Serves `archive` with a release record signed by `signer`.
  void publish(const std::string& version, const std::string& archive, const minisign::KeyPair& signer) {
    server_.set("/tavro.tar.gz", archive);
    nlohmann::json record = {
        {"version", version},
        {"notes", "Faster diffs"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", server_.url("/tavro.tar.gz")},
            {"signature", minisign::base64_encode(minisign::sign(signer, archive, "file:tavro.tar.gz"))}}}}}};
    server_.set("/latest.json", record.dump());
  }

  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Checks for the published release and installs it.
  Status<> install_published(const UpdaterConfig& c) {
    Updater updater(c);
    auto release = updater.check();
    if (!release || !*release) return fail(std::string("no release found"));
    return updater.download_and_install(**release, {});
  }

  void expect_untouched() {
    EXPECT_EQ(read(dir_ / "tavro_app"), "old app");
    EXPECT_EQ(read(dir_ / "tavro-mcp"), "old sidecar");
    EXPECT_EQ(entries(), (std::vector<std::string>{"tavro-mcp", "tavro_app"})) << "no file left behind";
  }

  HttpServer server_;
  fs::path dir_;
  minisign::KeyPair keys_;
};

TEST_F(UpdaterTest, OnlyANewerVersionIsAnUpdate) {
  Updater updater(config());
  for (const char* v : {"0.14.0", "0.13.9", "v0.14.0", "0.14.0-rc.1"}) {
    publish(v, "x", keys_);
    auto r = updater.check();
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r) << v;
  }
  publish("0.15.0", "x", keys_);
  auto r = updater.check();
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->version, "0.15.0");
  EXPECT_EQ((*r)->notes, "Faster diffs");
  EXPECT_EQ((*r)->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ((*r)->url, server_.url("/tavro.tar.gz"));
}

TEST_F(UpdaterTest, ReleaseRecordErrors) {
  EXPECT_FALSE(parse_release_record("[]", "linux-x86_64", "0.14.0"));
  EXPECT_FALSE(parse_release_record(R"({"version":"soon"})", "linux-x86_64", "0.14.0"));
  auto other = parse_release_record(R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
                                    "linux-x86_64", "0.14.0");
  ASSERT_FALSE(other);
  EXPECT_NE(other.error().find("linux-x86_64"), std::string::npos);
  auto flat = parse_release_record(R"({"version":"1.0.0","url":"https://h/a.tar.gz","signature":"s"})",
                                   "linux-x86_64", "0.14.0");
  ASSERT_TRUE(flat && *flat);
  EXPECT_FALSE((*flat)->date);
  EXPECT_FALSE(parse_release_record(R"({"version":"1.0.0","url":"https://h/a"})", "linux-x86_64", "0.14.0"));
}

TEST_F(UpdaterTest, RequestErrorsSayRequest) {
  auto c = config();
  server_.set("/latest.json", "oops", 500);
  auto r = Updater(c).check();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("request"), std::string::npos) << r.error();
  { HttpServer gone; c.endpoint = gone.url("/latest.json"); }  // nothing listens there any more
  r = Updater(c).check();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("error sending request"), std::string::npos) << r.error();
}

TEST_F(UpdaterTest, OnlyHttpsUnlessLoopbackHttpIsAllowed) {
  EXPECT_TRUE(check_update_url("https://updates.tavro.dev/latest.json", false));
  EXPECT_FALSE(check_update_url("http://updates.tavro.dev/latest.json", true));
  EXPECT_FALSE(check_update_url("http://127.0.0.1:8080/latest.json", false));
  EXPECT_TRUE(check_update_url("http://127.0.0.1:8080/latest.json", true));
  EXPECT_FALSE(check_update_url("http://127.0.0.1.example.com/latest.json", true));
  EXPECT_FALSE(check_update_url("file:///etc/passwd", true));
  auto c = config();
  c.allow_loopback_http = false;
  publish("0.15.0", "x", keys_);
  EXPECT_FALSE(Updater(c).check());
  EXPECT_EQ(server_.hits("/latest.json"), 0);
}

TEST_F(UpdaterTest, AGoodSignatureIsInstalledByRename) {
  std::string archive = make_tar_gz({{"tavro_app", "new app"}, {"./tavro-mcp", "new sidecar"}, {"README", "skip me"}});
  publish("0.15.0", archive, keys_);
  Updater updater(config());
  auto release = updater.check();
  ASSERT_TRUE(release && *release);
  std::optional<std::uint64_t> length;
  std::uint64_t received = 0;
  std::vector<std::string> order;
  DownloadProgress progress{[&](auto len) { length = len; order.push_back("Started"); },
                            [&](auto n) { received += n; if (order.back() != "Progress") order.push_back("Progress"); },
                            [&] { order.push_back("Finished"); }};
  auto ok = updater.download_and_install(**release, progress);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(read(dir_ / "tavro_app"), "new app");
  EXPECT_EQ(read(dir_ / "tavro-mcp"), "new sidecar");
  EXPECT_EQ(fs::status(dir_ / "tavro_app").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(entries(), (std::vector<std::string>{"tavro-mcp", "tavro_app"}));
  EXPECT_EQ(length, archive.size());
  EXPECT_EQ(received, archive.size());
  EXPECT_EQ(order, (std::vector<std::string>{"Started", "Progress", "Finished"}));
}

TEST_F(UpdaterTest, ABadSignatureInstallsNothing) {
  std::string archive = make_tar_gz({{"tavro_app", "evil app"}, {"tavro-mcp", "evil sidecar"}});
  publish("0.15.0", archive, minisign::generate_key_pair());
  auto r = install_published(config());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("verif"), std::string::npos) << r.error();
  expect_untouched();

  // Signed by our key, but the bytes served differ from the signed ones.
  publish("0.15.0", archive, keys_);
  Updater updater(config());
  auto release = updater.check();
  server_.set("/tavro.tar.gz", make_tar_gz({{"tavro_app", "swapped"}, {"tavro-mcp", "swapped"}}));
  r = updater.download_and_install(**release, {});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("signature"), std::string::npos) << r.error();
  expect_untouched();
}

TEST_F(UpdaterTest, ArchivesThatAreNotExactlyTheTwoProgramsAreRefused) {
  const std::vector<std::vector<TarEntry>> bad = {
      {{"tavro_app", "new"}},                                             // sidecar missing
      {{"tavro_app", "", AE_IFLNK, "/bin/sh"}, {"tavro-mcp", "new"}},     // a link, not a file
      {{"tavro_app", "a"}, {"tavro_app", "b"}, {"tavro-mcp", "new"}},     // twice
      {{"bin/tavro_app", "new"}, {"tavro-mcp", "new"}},                   // wrong place
  };
  for (auto& entries_in : bad) {
    auto r = install_release_archive(make_tar_gz(entries_in), dir_);
    EXPECT_FALSE(r);
    expect_untouched();
  }
  EXPECT_FALSE(install_release_archive("not an archive", dir_));
  expect_untouched();
  auto r = install_release_archive(make_tar_gz({{"../escape", "x"}, {"tavro_app", "1"}, {"tavro-mcp", "2"}}), dir_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape"));
}

// The sidecar goes in before the app whatever the archive's order, and a
// failed app rename puts the old sidecar back: the two always match.
TEST_F(UpdaterTest, AFailedRenameLeavesBothProgramsAsTheyWere) {
  struct Case {
    std::vector<TarEntry> archive;
    const char* blocked;  // a folder stands in this program's place, so its rename fails
  };
  const Case cases[] = {
      {{{"tavro_app", "new app"}, {"tavro-mcp", "new sidecar"}}, "tavro_app"},
      {{{"tavro-mcp", "new sidecar"}, {"tavro_app", "new app"}}, "tavro_app"},
      {{{"tavro_app", "new app"}, {"tavro-mcp", "new sidecar"}}, "tavro-mcp"},
      {{{"tavro-mcp", "new sidecar"}, {"tavro_app", "new app"}}, "tavro-mcp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.archive[0].name) + " first, " + c.blocked + " blocked");
    fs::remove(dir_ / c.blocked);
    fs::create_directories(dir_ / c.blocked / "in-use");
    auto r = install_release_archive(make_tar_gz(c.archive), dir_);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.blocked), std::string::npos) << r.error();
    const char* other = std::string_view(c.blocked) == "tavro_app" ? "tavro-mcp" : "tavro_app";
    EXPECT_EQ(read(dir_ / other), std::string_view(other) == "tavro_app" ? "old app" : "old sidecar");
    EXPECT_TRUE(fs::is_directory(dir_ / c.blocked / "in-use"));
    EXPECT_EQ(entries().size(), 2u) << "no file left behind";
    fs::remove_all(dir_ / c.blocked);
    std::ofstream(dir_ / c.blocked) << (std::string_view(c.blocked) == "tavro_app" ? "old app" : "old sidecar");
  }
  // Without an old sidecar, a failed app rename leaves none behind either.
  fs::remove(dir_ / "tavro-mcp");
  fs::remove(dir_ / "tavro_app");
  fs::create_directories(dir_ / "tavro_app" / "in-use");
  ASSERT_FALSE(install_release_archive(make_tar_gz({{"tavro_app", "a"}, {"tavro-mcp", "s"}}), dir_));
  EXPECT_EQ(entries(), std::vector<std::string>{"tavro_app"});
}

TEST_F(UpdaterTest, DownloadsAreSizeCapped) {
  std::mt19937 rng(7);
  std::string noise(300000, '\0');
  for (auto& c : noise) c = static_cast<char>(rng());
  std::string archive = make_tar_gz({{"tavro_app", noise}, {"tavro-mcp", "s"}});
  publish("0.15.0", archive, keys_);
  auto c = config();
  c.max_download_bytes = 1000;
  auto r = install_published(c);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("larger than"), std::string::npos) << r.error();
  expect_untouched();
}

}  // namespace
}  // namespace tavro::shell
