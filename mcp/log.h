#pragma once
// The sidecar's leveled log: one line per event, to tavro-mcp.log in the data
// folder or, when that cannot be opened, to standard error. Never to standard
// output, which carries the protocol.
#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/folders.h"

namespace tavro::mcp::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

// Which events are recorded, from TAVRO_MCP_LOG: comma-separated directives,
// each a level name (trace, debug, info, warn, error, off) or target=level.
// The directive with the longest target that prefixes the event's target
// decides; one without a target applies to all.
class Filter {
 public:
  // Unset, invalid UTF-8 or any bad directive gives "info"; an empty value
  // gives no directives, so nothing is recorded.
  static Filter parse(std::optional<std::string_view> value);
  bool enabled(std::string_view target, Level level) const;

 private:
  struct Directive {
    std::string target;
    int max_level;  // 0 for off
  };
  std::vector<Directive> directives_;
};

using Field = std::pair<std::string_view, std::string_view>;

// One formatted line, ending in LF: time stamp, level in five columns,
// "target: ", the message and " key=value" per field. Control characters in
// the message and the values are escaped so one event is one line.
std::string format_line(std::chrono::system_clock::time_point when, Level level, std::string_view target,
                        std::string_view message, std::initializer_list<Field> fields, bool color);

class Logger {
 public:
  // Writes to `fd` (owned when `owns_fd`), one whole event per write.
  Logger(int fd, bool owns_fd, bool color, Filter filter);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  bool enabled(std::string_view target, Level level) const { return filter_.enabled(target, level); }
  void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields);

 private:
  int fd_;
  bool owns_fd_;
  bool color_;
  Filter filter_;
  std::mutex lock_;
};

// `tavro-mcp.log` in the data folder's `logs` under `home`, opened for
// appending (the folders made when missing), or -1 when it cannot be opened
// as a regular file; in the temporary-folder fallback also when `.tavro` or
// `logs` is a link, another user's or writable by others.
int open_log_file(const folders::Home& home);

// Opens the log as the sidecar does at start: the file under the data
// folder's `logs`, else standard error (coloured unless NO_COLOR is set).
std::unique_ptr<Logger> open_default();

// Installs the process-wide logger; false (and `logger` dropped) when one is
// installed already.
bool install(std::unique_ptr<Logger> logger);

// Opens the default log and installs it; never fails.
void init_logging();

// Records an event through the installed logger, if any.
void event(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});

inline constexpr std::string_view kTarget = "tavro_mcp";
inline constexpr std::string_view kServerTarget = "tavro_mcp::server";

inline void error(std::string_view m, std::initializer_list<Field> f = {}) { event(Level::Error, kTarget, m, f); }
inline void warn(std::string_view m, std::initializer_list<Field> f = {}) { event(Level::Warn, kTarget, m, f); }
inline void info(std::string_view m, std::initializer_list<Field> f = {}) { event(Level::Info, kTarget, m, f); }
inline void debug(std::string_view m, std::initializer_list<Field> f = {}) { event(Level::Debug, kTarget, m, f); }

}  // namespace tavro::mcp::log
