/*
 * Runs a real FeedbackTask against a client whose subscriptions fail and counts the retries in the
 * log. The logger writes to a temporary file, and the task lives in an inner block, so its thread
 * is joined before the file and the peer's records are read.
 */
#include "mcp/feedback.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "mcp/log.h"
#include "mcp/server.h"

namespace tavro::mcp {
namespace {

class RecordingPeer : public Peer {
 public:
  Status<> notify(std::string_view method, const nlohmann::ordered_json&) override {
    // Written on the task's thread and read after the join, so it needs no lock.
    sent.emplace_back(method);
    return Ok{};
  }
  std::vector<std::string> sent;
};

TEST(FeedbackTask, RetriesTheSubscriptionAtItsCadence) {
  char path[] = "/tmp/tavro-feedback-XXXXXX";
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  // The filter must admit debug lines, because the retry message counted below is logged at that
  // level.
  ASSERT_TRUE(log::install(std::make_unique<log::Logger>(fd, true, false, log::Filter::parse("tavro_mcp=debug"))));

  RecordingPeer peer;
  auto client = std::make_shared<const AppClient>("/tmp/none.sock");
  auto started = std::chrono::steady_clock::now();
  {
    FeedbackTask task(peer, client, "session", std::nullopt, std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
  }
  // Stopping does not wait out the pause.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));

  std::ifstream in(path);
  std::string line;
  int retries = 0;
  while (std::getline(in, line)) {
    EXPECT_NE(line.find(" DEBUG tavro_mcp: not subscribed (the Tavro app bridge is not available on this platform "
                        "yet); retrying"),
              std::string::npos)
        << line;
    ++retries;
  }
  EXPECT_GE(retries, 3);  // at 0, 100, 200, 300 and 400 ms
  EXPECT_LE(retries, 6);
  EXPECT_TRUE(peer.sent.empty());
  ::unlink(path);
}

}  // namespace
}  // namespace tavro::mcp
