#include "app/commands/recent_repos.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/agents/files.h"
#include "core/platform/folders.h"

namespace tavro::commands {
namespace fs = std::filesystem;

Result<fs::path> recent_repos_dir() {
  auto dir = folders::app_data_folder();
  if (!dir) return fail(std::string("unknown path"));
  return *dir;
}

std::vector<std::string> load_recent_repos(const fs::path& dir) {
  // A FIFO, device or link in the file's place reads as no list, without
  // blocking.
  auto read = agents::files::read_regular(dir / kRecentReposFile);
  if (!read) return {};
  const std::string& text = read.value();
  // The JSON reader would skip a byte-order mark; the file format does not.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) return {};
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return {};
  std::vector<std::string> list;
  list.reserve(parsed.size());
  for (const auto& entry : parsed) {
    if (!entry.is_string()) return {};
    list.push_back(entry.get<std::string>());
  }
  return list;
}

std::vector<std::string> push_recent_repo(const std::vector<std::string>& list,
                                          const std::string& root) {
  std::vector<std::string> out{root};
  for (const auto& entry : list) {
    if (out.size() == kMaxRecentRepos) break;
    if (entry != root) out.push_back(entry);
  }
  return out;
}

std::string format_recent_repos(const std::vector<std::string>& list) {
  return nlohmann::json(list).dump(2, ' ', /*ensure_ascii=*/false,
                                   nlohmann::json::error_handler_t::replace);
}

Status<> save_recent_repos(const fs::path& dir, const std::vector<std::string>& list) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  const std::string text = format_recent_repos(list);
  std::string tmp = (dir / ".recent-repos.json.XXXXXX").string();
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return fail(std::string(std::strerror(errno)));
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail(std::string(std::strerror(err)));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  int err = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return fail(std::string(std::strerror(err)));
  }
  if (::rename(tmp.c_str(), (dir / kRecentReposFile).c_str()) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    return fail(std::string(std::strerror(err)));
  }
  return Ok{};
}

void remember_recent_repo(const std::string& root) {
  static std::mutex lock;
  auto dir = recent_repos_dir();
  if (!dir) return;
  std::lock_guard guard(lock);
  const std::vector<std::string> stored = load_recent_repos(*dir);
  const std::vector<std::string> pushed = push_recent_repo(stored, root);
  // The page opens its repository again at every change of the tree; a root
  // already first leaves the file alone.
  if (pushed != stored) (void)save_recent_repos(*dir, pushed);
}

}  // namespace tavro::commands
