/*
 * Drives the updater end to end against an HTTP server run by the test and a temporary install
 * folder holding two old programs. The fixture publishes a release record and an archive, signs
 * the archive with a minisign key pair and hands the updater the public half. Most tests then
 * follow the same path: publish, check for a release, download and install it, and compare the
 * folder's contents with what should have happened. Tests of refusals look for a fragment of the
 * error text and also confirm that the old programs are intact. The signing test runs the separate
 * signing tool to show that its output works with the same updater.
 */
#include "app/shell/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/shell/minisign.h"
#include "app/shell/test_support.h"

namespace tavro::shell {
namespace {

namespace fs = std::filesystem;
using testing::HttpServer;
using testing::make_tar_gz;
using testing::read_file;
using testing::TarEntry;

// The platform key the tests' release records list.
constexpr const char* kPlatform = "linux-x86_64";

// GoogleTest builds a new fixture for each test, so the server, folder and keys are never shared
// between tests.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing X characters in place, so the path must be a writable string
    // and not a temporary or a literal.
    std::string t = (fs::temp_directory_path() / "tavro-update-XXXXXX").string();
    dir_ = ::mkdtemp(t.data());
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the test body runs.
    std::ofstream(dir_ / "tavro_app") << "old app";
    std::ofstream(dir_ / "tavro-mcp") << "old sidecar";
    keys_ = minisign::generate_key_pair();
  }
  void TearDown() override { fs::remove_all(dir_); }

  UpdaterConfig config() {
    UpdaterConfig c;
    c.endpoint = server_.url("/latest.json");
    // The updater takes the key as base64 over the whole public key file text, not over the bare
    // key bytes.
    c.public_key = minisign::base64_encode(minisign::public_key_file(keys_.public_key));
    c.current_version = "0.14.0";
    c.install_dir = dir_;
    // The test server speaks plain HTTP on the loopback interface, which the updater refuses
    // unless this is set.
    c.allow_loopback_http = true;
    return c;
  }

