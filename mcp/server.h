#pragma once
// Serves a BridgeServer over a pair of file descriptors (standard input and
// output): the handshake, request routing, concurrency and cancellation.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/platform/result.h"
#include "mcp/tools.h"

namespace tavro {
class ThreadPool;
}

namespace tavro::mcp {

// The client end of the connection, for notifications sent on our own.
class Peer {
 public:
  virtual ~Peer() = default;
  // Sends one notification; fails with a description when it cannot be sent.
  virtual Status<> notify(std::string_view method, const nlohmann::ordered_json& params) = 0;
};

// Held by shared_ptr: calls still running on the workers keep it alive.
class McpService : public Peer, public std::enable_shared_from_this<McpService> {
 public:
  McpService(std::shared_ptr<const BridgeServer> server, int in_fd, int out_fd, ThreadPool& workers);

  // Called once, on the reading thread, when the client's initialized
  // notification arrives.
  void on_initialized(std::function<void()> hook) { on_initialized_ = std::move(hook); }

  // Serves until the input ends. Fails with a description when the
  // handshake does not complete. Calls still running at the end get a
  // moment to finish; their answers are dropped after that.
  Status<> serve();

  Status<> notify(std::string_view method, const nlohmann::ordered_json& params) override;

 private:
  enum class Stage { AwaitInitialize, AwaitInitialized, Running };

  // Handles one line; fails only for a first message that ends the handshake.
  Status<> handle_line(std::string_view line);
  void handle_request(const std::string& method, const nlohmann::json& id, nlohmann::json& params);
  void handle_notification(const std::string& method, const nlohmann::json& params);
  void start_tool_call(const nlohmann::json& id, nlohmann::json& params);
  void finish_call(const std::string& key, const nlohmann::json& id, CallOutcome outcome);
  bool write(std::string_view line);
  void drain_calls();

  std::shared_ptr<const BridgeServer> server_;
  int in_fd_;
  int out_fd_;
  ThreadPool& workers_;
  Stage stage_ = Stage::AwaitInitialize;
  std::function<void()> on_initialized_;

  std::mutex out_lock_;
  bool out_closed_ = false;

  // Calls in flight by request id; a cancelled one answers nothing.
  std::mutex calls_lock_;
  std::condition_variable calls_done_;
  std::map<std::string, bool> calls_;  // id key -> cancelled
  std::size_t running_ = 0;
};

}  // namespace tavro::mcp
