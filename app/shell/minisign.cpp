/*
 * Reads, writes, signs and verifies minisign key and signature text with libsodium's Ed25519
 * functions. Input goes through file_text, which takes the text itself or its Base64, then through
 * a strict line count, before fields are copied from fixed offsets in the decoded payload. verify
 * works on the structs the two parsers fill and checks the key id, the data's signature and the
 * trusted comment's signature, in that order. public_key_file and sign build text that the same
 * parsers read back.
 */
#include "app/shell/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace tavro::shell::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// Ends with a space, unlike the prefix above, so that cutting it off leaves exactly the comment
// text the global signature covers.
constexpr std::string_view kTrusted = "trusted comment: ";

// The static initializer runs sodium_init on the first call only, and concurrent first callers
// wait for it.
void init_sodium() {
  static const bool ok = sodium_init() >= 0;
  (void)ok;
}

// The views point into `text`, which must outlive them. Empty lines at the end are dropped but
// those in between are kept and counted: "a\r\n\nb\n\n" gives "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// A file's text as given, or decoded from Base64 when it does not start with
// the untrusted comment.
Result<std::string> file_text(std::string_view text, std::string_view what) {
  text = trim(text);
  // The prefix holds a space and a colon, neither of which is in the Base64 alphabet, so the two
  // forms cannot be confused.
  if (text.starts_with(kUntrusted)) return std::string(text);
  auto decoded = base64_decode(text);
  if (!decoded) return fail(std::string(what) + " is neither a minisign file nor Base64 of one");
  if (!trim(*decoded).starts_with(kUntrusted))
    return fail(std::string(what) + " does not start with an untrusted comment");
  return decoded;
}

// The file's lines, which must number `count`.
Result<std::vector<std::string>> file_lines(std::string_view input, std::string_view what, size_t count,
                                            const char* count_error) {
  auto text = file_text(input, what);
  if (!text) return fail(text.error());
  auto views = split_lines(*text);
  if (views.size() != count) return fail(std::string(count_error));
  // Copied into strings because the views point into `text`, which is destroyed on return.
  return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  init_sodium();
  // The encoded length includes a terminating NUL: 3 bytes need 4 characters, so 5 are reserved,
  // and the resize below cuts the string back to 4.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  init_sodium();
  // No characters to ignore are given to the decoder below, so a line break left at the end would
  // make the text invalid.
  text = trim(text);
  // Four characters carry three bytes, and the extra 3 covers an incomplete last group. A key line
  // of 56 characters gets 45 bytes of room for its 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can report success after stopping at a character it does not
  // know. Comparing `end` with the end of the text refuses input that was only partly decoded.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail(std::string("invalid Base64"));
  out.resize(len);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view input) {
  auto lines = file_lines(input, "public key", 2, "public key must have two lines");
  if (!lines) return fail(lines.error());
  auto raw = base64_decode((*lines)[1]);
  // 42 bytes are the 2 of the algorithm, 8 of key id and 32 of key. The exact size is what makes
  // the fixed offsets of the copies below valid.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
    return fail(std::string("public key line is not a minisign Ed25519 key"));
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<Signature> parse_signature(std::string_view input) {
  auto file = file_lines(input, "signature", 4, "signature file must have four lines");
  if (!file) return fail(file.error());
  const auto& lines = *file;
  auto raw = base64_decode(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 64 of signature.
  if (!raw || raw->size() != 74) return fail(std::string("signature line is malformed"));
  Signature sig;
  // The two algorithm marks differ only in the case of the second letter, so the comparison must
  // stay case-sensitive. "Ed" leaves `prehashed` false.
  if (raw->compare(0, 2, "ED") == 0) {
    sig.prehashed = true;
  } else if (raw->compare(0, 2, "Ed") != 0) {
    return fail(std::string("signature algorithm is not supported"));
  }
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  if (!lines[2].starts_with(kTrusted)) return fail(std::string("signature has no trusted comment"));
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return fail(std::string("signature's global signature is malformed"));
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

Status<> verify(const PublicKey& key, const Signature& sig, std::string_view data) {
  init_sodium();
  // Comparing ids first gives a wrong key its own message. A matching id proves nothing by itself;
  // the signature checks below decide.
  if (key.key_id != sig.key_id)
    return fail(std::string("signature was made with another key (key id mismatch)"));
  int rc;
  if (sig.prehashed) {
    // The digest length is part of what BLAKE2b hashes, so a shorter buffer would give a different
    // digest, not a prefix, and no prehashed signature would match. sign must use the same size.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig.signature.data(),
                                     reinterpret_cast<const unsigned char*>(data.data()),
                                     data.size(), key.key.data());
  }
  if (rc != 0) return fail(std::string("signature verification failed"));
  // The signed message is the 64 raw signature bytes followed directly by the comment, 65 bytes
  // for the comment "c". This ties the comment to this one signature, so it cannot be edited or
  // moved to another.
  std::string global(reinterpret_cast<const char*>(sig.signature.data()), 64);
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0)
    return fail(std::string("signature verification of the trusted comment failed"));
  return Ok{};
}

KeyPair generate_key_pair() {
  init_sodium();
  KeyPair pair;
  crypto_sign_keypair(pair.public_key.key.data(), pair.secret.data());
  // The id is random, not derived from the key. It only lets verify tell which key a signature
  // names.
  randombytes_buf(pair.public_key.key_id.data(), pair.public_key.key_id.size());
  return pair;
}

namespace {
std::string key_id_hex(const KeyId& id) {
  // minisign shows the id as a little-endian 64-bit number.
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The most significant byte is stored last, so the bytes 01 02 03 04 05 06 07 08 print as
  // 0807060504030201.
  for (int i = 7; i >= 0; --i) {
    out += digits[id[i] >> 4];
    out += digits[id[i] & 15];
  }
  return out;
}
}  // namespace

std::string public_key_file(const PublicKey& key) {
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(key.key_id.data()), 8);
  raw.append(reinterpret_cast<const char*>(key.key.data()), 32);
  return "untrusted comment: minisign public key " + key_id_hex(key.key_id) + "\n" +
         base64_encode(raw) + "\n";
}

// Makes the data signature first, since the global one covers it. `trusted_comment` must not
// contain a line break: the extra line would make parse_signature refuse the result.
std::string sign(const KeyPair& pair, std::string_view data, std::string_view trusted_comment,
                 bool prehashed) {
  init_sodium();
  std::array<std::uint8_t, 64> sig{};
  if (prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    crypto_sign_detached(sig.data(), nullptr, hash, sizeof hash, pair.secret.data());
  } else {
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), pair.secret.data());
  }
  // The mark must agree with the branch taken above, because verify chooses between digest and
  // plain data by it alone.
  std::string raw = prehashed ? "ED" : "Ed";
  raw.append(reinterpret_cast<const char*>(pair.public_key.key_id.data()), 8);
  raw.append(reinterpret_cast<const char*>(sig.data()), 64);
  std::string global(reinterpret_cast<const char*>(sig.data()), 64);
  global += trusted_comment;
  std::array<std::uint8_t, 64> gsig{};
  crypto_sign_detached(gsig.data(), nullptr, reinterpret_cast<const unsigned char*>(global.data()),
                       global.size(), pair.secret.data());
  return "untrusted comment: signature from tavro secret key\n" + base64_encode(raw) + "\n" +
         std::string(kTrusted) + std::string(trusted_comment) + "\n" +
         base64_encode(std::string_view(reinterpret_cast<const char*>(gsig.data()), 64)) + "\n";
}

}  // namespace tavro::shell::minisign
