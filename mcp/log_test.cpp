#include "mcp/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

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
    auto f = Filter::parse(c.value ? std::optional<std::string_view>(*c.value) : std::nullopt);
    EXPECT_EQ(f.enabled(c.target, c.level), c.enabled) << (c.value ? *c.value : "<unset>") << " " << c.target;
  }
}

TEST(LogLine, Format) {
  auto when = sys_days{year{2026} / 3 / 7} + hours{4} + minutes{5} + seconds{6} + microseconds{78};
  EXPECT_EQ(format_line(when, Level::Info, "tavro_mcp", "tavro-mcp starting (socket: /s)", {}, false),
            "2026-03-07T04:05:06.000078Z  INFO tavro_mcp: tavro-mcp starting (socket: /s)\n");
  EXPECT_EQ(format_line(when, Level::Error, "tavro_mcp", "x", {}, false).substr(28),
            "ERROR tavro_mcp: x\n");
  EXPECT_EQ(format_line(when, Level::Warn, "t", "x", {}, false).substr(27, 7), "  WARN ");
  EXPECT_EQ(format_line(when, Level::Debug, "t", "x", {}, false).substr(27, 7), " DEBUG ");
  EXPECT_EQ(format_line(when, Level::Info, "tavro_mcp::server", "tavro_reply",
                        {{"status", "working"}, {"message_id", "(none)"}}, false),
            "2026-03-07T04:05:06.000078Z  INFO tavro_mcp::server: tavro_reply status=working message_id=(none)\n");
}

TEST(LogLine, EscapesControlCharactersSoAnEventIsOneLine) {
  auto when = sys_days{year{2026} / 1 / 1};
  std::string line = format_line(when, Level::Info, "t", "a\nb\r\x1b[31m", {{"k", "v\n2\x7f\xc2\x85"}}, false);
  EXPECT_EQ(line, "2026-01-01T00:00:00.000000Z  INFO t: a\\nb\\r\\u{1b}[31m k=v\\n2\\u{7f}\\u{85}\n");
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
    Logger logger(fd, true, false, Filter::parse("info"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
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
    std::string body = line.substr(line.find(": ") + 2);
    EXPECT_EQ(body, std::string(2000, body[0]));
  }
  EXPECT_EQ(lines, 800);
  ::unlink(path);
}

}  // namespace
}  // namespace tavro::mcp::log
