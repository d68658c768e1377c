/*
 * Keeps one thread subscribed to reviewer feedback and passes its events to the peer as
 * notifications. run() alternates between draining a stream and a pause of `retry_`; the
 * destructor sets `stopping_` under `lock_`, wakes the pause and joins. The peer is held by
 * reference and must outlive the task.
 */
#include "mcp/feedback.h"

#include "mcp/log.h"
#include "mcp/server.h"

namespace tavro::mcp {

// `thread_` is declared last in the class, so the members run() uses are ready before it starts.
FeedbackTask::FeedbackTask(Peer& peer, std::shared_ptr<const AppClient> client, std::string session_id,
                           std::optional<std::string> repo_scope, std::chrono::milliseconds retry)
    : peer_(peer),
      client_(std::move(client)),
      session_id_(std::move(session_id)),
      repo_scope_(std::move(repo_scope)),
      retry_(retry),
      thread_([this] { run(); }) {}

FeedbackTask::~FeedbackTask() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FeedbackTask::run() {
  while (true) {
    std::optional<std::string> filter = repo_scope_;
    auto stream = client_->subscribe(session_id_, filter);
    if (!stream) {
      std::string why = stream.error().display();
      log::debug("not subscribed (" + why + "); retrying");
    } else {
      while (true) {
        {
          std::lock_guard guard(lock_);
          if (stopping_) return;
        }
        auto event = stream->next_event();
        if (!event || !*event) break;
        auto sent = peer_.notify(kChannelMethod, **event);
        if (!sent) log::warn("failed to push channel notification: " + sent.error());
      }
      log::info("Tavro feedback stream ended; will re-subscribe");
    }
    std::unique_lock guard(lock_);
    // The predicate is checked before sleeping, so a stop that came earlier isn't missed.
    if (wake_.wait_for(guard, retry_, [this] { return stopping_; })) return;
  }
}

}  // namespace tavro::mcp
