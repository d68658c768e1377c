/*
 * Looks up a newer release, downloads its archive into memory, and hands it to the installer once
 * its signature and signed details match. check() fetches the release record and parses it into a
 * Release; download_and_install() takes that Release through key, signature, lock, download,
 * verification and install, in that order. Both go through fetch(), which limits the address and
 * size and gives up when the stop flag is set. The record itself is not signed, so its version is
 * compared with the one named in the verified trusted comment.
 */
#include "app/shell/updater.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/shell/install.h"
#include "app/shell/minisign.h"
#include "app/shell/version.h"

namespace tavro::shell {
namespace {

using Json = nlohmann::json;

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A missing field and one of another type both come back empty, so callers test for empty alone.
std::string string_field(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void init_curl() {
  // A function-local static is initialised once even when several threads arrive together, so
  // libcurl's global set-up runs a single time.
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)ok;
}

// What fetch() shares with the libcurl callbacks. It lives on fetch()'s stack, which works because
// curl_easy_perform returns after the transfer has ended.
struct Transfer {
  std::string body;
  std::uint64_t cap = 0;
  bool too_large = false;
  bool started = false;
  CURL* curl = nullptr;
  const DownloadProgress* progress = nullptr;
  const StopFlag* stop = nullptr;
  bool stopped() const { return stop && stop->load(); }
};

// Fires at most once per transfer: on the first accepted data, or from fetch() when a successful
// body was empty. libcurl gives -1 for an unknown length, which is passed on as nullopt.
void report_started(Transfer& t) {
  if (t.started) return;
  t.started = true;
  if (t.progress && t.progress->started) {
    curl_off_t len = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    t.progress->started(len >= 0 ? std::optional<std::uint64_t>(len) : std::nullopt);
  }
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t.stopped()) return 0;  // aborts the transfer
  // Catches answers that announce no length or a wrong one. With a cap of 10 and 8 bytes held, 2
  // more are accepted and 3 are refused before being stored.
  if (t.body.size() + n > t.cap) {
    t.too_large = true;
    return 0;  // aborts the transfer
  }
  report_started(t);
  t.body.append(data, n);
  if (t.progress && t.progress->chunk) t.progress->chunk(n);
  return n;
}

// Called by libcurl at least once a second, also while nothing arrives.
int on_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stopped() ? 1 : 0;
}

// GET `url` into memory, at most `cap` bytes. Error texts say "request" so
// the page can tell network failures apart.
Result<std::string> fetch(const UpdaterConfig& config, const std::string& url, std::uint64_t cap,
                          const DownloadProgress* progress, const StopFlag* stop) {
  // Covers the configured endpoint as well as the download url, which comes from the record.
  if (auto ok = check_update_url(url, config.allow_loopback_http); !ok) return fail(ok.error());
  init_curl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("error sending request for url (" + url + "): cannot start a transfer");
  Transfer t;
  t.cap = cap;
  t.curl = curl.get();
  t.progress = progress;
  t.stop = stop;
  const char* protocols = config.allow_loopback_http ? "http,https" : "https";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects must lead to https even when loopback http is allowed for the first address.
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, config.connect_timeout_seconds);
  // Gives up after 60 seconds below 1 byte per second. There is no limit on total time, so a slow
  // but moving download can finish.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  // Refuses early when the server announces too large a length; on_data enforces the cap
  // otherwise.
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
  // Keeps libcurl from using signals for its timeouts, which would not suit a program with several
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "tavro-updater");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_tick);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &t);
  // libcurl calls on_tick only with its progress meter switched on.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 0L);
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errbuf);
  CURLcode rc = curl_easy_perform(curl.get());
  // Asked before `rc`, because a stop or an exceeded cap makes a callback abort and would
  // otherwise read as a network error. A flag set just as the transfer completes also discards the
  // body.
  if (t.stopped()) return fail("update request for url (" + url + ") stopped: the program is closing");
  if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    return fail("update request for url (" + url + ") refused: the response is larger than " +
                std::to_string(cap) + " bytes");
  if (rc != CURLE_OK)
    return fail("error sending request for url (" + url + "): " +
                (errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc))));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299)
    return fail("update request for url (" + url + ") failed with status " + std::to_string(status));
  report_started(t);
  return std::move(t.body);
}

}  // namespace

Status<> check_update_url(std::string_view url, bool allow_loopback_http) {
  std::string l = lower(url);
  if (l.starts_with("https://") && l.size() > 8) return Ok{};
  if (allow_loopback_http && (l.starts_with("http://127.0.0.1:") || l.starts_with("http://127.0.0.1/")))
    return Ok{};
  return fail("update request refused: only https addresses are allowed (" + std::string(url) + ")");
}

std::string release_trusted_comment(std::string_view file_name, std::string_view version, std::string_view platform) {
  return "file:" + std::string(file_name) + "\tversion:" + std::string(version) + "\tplatform:" + std::string(platform);
}

bool valid_release_platform(std::string_view platform) {
  return !platform.empty() && std::all_of(platform.begin(), platform.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
  });
}

