#pragma once
// Self-update: reads the release record at the configured endpoint, and
// downloads, verifies and installs a newer release. Only https endpoints are
// used (tests may allow plain http on 127.0.0.1), only a newer version counts,
// downloads are size-capped, the signature (which names the version) is
// checked before anything is unpacked, and the two programs are replaced as
// install.h describes. The signature names the version and the platform.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/result.h"

namespace tavro::shell {

// The release record's key for this build's platform.
#if defined(__aarch64__)
inline constexpr const char* kReleaseTarget = "linux-aarch64";
#else
inline constexpr const char* kReleaseTarget = "linux-x86_64";
#endif

struct UpdaterConfig {
  std::string endpoint;          // the release record, `latest.json`
  std::string public_key;        // minisign public key file, Base64 or as text
  std::string current_version;   // the running program's version
  std::string target = kReleaseTarget;  // key under `platforms`
  std::filesystem::path install_dir;    // where tavro_app and tavro-mcp live
  bool allow_loopback_http = false;     // test builds only
  std::uint64_t max_record_bytes = 1 << 20;
  std::uint64_t max_download_bytes = 512ull << 20;
  long connect_timeout_seconds = 30;
};

struct Release {
  std::string version;
  std::string notes;
  std::optional<std::string> date;
  std::string url;
  std::string signature;  // minisign signature file, usually Base64
};

// Reads a release record. Fails when it is malformed or names no download for
// `target`; answers nullopt when its version is not newer than `current`.
Result<std::optional<Release>> parse_release_record(std::string_view text, std::string_view target,
                                                    std::string_view current);

// Refuses every address but https (and http on 127.0.0.1 when allowed).
Status<> check_update_url(std::string_view url, bool allow_loopback_http);

struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> chunk;
  std::function<void()> finished;
};

// The trusted comment a release archive is signed with: its file name, its
// version and its platform (a release key such as kReleaseTarget), so that a
// signed older release cannot be offered as a newer one, nor one platform's
// archive as another's. Tab-separated `name:value` fields.
std::string release_trusted_comment(std::string_view file_name, std::string_view version, std::string_view platform);

struct SignedRelease {
  std::string version;  // normalised as release records' are
  std::string platform;
};
// What such a comment names; none unless it names exactly one valid version
// and one platform.
std::optional<SignedRelease> signed_release(std::string_view trusted_comment);
// Whether `platform` can be a release key: letters, digits, '-', '_' and '.'.
bool valid_release_platform(std::string_view platform);

// Set from another thread to abandon a transfer: the call fails soon after
// and nothing is installed.
using StopFlag = std::atomic<bool>;

class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

  Result<std::optional<Release>> check(const StopFlag* stop = nullptr) const;
  // Downloads the release, verifies its signature and that it was made for
  // the release's version and this build's platform, then installs it. One
  // install at a time.
  Status<> download_and_install(const Release& release, const DownloadProgress& progress,
                                const StopFlag* stop = nullptr) const;

  const UpdaterConfig& config() const { return config_; }

 private:
  UpdaterConfig config_;
};

}  // namespace tavro::shell
