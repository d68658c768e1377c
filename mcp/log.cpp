/*
 * Filters, formats and appends log events. event() reads the process-wide logger from an atomic
 * pointer and drops the event while none is installed; otherwise Logger::write asks the filter,
 * builds the whole line with format_line and writes it under a lock. At start, open_default parses
 * the filter, tries the log file and falls back to standard error, and install publishes the
 * result once. Opening the file is stricter when the home is the shared temporary folder: each
 * folder below it is then opened and checked through its parent's descriptor.
 */
#include "mcp/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "core/platform/fd.h"
#include "core/platform/utf8.h"

namespace tavro::mcp::log {
namespace {

// The numbers match the values of Level, with 0 below Error, so a maximum of 0 lets nothing
// through. Only A to Z are folded to lower case.
std::optional<int> parse_level(std::string_view name) {
  std::string lower;
  for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "off") return 0;
  if (lower == "error") return 1;
  if (lower == "warn") return 2;
  if (lower == "info") return 3;
  if (lower == "debug") return 4;
  if (lower == "trace") return 5;
  return std::nullopt;
}

std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Appends `text` as valid UTF-8 with control characters escaped.
void append_escaped(std::string& out, std::string_view raw) {
  // Repaired first, so the byte tests below can rely on well-formed sequences.
  std::string text = utf8::lossy(raw);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') { out += "\\n"; continue; }
    if (c == '\r') { out += "\\r"; continue; }
    if (c == '\t') { out += "\\t"; continue; }
    if (c < 0x20 || c == 0x7F) {
      char buf[12];
      std::snprintf(buf, sizeof buf, "\\u{%x}", c);
      out += buf;
      continue;
    }
    // C1 controls are U+0080..U+009F, encoded C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      unsigned char d = static_cast<unsigned char>(text[i + 1]);
      if (d >= 0x80 && d <= 0x9F) {
        char buf[12];
        std::snprintf(buf, sizeof buf, "\\u{%x}", d);
        out += buf;
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
}

const char* level_text(Level l) {
  switch (l) {
    case Level::Error: return "ERROR";
    case Level::Warn: return " WARN";
    case Level::Info: return " INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return " INFO";
}

const char* level_colour(Level l) {
  switch (l) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[35m";
  }
  return "";
}

// Set at most once, by install, and never cleared, so event may use the pointer without a lock.
std::atomic<Logger*> g_logger{nullptr};

using posix::Fd;

constexpr const char* kLogName = "tavro-mcp.log";

// The folder `name` in `parent` as one of our own, made 0700 when missing.
// A link, another user's folder or one that others may write to is refused
// (-1): in a shared folder any of those could redirect our log.
int open_private_dir(int parent, const char* name) {
  ::mkdirat(parent, name, 0700);  // an existing entry is checked below
  // Opened before it is checked: fstat then describes this very folder, and later steps go through
  // the descriptor, so a rename in between changes nothing.
  Fd dir(::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0) return -1;
  if (!folders::check_private(name, st)) return -1;
  return dir.release();
}

// The log file `name` in `dir`, opened for appending and created 0600 when
// missing; -1 for a link or anything but a regular file. The open never
// waits: a FIFO there must not hold up start-up.
int open_log_at(int dir, const char* name) {
  // With O_NONBLOCK a write-only open of a FIFO without a reader fails at once instead of waiting;
  // one that has a reader opens and is refused by the S_ISREG test.
  Fd fd(::openat(dir, name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // Only the open had to be non-blocking; later writes use the normal blocking mode.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd.release();
}

}  // namespace

Filter Filter::parse(std::optional<std::string_view> value) {
  // The fallback: level 3, info, for every target. One bad piece returns this and discards the
  // directives gathered so far, so "debug,nonsense" records info but not debug.
  Filter info;
  info.directives_.push_back({"", 3});
  if (!value || !utf8::valid(*value)) return info;
  Filter f;
  std::string_view rest = *value;
  while (true) {
    size_t comma = rest.find(',');
    std::string_view piece = strip(rest.substr(0, comma));
    // Empty pieces are skipped, so a stray comma changes nothing, and an empty value ends with no
    // directives at all.
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        auto level = parse_level(piece);
        if (!level) return info;
        f.directives_.push_back({"", *level});
      } else {
        std::string_view target = strip(piece.substr(0, eq));
        auto level = parse_level(strip(piece.substr(eq + 1)));
        if (target.empty() || !level) return info;
        f.directives_.push_back({std::string(target), *level});
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return f;
}

bool Filter::enabled(std::string_view target, Level level) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    // A plain prefix test that ignores "::" boundaries: tavro_mcp also covers tavro_mcp2. An empty
    // target matches everything.
    if (target.substr(0, d.target.size()) != d.target) continue;
    // With >= the later of two equally long targets wins: "debug,error" ends at error.
    if (!best || d.target.size() >= best->target.size()) best = &d;
  }
  return best && static_cast<int>(level) <= best->max_level;
}

std::string format_line(std::chrono::system_clock::time_point when, Level level, std::string_view target,
                        std::string_view message, std::initializer_list<Field> fields, bool color) {
  using namespace std::chrono;
  auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(micros / 1000000);
  long frac = static_cast<long>(micros % 1000000);
  // Division rounds toward zero, so times before 1970 need a borrow: -1 microsecond gives second 0
  // and fraction -1, which becomes second -1 and fraction 999999.
  if (frac < 0) { frac += 1000000; --secs; }
  std::tm tm{};
  ::gmtime_r(&secs, &tm);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);

  std::string line;
  line.reserve(64 + message.size());
  if (color) line += "\x1b[2m";
  line += stamp;
  if (color) line += "\x1b[0m";
  line += ' ';
  if (color) line += level_colour(level);
  line += level_text(level);
  if (color) line += "\x1b[0m";
  line += ' ';
  if (color) line += "\x1b[2m";
  // Target and keys go in unescaped, unlike the message and values, so callers must pass them
  // without control characters.
  line += target;
  line += ':';
  if (color) line += "\x1b[0m";
  line += ' ';
  append_escaped(line, message);
  for (const auto& [key, value] : fields) {
    line += ' ';
    if (color) line += "\x1b[3m";
    line += key;
    if (color) line += "\x1b[0m";
    line += '=';
    append_escaped(line, value);
  }
  line += '\n';
  return line;
}

Logger::Logger(int fd, bool owns_fd, bool color, Filter filter)
    : fd_(fd), owns_fd_(owns_fd), color_(color), filter_(std::move(filter)) {}

Logger::~Logger() {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
}

void Logger::write(Level level, std::string_view target, std::string_view message,
                   std::initializer_list<Field> fields) {
  // Filtered events cost no formatting, and the line is built before the lock is taken, so threads
  // wait only for each other's writes.
  if (!filter_.enabled(target, level)) return;
  std::string line = format_line(std::chrono::system_clock::now(), level, target, message, fields, color_);
  std::lock_guard guard(lock_);
  (void)posix::write_all(fd_, line);  // a log that cannot be written is not worth stopping for
}

int open_log_file(const folders::Home& home) {
  if (!home.is_temp_fallback) {
    auto logs = home.path / ".tavro" / "logs";
    (void)folders::ensure_private_dir(logs, false);  // a failure shows when the file does not open
    return open_log_at(AT_FDCWD, (logs / kLogName).c_str());
  }
  // The temporary folder is shared: walk down from it one folder at a time,
  // never through a link, so nothing can be swapped in between the checks.
  Fd base(::open(home.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (base.get() < 0) return -1;
  Fd data(open_private_dir(base.get(), ".tavro"));
  if (data.get() < 0) return -1;
  Fd logs(open_private_dir(data.get(), "logs"));
  if (logs.get() < 0) return -1;
  return open_log_at(logs.get(), kLogName);
}

std::unique_ptr<Logger> open_default() {
  const char* env = std::getenv("TAVRO_MCP_LOG");
  Filter filter = Filter::parse(env ? std::optional<std::string_view>(env) : std::nullopt);
  int fd = open_log_file(folders::home());
  if (fd >= 0) return std::make_unique<Logger>(fd, true, false, std::move(filter));
  const char* no_color = std::getenv("NO_COLOR");
  bool color = !(no_color && no_color[0] != '\0');
  // Descriptor 2 is not owned, so destroying this logger leaves standard error open.
  return std::make_unique<Logger>(2, false, color, std::move(filter));
}

bool install(std::unique_ptr<Logger> logger) {
  Logger* expected = nullptr;
  // Only the first caller swaps null for its logger. On failure the unique_ptr still owns the new
  // one and deletes it, so release must come after the swap.
  if (!g_logger.compare_exchange_strong(expected, logger.get())) return false;
  logger.release();  // lives until the process ends
  return true;
}

// The result is ignored: a second call leaves the first logger in place.
void init_logging() { install(open_default()); }

void event(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  if (Logger* l = g_logger.load()) l->write(level, target, message, fields);
}

}  // namespace tavro::mcp::log