  // Serves `archive` as release `version`, signed by `signer` for `signed_version`.
  void publish(const std::string& version, const std::string& archive, const minisign::KeyPair& signer,
               std::optional<std::string> signed_version = {}) {
    // The trusted comment is covered by the signature, so the version signed here can differ from
    // the one in the record. Without a `signed_version` the two are equal.
    publish_at("/tavro.tar.gz", version, archive,
               minisign::sign(signer, archive,
                              release_trusted_comment("tavro.tar.gz", signed_version.value_or(version), kPlatform)));
  }
  // Takes a finished signature, so a test can choose the trusted comment or use the signing tool's
  // output. The record carries it base64-encoded. Calling this again replaces the record, so the
  // latest call decides what a check sees.
  void publish_at(const std::string& path, const std::string& version, const std::string& archive,
                  const std::string& signature) {
    server_.set(path, archive);
    nlohmann::json record = {
        {"version", version},
        {"notes", "Faster diffs"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", server_.url(path)}, {"signature", minisign::base64_encode(signature)}}}}}};
    server_.set("/latest.json", record.dump());
  }

  // Directory order is unspecified, so the names are sorted before they are compared. '-' sorts
  // before '_', which puts "tavro-mcp" ahead of "tavro_app" in the expected lists.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Checks for the published release and installs it.
  Status<> install_published(const UpdaterConfig& c) {
    // A failed check and a check that finds nothing newer both end in the same "no release found"
    // error. A test expecting a specific refusal therefore fails visibly if the install was never
    // reached.
    Updater updater(c);
    auto release = updater.check();
    if (!release || !*release) return fail(std::string("no release found"));
    return updater.download_and_install(**release, {});
  }

  // Comparing the full listing, and not just the two programs, also catches a partial download or
  // an unpacked file left in the folder.
  void expect_untouched() {
    EXPECT_EQ(read_file(dir_ / "tavro_app"), "old app");
    EXPECT_EQ(read_file(dir_ / "tavro-mcp"), "old sidecar");
    EXPECT_EQ(entries(), (std::vector<std::string>{"tavro-mcp", "tavro_app"})) << "no file left behind";
  }

  HttpServer server_;
  fs::path dir_;
  minisign::KeyPair keys_;
};

TEST_F(UpdaterTest, OnlyANewerVersionIsAnUpdate) {
  Updater updater(config());
  // None of these is newer than 0.14.0: one is equal, one older, one equal after its "v" is
  // dropped, and the release candidate ranks below its own release. The body "x" is no archive,
  // which is fine because a check doesn't download it.
  for (const char* v : {"0.14.0", "0.13.9", "v0.14.0", "0.14.0-rc.1"}) {
    publish(v, "x", keys_);
    auto r = updater.check();
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r) << v;
  }
  publish("0.15.0", "x", keys_);
  auto r = updater.check();
  // The outer value says the check worked and the inner one says it found an update, so both are
  // tested before the release is read.
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->version, "0.15.0");
  EXPECT_EQ((*r)->notes, "Faster diffs");
  EXPECT_EQ((*r)->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ((*r)->url, server_.url("/tavro.tar.gz"));
}

TEST_F(UpdaterTest, ReleaseRecordErrors) {
  // Covers a record that isn't an object, then one whose version can't be parsed.
  EXPECT_FALSE(parse_release_record("[]", "linux-x86_64", "0.14.0"));
  EXPECT_FALSE(parse_release_record(R"({"version":"soon"})", "linux-x86_64", "0.14.0"));
  // A newer version without an entry for this platform is an error, not "no update", and the
  // message names the platform that was sought.
  auto other = parse_release_record(R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
                                    "linux-x86_64", "0.14.0");
  ASSERT_FALSE(other);
  EXPECT_NE(other.error().find("linux-x86_64"), std::string::npos);
  // A record may also carry its url and signature at the top level, without a platforms table. The
  // date is optional, but the signature is not, as the last case shows.
  auto flat = parse_release_record(R"({"version":"1.0.0","url":"https://h/a.tar.gz","signature":"s"})",
                                   "linux-x86_64", "0.14.0");
  ASSERT_TRUE(flat && *flat);
  EXPECT_FALSE((*flat)->date);
  EXPECT_FALSE(parse_release_record(R"({"version":"1.0.0","url":"https://h/a"})", "linux-x86_64", "0.14.0"));
}

TEST_F(UpdaterTest, RequestErrorsSayRequest) {
  auto c = config();
  // The body isn't JSON either, so the error must come from the status and not from a failed
  // parse.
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
  // Allowing loopback HTTP doesn't open plain HTTP to other hosts.
  EXPECT_FALSE(check_update_url("http://updates.tavro.dev/latest.json", true));
  EXPECT_FALSE(check_update_url("http://127.0.0.1:8080/latest.json", false));
  EXPECT_TRUE(check_update_url("http://127.0.0.1:8080/latest.json", true));
  // This host merely begins with the loopback address, so a prefix comparison would wrongly accept
  // it.
  EXPECT_FALSE(check_update_url("http://127.0.0.1.example.com/latest.json", true));
  EXPECT_FALSE(check_update_url("file:///etc/passwd", true));
  auto c = config();
  c.allow_loopback_http = false;
  publish("0.15.0", "x", keys_);
  EXPECT_FALSE(Updater(c).check());
  // Zero hits prove that the endpoint was refused before a request was sent.
  EXPECT_EQ(server_.hits("/latest.json"), 0);
}

TEST_F(UpdaterTest, AGoodSignatureIsInstalledByRename) {
  std::string archive = make_tar_gz({{"tavro_app", "new app"}, {"tavro-mcp", "new sidecar"}});
  publish("0.15.0", archive, keys_);
  Updater updater(config());
  auto release = updater.check();
  ASSERT_TRUE(release && *release);
  std::optional<std::uint64_t> length;
  std::uint64_t received = 0;
  std::vector<std::string> order;
  // Progress may be reported several times, so a run of calls is recorded as one entry. The check
  // on the last entry relies on Started having run first, since back() needs a non-empty vector.
  DownloadProgress progress{[&](auto len) { length = len; order.push_back("Started"); },
                            [&](auto n) { received += n; if (order.back() != "Progress") order.push_back("Progress"); },
                            [&] { order.push_back("Finished"); }};
  auto ok = updater.download_and_install(**release, progress);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(read_file(dir_ / "tavro_app"), "new app");
  EXPECT_EQ(read_file(dir_ / "tavro-mcp"), "new sidecar");
  // The old file was created by a stream without the execute bit, so the bit has to come from the
  // install.
  EXPECT_EQ(fs::status(dir_ / "tavro_app").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(entries(), (std::vector<std::string>{"tavro-mcp", "tavro_app"}));
  // The optional equals the size only if a length was reported at all.
  EXPECT_EQ(length, archive.size());
  EXPECT_EQ(received, archive.size());
  EXPECT_EQ(order, (std::vector<std::string>{"Started", "Progress", "Finished"}));
}

TEST_F(UpdaterTest, ABadSignatureInstallsNothing) {
  std::string archive = make_tar_gz({{"tavro_app", "evil app"}, {"tavro-mcp", "evil sidecar"}});
  // The archive is signed correctly, but by a key pair the config doesn't know.
  publish("0.15.0", archive, minisign::generate_key_pair());
  auto r = install_published(config());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("verif"), std::string::npos) << r.error();
  expect_untouched();

  // Signed by our key, but the bytes served differ from the signed ones.
  publish("0.15.0", archive, keys_);
  Updater updater(config());
  auto release = updater.check();
  // Swapping the bytes after the check leaves the release holding the signature of the first
  // archive.
  server_.set("/tavro.tar.gz", make_tar_gz({{"tavro_app", "swapped"}, {"tavro-mcp", "swapped"}}));
  r = updater.download_and_install(**release, {});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("signature"), std::string::npos) << r.error();
  expect_untouched();
}

TEST_F(UpdaterTest, DownloadsAreSizeCapped) {
  // Random bytes hardly compress, so the archive stays far above the 1000-byte cap, whereas a run
  // of equal bytes could shrink below it. The fixed seed keeps the archive the same on each run.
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

// The signature names the version and the platform it was made for: a
// signed older release offered as a newer one, another platform's archive,
// or one signed without naming both, is refused.
TEST_F(UpdaterTest, TheSignatureMustNameTheOfferedVersionAndThisPlatform) {
  std::string archive = make_tar_gz({{"tavro_app", "older app"}, {"tavro-mcp", "older sidecar"}});
  // Each row pairs a trusted comment with the error it must cause when version 0.15.0 is offered.
  // An empty value counts as missing. A repeated field is refused even if one of its values
  // matches, so the outcome can't depend on which one a parser picks.
  const struct {
    const char* comment;
    const char* error;
  } refused[] = {
      {"file:tavro.tar.gz\tversion:0.14.5\tplatform:linux-x86_64", "signature is for version 0.14.5"},
      {"file:tavro.tar.gz\tversion:0.15.0\tplatform:linux-aarch64", "signature is for platform linux-aarch64"},
      {"file:tavro.tar.gz\tversion:0.15.0", "signature does not name"},
      {"file:tavro.tar.gz\tplatform:linux-x86_64", "signature does not name"},
      {"version:0.15.0-rc.1\tplatform:linux-x86_64", "signature is for version 0.15.0-rc.1"},
      {"version:0.15.0\tplatform:", "signature does not name"},
      {"version:0.15.0\tplatform:linux-aarch64\tplatform:linux-x86_64", "signature does not name"},
      {"version:0.14.5\tversion:0.15.0\tplatform:linux-x86_64", "signature does not name"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.comment);
    // The key and the archive are right in each round, which leaves the trusted comment as the
    // sole cause of a refusal.
    publish_at("/tavro.tar.gz", "0.15.0", archive, minisign::sign(keys_, archive, c.comment));
    auto r = install_published(config());
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    expect_untouched();
  }
  // Unknown fields such as a timestamp are tolerated, and "v0.15.0" matches the offered "0.15.0".
  publish_at("/tavro.tar.gz", "0.15.0", archive,
             minisign::sign(keys_, archive, "timestamp:1\tversion:v0.15.0\tplatform:linux-x86_64"));
  auto r = install_published(config());
  EXPECT_TRUE(r) << r.error();
}

// The release tool signs for the version and platform it is given: the same
// archive and signature served as a later release, or to another platform's
// program, are refused.
TEST_F(UpdaterTest, TheSigningToolBindsTheVersionAndThePlatform) {
  const std::string tool = std::string(TAVRO_BINARY_DIR) + "/bin/tavro-sign";
  // The work folder sits beside the install folder, not inside it, because expect_untouched would
  // report it as a leftover.
  const fs::path work = dir_.string() + "-release";
  fs::create_directories(work);
  // The command goes through a shell, which is what makes the quoted arguments below arrive as one
  // word or as an empty one.
  auto run = [&](const std::string& args) { return std::system((tool + " " + args + " 2>/dev/null").c_str()); };
  const std::string pub = (work / "key.pub").string(), sec = (work / "key.sec").string(),
                    file = (work / "tavro.tar.gz").string();
  ASSERT_EQ(run("keygen " + pub + " " + sec), 0);
  std::string archive = make_tar_gz({{"tavro_app", "new app"}, {"tavro-mcp", "new sidecar"}});
  std::ofstream(file, std::ios::binary) << archive;
  // In turn: no version or platform, no platform, an unparsable version, a platform with a space
  // in it, and an empty platform.
  for (const char* args : {"", " 0.15.0", " soon linux-x86_64", " 0.15.0 'linux x86_64'", " 0.15.0 ''"})
    EXPECT_NE(run("sign " + sec + " " + file + args), 0) << "a version and a platform are required:" << args;
  ASSERT_EQ(run("sign " + sec + " " + file + " 0.15.0 linux-aarch64"), 0);
  // Both signing runs write the same .sig file, so the first signature is read before the second
  // run overwrites it.
  const std::string other_platform = read_file(file + ".sig");
  ASSERT_EQ(run("sign " + sec + " " + file + " 0.15.0 linux-x86_64"), 0);
  auto c = config();
  // The tool's public key file is used as it stands, so it must already have the encoded form the
  // config expects.
  c.public_key = read_file(pub);
  const std::string signature = read_file(file + ".sig");
  fs::remove_all(work);

  publish_at("/tavro.tar.gz", "0.16.0", archive, signature);
  auto r = install_published(c);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("signature is for version 0.15.0"), std::string::npos) << r.error();
  expect_untouched();
  publish_at("/tavro.tar.gz", "0.15.0", archive, other_platform);
  r = install_published(c);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("signature is for platform linux-aarch64"), std::string::npos) << r.error();
  expect_untouched();
  // The same signature succeeds once the version and platform agree, so the two refusals above
  // came from those fields.
  publish_at("/tavro.tar.gz", "0.15.0", archive, signature);
  r = install_published(c);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_file(dir_ / "tavro_app"), "new app");
}