// Walks the tab-separated fields. In "file:a.tar.gz\tversion:1.2.0\tplatform:linux-x86_64" the
// first matches neither name and is skipped, the second fills `version`, and the third has no tab
// after it and ends the loop.
std::optional<SignedRelease> signed_release(std::string_view comment) {
  std::optional<std::string> version, platform;
  while (true) {
    auto tab = comment.find('\t');
    auto field = comment.substr(0, tab);
    for (auto [name, value] :
         {std::pair{std::string_view("version:"), &version}, std::pair{std::string_view("platform:"), &platform}}) {
      if (!field.starts_with(name)) continue;
      if (*value) return std::nullopt;  // named twice: which one was meant?
      *value = std::string(field.substr(name.size()));
    }
    if (tab == std::string_view::npos) break;
    comment.remove_prefix(tab + 1);
  }
  if (!version || !platform || !valid_release_platform(*platform)) return std::nullopt;
  auto parsed = parse_version(*version);
  if (!parsed) return std::nullopt;
  return SignedRelease{parsed->text, *platform};
}

Result<std::optional<Release>> parse_release_record(std::string_view text, std::string_view target,
                                                    std::string_view current) {
  // With `false` a syntax error yields a discarded value instead of an exception.
  Json record = Json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object())
    return fail(std::string("the update's release record is not a JSON object"));
  auto version = parse_version(string_field(record, "version"));
  if (!version) return fail(std::string("the update's release record has no valid version"));
  auto running = parse_version(current);
  if (!running) return fail("the running version " + std::string(current) + " is not valid");
  // Comes before the download fields are looked at, so a program that is up to date gets nullopt
  // even from a record without its platform. An equal version counts as not newer.
  if (compare_versions(*version, *running) <= 0) return std::optional<Release>();

  Release release;
  release.version = version->text;
  release.notes = string_field(record, "notes");
  if (auto it = record.find("pub_date"); it != record.end() && it->is_string())
    release.date = it->get<std::string>();
  // The url and signature come from the top level, or from the target's entry if `platforms`
  // exists; then a missing entry is an error, with no falling back to the top level. Version,
  // notes and date are read from the top level in both cases.
  const Json* source = &record;
  if (auto it = record.find("platforms"); it != record.end()) {
    if (!it->is_object()) return fail(std::string("the update's `platforms` is not an object"));
    auto entry = it->find(std::string(target));
    if (entry == it->end() || !entry->is_object())
      return fail("the update has no download for platform " + std::string(target));
    source = &*entry;
  }
  release.url = string_field(*source, "url");
  release.signature = string_field(*source, "signature");
  if (release.url.empty()) return fail(std::string("the update's release record has no download url"));
  if (release.signature.empty()) return fail(std::string("the update's release record has no signature"));
  return std::optional<Release>(std::move(release));
}

Result<std::optional<Release>> Updater::check(const StopFlag* stop) const {
  auto body = fetch(config_, config_.endpoint, config_.max_record_bytes, nullptr, stop);
  if (!body) return fail(body.error());
  return parse_release_record(*body, config_.target, config_.current_version);
}

Status<> Updater::download_and_install(const Release& release, const DownloadProgress& progress,
                                       const StopFlag* stop) const {
  // Key and signature are parsed first, so a malformed one fails before the lock is taken or
  // anything is downloaded.
  auto key = minisign::parse_public_key(config_.public_key);
  if (!key) return fail("the updater's public key is invalid: " + key.error());
  auto sig = minisign::parse_signature(release.signature);
  if (!sig) return fail("the update's signature is invalid: " + sig.error());
  // Held from before the download, so that a second install is refused at once.
  auto lock = InstallLock::take(config_.install_dir);
  if (!lock) return fail(lock.error());
  auto body = fetch(config_, release.url, config_.max_download_bytes, &progress, stop);
  if (!body) return fail(body.error());
  // The last look at the stop flag; once past it, verification and install run to their end.
  if (stop && stop->load()) return fail(std::string("update stopped: the program is closing"));
  // Tells that the bytes have arrived, not that they were verified or installed.
  if (progress.finished) progress.finished();
  if (auto ok = minisign::verify(*key, *sig, *body); !ok)
    return fail("the update failed minisign verification: " + ok.error());
  // Only a verified trusted comment is trusted, so what it names is read now.
  auto made_for = signed_release(sig->trusted_comment);
  if (!made_for)
    return fail("the update's signature does not name one version and one platform, refused for " + release.version);
  // An older archive with its genuine signature passes verify(), so this comparison is what
  // refuses a 1.9.0 archive offered as 2.0.0. Both sides are parse_version's text when the Release
  // came from check(), so spelling differences do not count.
  if (made_for->version != release.version)
    return fail("the update's signature is for version " + made_for->version + ", not the offered " + release.version);
  if (made_for->platform != config_.target)
    return fail("the update's signature is for platform " + made_for->platform + ", not this program's " +
                config_.target);
  return install_release_archive(*lock, *body);
}

}  // namespace tavro::shell
