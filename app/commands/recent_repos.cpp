#include "app/commands/recent_repos.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "app/agents/files.h"
#include "core/platform/fd.h"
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
  auto written = posix::write_atomically(dir / kRecentReposFile, format_recent_repos(list),
                                         {.temp_name = ".recent-repos.json.XXXXXX", .mode = 0600});
  if (!written) return fail(written.error().cause.text());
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
