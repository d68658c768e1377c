/*
 * Exercises the minisign code by round trips: keys and signatures are generated, written as text,
 * parsed back and verified, then altered to see them refused. Further tests parse the key kept in
 * the source tree and, where the minisign program is installed, exchange files with it in both
 * directions through a temporary folder.
 */
#include "app/shell/minisign.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/platform/process.h"

namespace tavro::shell::minisign {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream closes on return, so the data is on file before another program is started to read
// it.
void write(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// Owns a fresh folder and removes it with its contents at the end of the scope. mkdtemp writes the
// final name over the X's in `t`, which is why it needs a writable buffer.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "tavro-minisign-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(Minisign, SignAndVerifyBothAlgorithms) {
  auto pair = generate_key_pair();
  auto key = parse_public_key(public_key_file(pair.public_key));
  ASSERT_TRUE(key) << key.error();
  const std::string data = "release archive bytes";
  for (bool prehashed : {true, false}) {
    auto sig = parse_signature(sign(pair, data, "timestamp:1 file:tavro.tar.gz", prehashed));
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_EQ(sig->prehashed, prehashed);
    EXPECT_EQ(sig->trusted_comment, "timestamp:1 file:tavro.tar.gz");
    EXPECT_TRUE(verify(*key, *sig, data));
    auto tampered = verify(*key, *sig, data + "!");
    ASSERT_FALSE(tampered);
    EXPECT_NE(tampered.error().find("signature"), std::string::npos);
    // The data and its signature are unchanged here, so only the check of the global signature can
    // refuse this copy.
    auto comment = *sig;
    comment.trusted_comment += " edited";
    EXPECT_FALSE(verify(*key, comment, data)) << "the trusted comment is covered";
  }
}

TEST(Minisign, RefusesAnotherKey) {
  auto signer = generate_key_pair(), other = generate_key_pair();
  auto sig = parse_signature(sign(signer, "x", "c"));
  // Key ids are drawn at random, so the two pairs differ in id and verify stops before any
  // signature check.
  auto r = verify(other.public_key, *sig, "x");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("key id"), std::string::npos);
  // Same id, different key: the signature check itself fails.
  auto forged = other.public_key;
  forged.key_id = signer.public_key.key_id;
  EXPECT_FALSE(verify(forged, *sig, "x"));
}

TEST(Minisign, ReadsFilesByLinesInEveryWrapping) {
  auto pair = generate_key_pair();
  std::string file = public_key_file(pair.public_key);  // ends with a line break
  std::string no_newline = file.substr(0, file.size() - 1);
  // Searching from 36, inside "key", finds the space at 38, so the hex id and the key line are
  // kept behind a reworded comment. The parser looks only at the prefix of the first line.
  std::string longer_comment = "untrusted comment: minisign public key: " + file.substr(file.find(' ', 36) + 1);
  std::string crlf = file;
  // Only the first line break becomes CRLF, so the file also mixes both kinds.
  crlf.replace(crlf.find('\n'), 1, "\r\n");
  for (const std::string& text : {file, no_newline, crlf, longer_comment, base64_encode(file), base64_encode(no_newline)}) {
    auto key = parse_public_key(text);
    ASSERT_TRUE(key) << text;
    EXPECT_EQ(key->key, pair.public_key.key);
  }
  std::string sig = sign(pair, "d", "c");
  EXPECT_TRUE(parse_signature(base64_encode(sig)));
  EXPECT_TRUE(parse_signature(sig.substr(0, sig.size() - 1)));
  // These fail at different steps: one line instead of two, a key line of four characters that can
  // hold at most 3 of the 42 bytes, Base64 too short to hold the 18-character prefix, and text
  // that is not Base64.
  for (const char* bad : {"", "untrusted comment: x", "untrusted comment: x\nRWQ=\n", "bm9wZQ==", "@@@"})
    EXPECT_FALSE(parse_public_key(bad)) << bad;
  // Two lines, the second cut to 10 characters, where a signature file needs four.
  EXPECT_FALSE(parse_signature("untrusted comment: x\n" + sig.substr(sig.find('\n') + 1, 10)));
  // A signature file without its trusted comment line is refused.
  auto lines = sig;
  auto third = lines.find("trusted comment: ");
  lines.replace(third, 17, "comment: ");
  EXPECT_FALSE(parse_signature(lines));
}

TEST(Minisign, TheCommittedReleaseKeyParses) {
  // A missing file reads as empty text, which the parser refuses, so this fails for a lost key as
  // well as a damaged one.
  auto text = read(fs::path(TAVRO_SOURCE_DIR) / "app/shell/release-key.pub");
  EXPECT_TRUE(parse_public_key(text));
}

// The real minisign program, where installed, agrees with us both ways.
TEST(Minisign, InteroperatesWithTheMinisignTool) {
  if (process::find_in_path("minisign").empty()) GTEST_SKIP() << "minisign is not installed";
  TempDir dir;
  // Runs in the temporary folder, so the file names in the arguments are relative to it.
  auto run = [&](std::vector<std::string> args) {
    process::Command cmd{"minisign", std::move(args), dir.path, {}, std::chrono::seconds(20)};
    auto out = process::run(cmd);
    EXPECT_TRUE(out && out->success()) << (out ? out->err : out.error());
  };
  write(dir.path / "data", "payload to sign\n");
  // -W makes a secret key without a password, so the tool does not stop to ask for one.
  run({"-G", "-W", "-p", "k.pub", "-s", "k.sec"});
  run({"-S", "-s", "k.sec", "-m", "data", "-t", "trusted words", "-x", "hashed.sig"});
  // -l asks for the legacy form, which signs the data itself and not its digest.
  run({"-S", "-l", "-s", "k.sec", "-m", "data", "-t", "legacy words", "-x", "legacy.sig"});
  auto key = parse_public_key(read(dir.path / "k.pub"));
  ASSERT_TRUE(key) << key.error();
  for (const char* name : {"hashed.sig", "legacy.sig"}) {
    auto sig = parse_signature(read(dir.path / name));
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_TRUE(verify(*key, *sig, "payload to sign\n")) << name;
    // One missing line break at the end must be enough to fail, in both forms.
    EXPECT_FALSE(verify(*key, *sig, "payload to sign")) << name;
  }
  EXPECT_FALSE(parse_signature(read(dir.path / "legacy.sig"))->prehashed);

  auto pair = generate_key_pair();
  write(dir.path / "ours.pub", public_key_file(pair.public_key));
  // With no signature file named, the tool looks for the data file's name plus ".minisig", so this
  // name matters to the -V run.
  write(dir.path / "data.minisig", sign(pair, "payload to sign\n", "ours"));
  run({"-V", "-p", "ours.pub", "-m", "data"});
}

}  // namespace
}  // namespace tavro::shell::minisign
