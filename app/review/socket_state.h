#pragma once
// The shared state of the review exchange between the UI and agent sessions:
// the latest review state per repository, the feedback broadcast, the agent
// listeners, review owners, the inbox and the open-diff requests waiting for
// the UI. Every member is a shared handle, so a copy shares all of it.
//
// Locking: no operation holds two of these locks at once, and nothing is sent
// (broadcast, one-shot) while one is held.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/review/channel.h"
#include "app/review/inbox.h"
#include "core/exchange/records.h"
#include "core/platform/result.h"

namespace tavro::review {

class BridgeHandler;

template <class T>
struct Guarded {
  std::mutex mu;
  T value;
};

// One agent listener waiting for reviewer comments.
struct FeedbackSubscriber {
  std::optional<std::string> repo;        // none: every repository
  std::optional<std::string> session_id;  // the listening session
};

// The UI's answer to an open-diff request: none when the diff was opened,
// else the UI's failure text.
using OpenDiffOutcome = std::optional<std::string>;

inline constexpr std::size_t kFeedbackChannelCapacity = 256;

class SocketState {
 public:
  // Start-up: opens the inbox. Fails with
  // `open Tavro inbox database: "<inbox error>"`, which start-up writes to
  // standard error before ending with status 101.
  static Result<SocketState> open();

  // Over an inbox that is already open.
  explicit SocketState(Inbox inbox);

  std::shared_ptr<Guarded<std::map<std::string, ReviewState>>> review_states;
  BroadcastSender<QueuedComment> feedback_channel;
  std::shared_ptr<Guarded<std::map<std::uint64_t, FeedbackSubscriber>>> subscribers;
  std::shared_ptr<Guarded<std::map<std::string, std::string>>> review_owners;
  std::shared_ptr<const Inbox> inbox;
  // Reserved for the socket server (ids of listeners and requests); nothing
  // else reads or changes them.
  std::shared_ptr<std::atomic<std::uint64_t>> next_subscriber_id;
  std::shared_ptr<std::atomic<std::uint64_t>> next_request_id;
  std::shared_ptr<Guarded<std::map<std::string, OneShotSender<OpenDiffOutcome>>>>
      pending_open_diffs;

  // The newest state for its repository replaces the older one.
  void push_review_state(ReviewState state);

  // Finds the owning session, stores the comment, then counts and broadcasts
  // it. Returns the number of matching listeners; 0 when nothing was
  // delivered (no owner, or the comment could not be stored).
  std::uint64_t push_review_feedback(const ReviewFeedback& feedback);

  // Answers the waiting open-diff request. Fails with
  // "The open_diff request is no longer pending".
  Status<> complete_open_diff(const std::string& request_id, OpenDiffOutcome error);
};

// Listeners in `subscribers` that match the comment (repository filter absent
// or equal; session filter equal to the comment's session when it has one).
std::uint64_t count_subscribers(const QueuedComment& comment,
                                const std::map<std::uint64_t, FeedbackSubscriber>& subscribers);

// "<repo>:<compact source JSON>".
std::string review_key(const std::string& repo, const DiffSource& source);

// TAVRO_SOCKET_PATH when set and not empty, else <home>/.tavro/tavro.sock.
std::filesystem::path socket_path();

// The agent socket server. On this platform it writes its one line to
// standard error and ends.
void serve_socket(std::filesystem::path path, SocketState state,
                  std::shared_ptr<BridgeHandler> handler);

}  // namespace tavro::review
