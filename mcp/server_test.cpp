/*
 * Runs McpService over real pipes: tests write JSON-RPC lines to one and check the lines that come
 * back on the other. The fixture serves on its own thread and finishes the handshake before a test
 * body starts. Its executor only queues the blocking jobs of BridgeServer, so a test decides when
 * such a call goes on by running the queue on its own thread. The handshake test needs no serving
 * thread: its cases must make serve return with a failure, so it calls serve directly.
 */
#include "mcp/server.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/platform/thread_pool.h"
#include "mcp/jsonrpc.h"

namespace tavro::mcp {
namespace {
using nlohmann::json;

// A service on pipes, with the Git preflight's executor in the test's hands:
// jobs wait until the test runs them, or the executor throws.
class Service : public ::testing::Test {
 protected:
  // Leaves the service past its handshake. The answer to id 0 is read here so that the first line
  // a test reads belongs to its own request; the initialized notification has no answer to wait
  // for.
  void SetUp() override {
    ASSERT_EQ(::pipe(in_), 0);
    ASSERT_EQ(::pipe(out_), 0);
    auto server = std::make_shared<const BridgeServer>(
        std::make_shared<const AppClient>("/tmp/none.sock"), "s", [this](std::function<void()> job) {
          // Throwing before the push means the job is lost: its completion callback never runs,
          // and the exception travels back through run_blocking to whoever called the tool.
          if (throw_) throw std::runtime_error("no blocking threads");
          std::lock_guard guard(lock_);
          jobs_.push_back(std::move(job));
        });
    service_ = std::make_shared<McpService>(server, in_[0], out_[1], pool_);
    serving_ = std::thread([this] { served_ = service_->serve().ok(); });
    send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"clientInfo":{"name":"t"}}})");
    ASSERT_EQ(read_line()["id"], 0);
    send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }

  // The order matters: closing the write end is what gives serve its end of input, and the join
  // must come before the remaining descriptors are closed under it. The join also makes the plain
  // bool served_ readable here.
  void TearDown() override {
    ::close(in_[1]);
    serving_.join();
    EXPECT_TRUE(served_);
    ::close(in_[0]);
    ::close(out_[0]);
    ::close(out_[1]);
  }

  // Messages are framed by newlines, so one is added here. The lines are short enough for an empty
  // pipe to take in a single write, which the assertion checks.
  void send(const std::string& line) {
    std::string data = line + "\n";
    ASSERT_EQ(::write(in_[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  }

  // The next line the service wrote, or null after two seconds of silence.
  json read_line() {
    // Reads one byte at a time so that nothing after the newline is taken from the pipe; a
    // following answer stays there for the next call. A null return makes lookups such as ["id"]
    // yield null, so a silent service shows up as a failed comparison.
    std::string line;
    char c;
    while (true) {
      pollfd p{out_[0], POLLIN, 0};
      // The two seconds start anew for each byte. End of file makes read return 0 and gives null
      // as well.
      if (::poll(&p, 1, 2000) != 1 || ::read(out_[0], &c, 1) != 1) return nullptr;
      if (c == '\n') return json::parse(line);
      line += c;
    }
  }

  size_t pending_jobs() {
    std::lock_guard guard(lock_);
    return jobs_.size();
  }

  // Takes the queue out under the lock and runs it unlocked, in the order queued, so a job may
  // take its time without blocking a thread that wants to queue another.
  void run_jobs() {
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard guard(lock_);
      jobs.swap(jobs_);
    }
    for (auto& j : jobs) j();
  }

  // Calls reach the queue from other threads, so this polls for up to 200 times 10 ms. The final
  // check is for equality: a surplus job fails it too.
  void wait_for_jobs(size_t n) {
    for (int i = 0; i < 200 && pending_jobs() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(pending_jobs(), n);
  }

  int in_[2], out_[2];
  // Two workers, fewer than the three waits one test leaves pending. Declared before service_,
  // which refers to it, so the pool is destroyed after that pointer is released.
  ThreadPool pool_{2};
  std::mutex lock_;
  std::vector<std::function<void()>> jobs_;
  std::atomic<bool> throw_ = false;
  std::shared_ptr<McpService> service_;
  std::thread serving_;
  bool served_ = false;
};

// The pointer is into a static string and is good until the next call; send copies it into its own
// string at once.
const char* open_diff(int id) {
  static std::string line;
  line = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"open_diff","arguments":{"path":"/nonexistent"}}})";
  return line.c_str();
}

// The input is handled in order, so the answer to ping 7 shows that the cancellation before it has
// been seen. Job 5 still runs afterwards; what is checked is that its answer is dropped.
TEST_F(Service, CancelledCallAnswersNothingOthersGoOn) {
  send(open_diff(5));
  send(open_diff(6));
  wait_for_jobs(2);
  send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5,"reason":"x"}})");
  send(R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
  EXPECT_EQ(read_line()["id"], 7);  // answered while both calls wait
  run_jobs();
  json answer = read_line();
  EXPECT_EQ(answer["id"], 6);
  // A diff that cannot be opened is an ordinary result with text, not a JSON-RPC error.
  EXPECT_EQ(answer["result"]["content"][0]["text"],
            "Tavro couldn't open that diff: could not resolve path /nonexistent: No such file or directory");
  send(R"({"jsonrpc":"2.0","id":8,"method":"ping"})");
  EXPECT_EQ(read_line()["id"], 8);  // and nothing for 5 came before it
}

