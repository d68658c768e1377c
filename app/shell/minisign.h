#pragma once
// Minisign key and signature files (the format the updater trusts), verified
// with libsodium. Files are read by lines: real key files end with or without
// a final line break.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/result.h"

namespace tavro::shell::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 of the data
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// The text of a public-key file, or that text Base64-encoded (as build
// settings and release records carry it).
Result<PublicKey> parse_public_key(std::string_view text);
// The text of a signature file, or that text Base64-encoded.
Result<Signature> parse_signature(std::string_view text);

// Checks the key id, the signature of `data` and the trusted comment's
// global signature. Every error text names the signature.
Status<> verify(const PublicKey& key, const Signature& sig, std::string_view data);

// Signing side, for the release tool and tests.
struct KeyPair {
  PublicKey public_key;
  std::array<std::uint8_t, 64> secret{};  // libsodium's Ed25519 secret key
};
KeyPair generate_key_pair();
std::string public_key_file(const PublicKey& key);
std::string sign(const KeyPair& pair, std::string_view data, std::string_view trusted_comment,
                 bool prehashed = true);

std::string base64_encode(std::string_view bytes);
Result<std::string> base64_decode(std::string_view text);

}  // namespace tavro::shell::minisign
