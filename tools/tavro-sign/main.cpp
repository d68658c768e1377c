// tavro-sign: makes the release key pair and signs release archives in the
// minisign format the updater verifies.
//   tavro-sign keygen PUBLIC_FILE SECRET_FILE
//   tavro-sign sign SECRET_FILE FILE VERSION PLATFORM   writes FILE.sig, naming
//     VERSION and PLATFORM (a release key, e.g. linux-x86_64) in the signed
//     comment: the updater installs it only as that version, on that platform
//   tavro-sign pubkey PUBLIC_FILE                         prints the Base64 setting
// The secret file is written 0600 and never overwritten; keep it out of any repository.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/shell/minisign.h"
#include "app/shell/updater.h"
#include "app/shell/version.h"

namespace ms = tavro::shell::minisign;

namespace {

// First line of a secret file. keygen writes it ahead of the Base64 and sign requires it as an
// exact prefix, so changing the text makes existing secret files unusable.
constexpr std::string_view kSecretHead = "tavro release secret key\n";

// The result reflects whether the file opened. An empty file still gives true with an empty
// string, so callers check the content themselves.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// O_EXCL makes the open fail if the path already exists, even as a symlink. Passing the mode at
// creation means the secret never sits on disk with wider permissions first.
bool write_new(const std::string& path, const std::string& data, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    std::cerr << "tavro-sign: " << path << ": " << std::strerror(errno) << "\n";
    return false;
  }
  // A short write counts as failure.
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  // close comes first in the expression so that the descriptor is released even when the write
  // failed.
  ok = ::close(fd) == 0 && ok;
  return ok;
}

int usage() {
  std::cerr << "usage: tavro-sign keygen PUBLIC SECRET | sign SECRET FILE VERSION PLATFORM | pubkey PUBLIC\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string cmd = argv[1];
  if (cmd == "keygen" && argc == 4) {
    auto pair = ms::generate_key_pair();
    // Raw layout is key id (8 bytes), public key (32), then secret (64), 104 in total. The sign
    // command reads the same offsets, so both must change together.
    std::string secret(reinterpret_cast<const char*>(pair.public_key.key_id.data()), 8);
    secret.append(reinterpret_cast<const char*>(pair.public_key.key.data()), 32);
    secret.append(reinterpret_cast<const char*>(pair.secret.data()), 64);
    // The secret goes first: if its path is taken, no public file is left behind without a
    // matching secret.
    if (!write_new(argv[3], std::string(kSecretHead) + ms::base64_encode(secret) + "\n", 0600)) return 1;
    if (!write_new(argv[2], ms::public_key_file(pair.public_key), 0644)) return 1;
    return 0;
  }
  if (cmd == "pubkey" && argc == 3) {
    std::string text;
    if (!read_file(argv[2], text) || !ms::parse_public_key(text)) {
      std::cerr << "tavro-sign: " << argv[2] << " is not a public key file\n";
      return 1;
    }
    // Encodes the whole file text, not just the parsed key; parsing above serves only as a check.
    std::cout << ms::base64_encode(text) << "\n";
    return 0;
  }
  if (cmd == "sign" && argc == 6) {
    auto version = tavro::shell::parse_version(argv[4]);
    if (!version) {
      std::cerr << "tavro-sign: " << argv[4] << " is not a version (MAJOR.MINOR.PATCH)\n";
      return 1;
    }
    const std::string platform = argv[5];
    if (!tavro::shell::valid_release_platform(platform)) {
      std::cerr << "tavro-sign: " << platform << " is not a platform (a release key such as linux-x86_64)\n";
      return 1;
    }
    std::string secret_text, data;
    if (!read_file(argv[2], secret_text) || !secret_text.starts_with(kSecretHead)) {
      std::cerr << "tavro-sign: " << argv[2] << " is not a tavro secret key\n";
      return 1;
    }
    auto raw = ms::base64_decode(secret_text.substr(kSecretHead.size()));
    // The exact size keeps the copies below in bounds: the last starts at 40 and takes 64, ending
    // at 104.
    if (!raw || raw->size() != 104) {
      std::cerr << "tavro-sign: " << argv[2] << " is damaged\n";
      return 1;
    }
    ms::KeyPair pair;
    std::memcpy(pair.public_key.key_id.data(), raw->data(), 8);
    std::memcpy(pair.public_key.key.data(), raw->data() + 8, 32);
    std::memcpy(pair.secret.data(), raw->data() + 40, 64);
    if (!read_file(argv[3], data)) {
      std::cerr << "tavro-sign: cannot read " << argv[3] << "\n";
      return 1;
    }
    // Only the last path component is signed, so dist/app.tar.gz is named as app.tar.gz.
    std::string comment = tavro::shell::release_trusted_comment(std::filesystem::path(argv[3]).filename().string(),
                                                                version->text, platform);
    // Unlike the key files, an existing signature is replaced.
    std::ofstream out(std::string(argv[3]) + ".sig", std::ios::binary | std::ios::trunc);
    out << ms::sign(pair, data, comment, true);
    return out ? 0 : 1;
  }
  // Also reached by a known command with the wrong argument count; exits 2, where failed
  // operations exit 1.
  return usage();
}
