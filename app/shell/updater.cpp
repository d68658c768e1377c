#include "app/shell/updater.h"

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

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

std::string string_field(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void init_curl() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)ok;
}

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
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, config.connect_timeout_seconds);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "tavro-updater");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_tick);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 0L);
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errbuf);
  CURLcode rc = curl_easy_perform(curl.get());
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

// One extracted program waiting beside its target.
struct Staged {
  std::filesystem::path temp, target;
};

void remove_staged(const std::vector<Staged>& staged) {
  for (auto& s : staged) ::unlink(s.temp.c_str());
}

Status<> write_all(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string(std::strerror(errno)));
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return Ok{};
}

}  // namespace

Status<> check_update_url(std::string_view url, bool allow_loopback_http) {
  std::string l = lower(url);
  if (l.starts_with("https://") && l.size() > 8) return Ok{};
  if (allow_loopback_http && (l.starts_with("http://127.0.0.1:") || l.starts_with("http://127.0.0.1/")))
    return Ok{};
  return fail("update request refused: only https addresses are allowed (" + std::string(url) + ")");
}

Result<std::optional<Release>> parse_release_record(std::string_view text, std::string_view target,
                                                    std::string_view current) {
  Json record = Json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object())
    return fail(std::string("the update's release record is not a JSON object"));
  auto version = parse_version(string_field(record, "version"));
  if (!version) return fail(std::string("the update's release record has no valid version"));
  auto running = parse_version(current);
  if (!running) return fail("the running version " + std::string(current) + " is not valid");
  if (compare_versions(*version, *running) <= 0) return std::optional<Release>();

  Release release;
  release.version = version->text;
  release.notes = string_field(record, "notes");
  if (auto it = record.find("pub_date"); it != record.end() && it->is_string())
    release.date = it->get<std::string>();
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

Status<> install_release_archive(std::string_view bytes, const std::filesystem::path& dir) {
  static constexpr std::string_view kNames[] = {"tavro_app", "tavro-mcp"};
  static constexpr la_int64_t kMaxEntry = 1ll << 30;
  std::unique_ptr<archive, decltype(&archive_read_free)> ar(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(ar.get());
  archive_read_support_format_tar(ar.get());
  if (archive_read_open_memory(ar.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail("install update: " + std::string(archive_error_string(ar.get())));

  std::vector<Staged> staged;
  auto abort_with = [&](std::string why) -> Status<> {
    remove_staged(staged);
    return fail("install update: " + why);
  };
  archive_entry* entry = nullptr;
  while (true) {
    int rc = archive_read_next_header(ar.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return abort_with(archive_error_string(ar.get()));
    std::string_view name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    while (name.starts_with("./")) name.remove_prefix(2);
    bool wanted = false;
    for (auto n : kNames) wanted = wanted || name == n;
    if (!wanted) continue;  // only the two programs are ever written
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry))
      return abort_with(std::string(name) + " in the archive is not a regular file");
    for (auto& s : staged)
      if (s.target.filename() == name) return abort_with(std::string(name) + " appears twice in the archive");
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaxEntry)
      return abort_with(std::string(name) + " is too large");

    Staged s{dir / ("." + std::string(name) + ".update-XXXXXX"), dir / std::string(name)};
    std::string templ = s.temp.string();
    int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return abort_with("create " + templ + ": " + std::strerror(errno));
    s.temp = templ;
    staged.push_back(s);
    la_int64_t written = 0;
    Status<> status = Ok{};
    const void* block;
    size_t size;
    la_int64_t offset;
    while (status) {
      int r = archive_read_data_block(ar.get(), &block, &size, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
        status = fail(std::string(archive_error_string(ar.get())));
        break;
      }
      if (offset != written) {  // a sparse hole: fill it with zeros
        if (offset < written || offset > kMaxEntry) {
          status = fail(std::string("malformed file data"));
          break;
        }
        std::vector<char> zeros(static_cast<size_t>(offset - written));
        status = write_all(fd, zeros.data(), zeros.size());
        written = offset;
      }
      if (!status) break;
      written += static_cast<la_int64_t>(size);
      if (written > kMaxEntry) status = fail(std::string(name) + " is too large");
      else status = write_all(fd, block, size);
    }
    if (status && ::fchmod(fd, 0755) != 0) status = fail(std::string(std::strerror(errno)));
    if (status && ::fsync(fd) != 0) status = fail(std::string(std::strerror(errno)));
    ::close(fd);
    if (!status) return abort_with("write " + std::string(name) + ": " + status.error());
  }
  auto staged_as = [&](std::string_view n) -> const Staged* {
    for (auto& s : staged)
      if (s.target.filename() == n) return &s;
    return nullptr;
  };
  for (auto n : kNames)
    if (!staged_as(n)) return abort_with("the archive does not contain " + std::string(n));
  // The sidecar first, whatever the archive's order: a running app keeps
  // working with either sidecar. Should the app then fail to go in, the old
  // sidecar goes back, so the two programs always match.
  const Staged& sidecar = *staged_as("tavro-mcp");
  const Staged& app = *staged_as("tavro_app");
  const std::filesystem::path old_sidecar = sidecar.temp.string() + ".old";
  bool had_sidecar = ::link(sidecar.target.c_str(), old_sidecar.c_str()) == 0;
  if (!had_sidecar && errno != ENOENT)
    return abort_with("keep the old " + sidecar.target.string() + ": " + std::strerror(errno));
  auto drop_old_sidecar = [&] {
    if (had_sidecar) ::unlink(old_sidecar.c_str());
  };
  if (::rename(sidecar.temp.c_str(), sidecar.target.c_str()) != 0) {
    std::string why = "replace " + sidecar.target.string() + ": " + std::strerror(errno);
    drop_old_sidecar();
    return abort_with(why);
  }
  if (::rename(app.temp.c_str(), app.target.c_str()) != 0) {
    std::string why = "replace " + app.target.string() + ": " + std::strerror(errno);
    bool restored = had_sidecar ? ::rename(old_sidecar.c_str(), sidecar.target.c_str()) == 0
                                : ::unlink(sidecar.target.c_str()) == 0;
    if (!restored) why += "; the old " + sidecar.target.string() + " could not be put back: " + std::strerror(errno);
    return abort_with(why);
  }
  drop_old_sidecar();
  return Ok{};
}

Result<std::optional<Release>> Updater::check(const StopFlag* stop) const {
  auto body = fetch(config_, config_.endpoint, config_.max_record_bytes, nullptr, stop);
  if (!body) return fail(body.error());
  return parse_release_record(*body, config_.target, config_.current_version);
}

Status<> Updater::download_and_install(const Release& release, const DownloadProgress& progress,
                                       const StopFlag* stop) const {
  auto key = minisign::parse_public_key(config_.public_key);
  if (!key) return fail("the updater's public key is invalid: " + key.error());
  auto sig = minisign::parse_signature(release.signature);
  if (!sig) return fail("the update's signature is invalid: " + sig.error());
  auto body = fetch(config_, release.url, config_.max_download_bytes, &progress, stop);
  if (!body) return fail(body.error());
  if (stop && stop->load()) return fail(std::string("update stopped: the program is closing"));
  if (progress.finished) progress.finished();
  if (auto ok = minisign::verify(*key, *sig, *body); !ok)
    return fail("the update failed minisign verification: " + ok.error());
  return install_release_archive(*body, config_.install_dir);
}

}  // namespace tavro::shell