TEST_F(UpdaterTest, AnInstallNeedsTheProgramsFolder) {
  std::string archive = make_tar_gz({{"tavro_app", "new app"}, {"tavro-mcp", "new sidecar"}});
  publish("0.15.0", archive, keys_);
  // The working folder is where a relative install would land.
  fs::path cwd = fs::current_path();
  // Lies inside the install folder so that TearDown removes it too.
  fs::path work = dir_ / "cwd";
  fs::create_directories(work);
  fs::current_path(work);
  auto c = config();
  c.install_dir.clear();
  auto r = install_published(c);
  // The working folder belongs to the whole process. It is restored before the first ASSERT, which
  // would return early and leave later tests in a folder that TearDown deletes.
  fs::current_path(cwd);
  ASSERT_FALSE(r);
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(server_.hits("/tavro.tar.gz"), 0) << "refused before the download";
}

TEST_F(UpdaterTest, OneInstallAtATime) {
  std::string archive = make_tar_gz({{"tavro_app", "new app"}, {"tavro-mcp", "new sidecar"}});
  publish("0.15.0", archive, keys_);
  Updater updater(config());
  auto release = updater.check();
  ASSERT_TRUE(release && *release);
  Release stalled = **release;
  stalled.url = server_.url("/stalled.tar.gz");
  // Holds the first install in its download, so that the second call is sure to overlap it.
  server_.stall("/stalled.tar.gz");
  StopFlag stop{false};
  // Set from the installing thread and polled by this one, hence atomic.
  std::atomic<bool> started{false};
  DownloadProgress progress;
  progress.started = [&](auto) { started = true; };
  std::thread first([&] { (void)updater.download_and_install(stalled, progress, &stop); });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  auto second = updater.download_and_install(**release, {});
  // The join comes before any ASSERT: returning early would destroy a joinable thread, which
  // terminates the program, and the thread uses locals by reference. Without the stop flag the
  // join could wait on the stalled download.
  stop = true;
  first.join();
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find("another update"), std::string::npos) << second.error();
  EXPECT_EQ(server_.hits("/tavro.tar.gz"), 0);
  expect_untouched();
  // An install that was stopped must give up its hold, so a later one can go ahead.
  auto third = updater.download_and_install(**release, {});
  ASSERT_TRUE(third) << third.error();
}

}  // namespace
}  // namespace tavro::shell
