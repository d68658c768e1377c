/*
 * Checks the filter rules, the exact line format, the locking and the opening of the log file. The
 * filter and file tests run from tables, one row per situation with its expected outcome; the
 * format tests use fixed times, so whole lines can be compared. The concurrency and file tests
 * work on real files under temporary paths and read the outcome back from disk. The file test runs
 * each open on a second thread, so that a blocked open shows as a failure and not as a hang.
 */
#include "mcp/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "core/testing/git_fixture.h"

namespace tavro::mcp::log {
namespace {
using namespace std::chrono;

TEST(LogFilter, Directives) {
  struct Case {
    std::optional<std::string> value;
    std::string target;
    Level level;
    bool enabled;
  };
  const Case cases[] = {
      {std::nullopt, "tavro_mcp", Level::Info, true},
      {std::nullopt, "tavro_mcp", Level::Debug, false},
      {"", "tavro_mcp", Level::Error, false},  // no directives: nothing recorded
      {"debug", "tavro_mcp", Level::Debug, true},
      {"debug", "tavro_mcp", Level::Trace, false},
      {"DEBUG", "tavro_mcp", Level::Debug, true},
      {"off", "tavro_mcp", Level::Error, false},
      {"warn", "tavro_mcp", Level::Info, false},
      {"warn", "tavro_mcp", Level::Error, true},
      {"verbose", "tavro_mcp", Level::Info, true},  // does not parse: info
      {"verbose", "tavro_mcp", Level::Debug, false},
      {"debug,nonsense", "tavro_mcp", Level::Debug, false},
      {"=debug", "tavro_mcp", Level::Info, true},
      {"tavro_mcp=debug", "tavro_mcp", Level::Debug, true},
      {"tavro_mcp=debug", "tavro_mcp::server", Level::Debug, true},
      {"tavro_mcp=debug", "other", Level::Error, false},
      {"tavro_mcp::server=trace", "tavro_mcp", Level::Info, false},
      // The most specific target decides, whatever the order.
      {"tavro_mcp::server=off,tavro_mcp=debug", "tavro_mcp::server", Level::Error, false},
      {"tavro_mcp=debug,tavro_mcp::server=off", "tavro_mcp", Level::Debug, true},
      {"error,tavro_mcp=info", "tavro_mcp", Level::Info, true},
      {"error,tavro_mcp=info", "other", Level::Warn, false},
      {" info , tavro_mcp = debug ", "tavro_mcp", Level::Debug, true},
      {std::string("info\xff", 5), "tavro_mcp", Level::Info, true},
      {std::string("off\xff", 4), "tavro_mcp", Level::Info, true},  // not UTF-8: info
  };
  for (const auto& c : cases) {
    // Unset and empty must stay apart: nullopt gives info, while an empty string records nothing.
    auto f = Filter::parse(c.value ? std::optional<std::string_view>(*c.value) : std::nullopt);
    EXPECT_EQ(f.enabled(c.target, c.level), c.enabled) << (c.value ? *c.value : "<unset>") << " " << c.target;
  }
}

TEST(LogLine, Format) {
  // Only 78 microseconds, to show that the fraction is padded to six digits: .000078.
  auto when = sys_days{year{2026} / 3 / 7} + hours{4} + minutes{5} + seconds{6} + microseconds{78};
  EXPECT_EQ(format_line(when, Level::Info, "tavro_mcp", "tavro-mcp starting (socket: /s)", {}, false),
            "2026-03-07T04:05:06.000078Z  INFO tavro_mcp: tavro-mcp starting (socket: /s)\n");
  // The stamp takes 27 characters and a space follows, so the level starts at index 28.
  EXPECT_EQ(format_line(when, Level::Error, "tavro_mcp", "x", {}, false).substr(28),
            "ERROR tavro_mcp: x\n");
  // From index 27 the seven characters are the separating space, the level padded to five and the
  // space after it.
  EXPECT_EQ(format_line(when, Level::Warn, "t", "x", {}, false).substr(27, 7), "  WARN ");
  EXPECT_EQ(format_line(when, Level::Debug, "t", "x", {}, false).substr(27, 7), " DEBUG ");
  EXPECT_EQ(format_line(when, Level::Info, "tavro_mcp::server", "tavro_reply",
                        {{"status", "working"}, {"message_id", "(none)"}}, false),
            "2026-03-07T04:05:06.000078Z  INFO tavro_mcp::server: tavro_reply status=working message_id=(none)\n");
}

TEST(LogLine, EscapesControlCharactersSoAnEventIsOneLine) {
  auto when = sys_days{year{2026} / 1 / 1};
  // Mixes the escapes: line feed and CR by letter, 1B and 7F by number, and U+0085, which arrives
  // as the two bytes C2 85.
  std::string line = format_line(when, Level::Info, "t", "a\nb\r\x1b[31m", {{"k", "v\n2\x7f\xc2\x85"}}, false);
  EXPECT_EQ(line, "2026-01-01T00:00:00.000000Z  INFO t: a\\nb\\r\\u{1b}[31m k=v\\n2\\u{7f}\\u{85}\n");
  // The message begins at 37: 27 for the stamp, a space, five for the level, a space, then three
  // for the target, colon and space.
  EXPECT_EQ(format_line(when, Level::Info, "t", "bad \xff", {}, false).substr(37), "bad \xef\xbf\xbd\n");
}

TEST(LogLine, ColoursOnlyWhenAsked) {
  auto when = sys_days{year{2026} / 1 / 1};
  EXPECT_EQ(format_line(when, Level::Info, "t", "m", {}, false).find('\x1b'), std::string::npos);
  std::string coloured = format_line(when, Level::Info, "t", "m", {}, true);
  EXPECT_NE(coloured.find("\x1b[32m INFO\x1b[0m"), std::string::npos);
  EXPECT_EQ(coloured.back(), '\n');
}

TEST(Logger, ConcurrentEventsNeverInterleave) {
  char path[] = "/tmp/tavro-log-XXXXXX";
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  {
    // The logger owns fd, so leaving this block closes the file before it is read back.
    Logger logger(fd, true, false, Filter::parse("info"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        // Each thread writes one letter of its own, so a line holding two letters would show two
        // events mixed.
        std::string m(2000, static_cast<char>('a' + t));
        for (int i = 0; i < 200; ++i) logger.write(Level::Info, "tavro_mcp", m, {});
      });
    for (auto& th : threads) th.join();
    logger.write(Level::Debug, "tavro_mcp", "filtered", {});
  }
  std::ifstream in(path);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    // The first colon followed by a space ends the target; the colons in the time stamp have no
    // space after them.
    std::string body = line.substr(line.find(": ") + 2);
    EXPECT_EQ(body, std::string(2000, body[0]));
  }
  // Four threads with 200 events each; the filtered debug event must not add a line.
  EXPECT_EQ(lines, 800);
  ::unlink(path);
}

namespace fs = std::filesystem;

void make_dir(const fs::path& p, mode_t mode) {
  fs::create_directories(p);
  // chmod sets the exact mode, which the process umask could otherwise narrow at creation. Parents
  // made on the way keep their default mode.
  ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

TEST(LogFile, OpensOnlyARegularFileThroughSafeFolders) {
  struct Case {
    const char* what;
    bool temp_fallback;
    std::function<void(const fs::path& home, const fs::path& elsewhere)> setup;
    bool opens;
  };
  const Case cases[] = {
      {"fresh temporary folder", true, [](auto&, auto&) {}, true},
      {"fresh home", false, [](auto&, auto&) {}, true},
      {"readable by others", true, [](auto& h, auto&) { make_dir(h / ".tavro" / "logs", 0755); }, true},
      {"world-writable .tavro", true, [](auto& h, auto&) { make_dir(h / ".tavro", 0777); }, false},
      {"group-writable logs", true, [](auto& h, auto&) {
         // The parent is made private first, so only the mode of logs can cause the refusal.
         make_dir(h / ".tavro", 0700);
         make_dir(h / ".tavro" / "logs", 0770);
       }, false},
      {"world-writable .tavro under HOME is the user's own affair", false,
       [](auto& h, auto&) { make_dir(h / ".tavro", 0777); }, true},
      {".tavro a link", true, [](auto& h, auto& e) { fs::create_directory_symlink(e, h / ".tavro"); }, false},
      {"logs a link", true, [](auto& h, auto& e) {
         make_dir(h / ".tavro", 0700);
         fs::create_directory_symlink(e, h / ".tavro" / "logs");
       }, false},
      {"the file a link", false, [](auto& h, auto& e) {
         // The link's target does not exist, so an open that followed it would create target.log
         // and fail the emptiness check below.
         make_dir(h / ".tavro" / "logs", 0700);
         fs::create_symlink(e / "target.log", h / ".tavro" / "logs" / "tavro-mcp.log");
       }, false},
      {"a FIFO at the file, temporary folder", true, [](auto& h, auto&) {
         // Nobody reads this FIFO, so a plain write-only open would wait for a reader.
         make_dir(h / ".tavro" / "logs", 0700);
         ASSERT_EQ(::mkfifo((h / ".tavro" / "logs" / "tavro-mcp.log").c_str(), 0600), 0);
       }, false},
      {"a FIFO at the file, home", false, [](auto& h, auto&) {
         make_dir(h / ".tavro" / "logs", 0700);
         ASSERT_EQ(::mkfifo((h / ".tavro" / "logs" / "tavro-mcp.log").c_str(), 0600), 0);
       }, false},
      {"a folder at the file", false, [](auto& h, auto&) { make_dir(h / ".tavro" / "logs" / "tavro-mcp.log", 0700); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh folders for each row; elsewhere is the target of the links and must stay empty.
    testing::TempDir home, elsewhere;
    c.setup(home.path(), elsewhere.path());
    fs::path file = home.path() / ".tavro" / "logs" / "tavro-mcp.log";

    // On its own thread, because a blocking open could not be timed out from the same one.
    auto opened = std::async(std::launch::async, [&] { return open_log_file({home.path(), c.temp_fallback}); });
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // A writer blocked on a FIFO: a reader lets it go.
      int reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
      // The reader above lets the open finish. Without it get would keep waiting, as would the
      // destructor of a future from std::async.
      int fd = opened.get();
      if (fd >= 0) ::close(fd);
      if (reader >= 0) ::close(reader);
      ADD_FAILURE() << "opening the log blocked";
      continue;
    }
    int fd = opened.get();
    EXPECT_EQ(fd >= 0, c.opens);
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "nothing made through a link";
    if (fd < 0) continue;
    EXPECT_EQ(::write(fd, "x\n", 2), 2);
    ::close(fd);
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Exactly the two bytes written above, so the descriptor led to this path and not to another
    // file.
    EXPECT_EQ(fs::file_size(file), 2u);
  }
}

}  // namespace
}  // namespace tavro::mcp::log