// The executor fails before any job exists, so the service itself has to answer for the exception.
// The second call shows that it keeps serving; check_inbox never uses the executor.
TEST_F(Service, AThrowingHandlerAnswersInternalError) {
  throw_ = true;
  send(open_diff(3));
  json answer = read_line();
  EXPECT_EQ(answer["id"], 3);
  EXPECT_EQ(answer["error"], json({{"code", -32603}, {"message", "Internal error"}}));
  throw_ = false;
  send(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"check_inbox"}})");
  EXPECT_EQ(read_line()["result"]["content"][0]["text"], "Open a diff with open_diff before checking the inbox.");
}

TEST_F(Service, TaskBasedCallsAndUnknownToolsAreRefused) {
  send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"check_inbox","task":{"ttl":1000}}})");
  EXPECT_EQ(read_line()["error"],
            json({{"code", -32602}, {"message", "Tool does not support task-based invocation"}}));
  send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"nope","arguments":{}}})");
  EXPECT_EQ(read_line()["error"], json({{"code", -32602}, {"message", "tool not found"}}));
  // The name is looked up before task support is asked about.
  send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"nope","task":{"ttl":1000}}})");
  EXPECT_EQ(read_line()["error"], json({{"code", -32602}, {"message", "tool not found"}}));
  EXPECT_EQ(pending_jobs(), 0u);
}

// The first call stays in flight because its job is queued but not run. Waiting for that job first
// makes sure the second request meets a taken id.
TEST_F(Service, ADuplicateIdInFlightIsRefusedAndTheFirstCallAnswersOnce) {
  send(open_diff(5));
  wait_for_jobs(1);
  send(open_diff(5));
  EXPECT_EQ(read_line(), json::parse(R"({"jsonrpc":"2.0","id":5,
                                         "error":{"code":-32600,"message":"Invalid Request: duplicate id"}})"));
  EXPECT_EQ(pending_jobs(), 1u);
  run_jobs();
  EXPECT_EQ(read_line()["result"]["content"][0]["text"],
            "Tavro couldn't open that diff: could not resolve path /nonexistent: No such file or directory");
  // Once answered, the id is free again.
  send(open_diff(5));
  wait_for_jobs(1);
  run_jobs();
  EXPECT_TRUE(read_line()["result"].is_object());
  // A ping marks the end: a surplus answer to 5 written earlier would be read here in its place.
  send(R"({"jsonrpc":"2.0","id":9,"method":"ping"})");
  EXPECT_EQ(read_line()["id"], 9);
}

TEST_F(Service, WaitsForCommentsHoldBlockingThreadsNotProtocolWorkers) {
  // More waits than protocol workers, and other calls still go through.
  for (int id = 1; id <= 3; ++id)
    send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"wait_for_comment","arguments":{}}})");
  wait_for_jobs(3);
  // Without a message_id this tool answers without contacting the app, so it needs just a free
  // protocol worker.
  send(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"tavro_reply","arguments":{"status":"working"}}})");
  json reply = read_line();
  EXPECT_EQ(reply["id"], 4);
  run_jobs();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(read_line()["result"]["content"][0]["text"],
              "Open a diff with open_diff before waiting for reviewer comments.");
}

// The handshake needs initialize first: anything else but a ping ends it,
// also a line that is answered as unparsable or invalid.
TEST(Handshake, AnInvalidFirstMessageEndsIt) {
  // Sent after each bad first message. Were the service to go on reading, its initialize result
  // would appear in the output.
  const std::string init = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
  struct Case {
    std::string first;
    std::string answer;
    std::string failure;
  };
  // An empty answer means the service must end without writing anything, as for a well-formed
  // request that is not initialize.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":)", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})",
       "expected an initialize request, got an unparsable line"},
      {"[1]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})",
       "expected an initialize request, got an invalid message"},
      {R"({"jsonrpc":"1.0","id":7,"method":"initialize"})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32600,"message":"Invalid Request"}})",
       "expected an initialize request, got an invalid message"},
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", "", "expected an initialize request, got request tools/list"},
      {std::string(jsonrpc::kMaxLine + 1, ' '),
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: message too large"}})",
       "expected an initialize request, got an oversized line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first.substr(0, 40));
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    // Written from a thread: the oversized line does not fit a pipe.
    std::thread writer([&, fd = in[1]] {
      std::string input = c.first + "\n" + init + "\n";
      for (std::string_view rest = input; !rest.empty();) {
        // A pipe may accept part of the data, so the loop goes on with the rest.
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
      ::close(fd);
    });
    ThreadPool pool(1);
    auto server = std::make_shared<const BridgeServer>(std::make_shared<const AppClient>("/tmp/none.sock"), "s",
                                                       [](std::function<void()> job) { job(); });
    auto service = std::make_shared<McpService>(server, in[0], out[1], pool);
    auto served = service->serve();
    // The service stopped reading early: take the rest so the writer ends.
    char sink[65536];
    while (::read(in[0], sink, sizeof sink) > 0) {
    }
    writer.join();
    ::close(in[0]);
    ::close(out[1]);
    ASSERT_FALSE(served);
    EXPECT_EQ(served.error(), c.failure);
    std::string written;
    char buf[4096];
    // The write end is closed by now, so this loop stops at end of file instead of blocking.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) written.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(written, c.answer.empty() ? "" : c.answer + "\n") << "one answer, and no initialize result";
    ::close(out[0]);
  }
}

}  // namespace
}  // namespace tavro::mcp
