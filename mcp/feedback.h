#pragma once
// Push delivery: a background task that stays subscribed to the reviewer's
// comments for this session and passes each one to the client.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mcp/client.h"

namespace tavro::mcp {

class Peer;

// The method of the notification that carries a reviewer comment.
inline constexpr std::string_view kChannelMethod = "notifications/claude/channel";

class FeedbackTask {
 public:
  // Starts the task: subscribe, forward every event, and after a failed
  // subscription or an ended stream wait `retry` and subscribe again.
  FeedbackTask(Peer& peer, std::shared_ptr<const AppClient> client, std::string session_id,
               std::optional<std::string> repo_scope,
               std::chrono::milliseconds retry = std::chrono::seconds(2));
  // Stops the task between steps and joins it.
  ~FeedbackTask();
  FeedbackTask(const FeedbackTask&) = delete;
  FeedbackTask& operator=(const FeedbackTask&) = delete;

 private:
  void run();

  Peer& peer_;
  std::shared_ptr<const AppClient> client_;
  std::string session_id_;
  std::optional<std::string> repo_scope_;
  std::chrono::milliseconds retry_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tavro::mcp
