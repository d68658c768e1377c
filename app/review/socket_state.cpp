/*
 * Holds the state behind the agent socket and routes review feedback to the sessions that should
 * get it. A pushed review state is kept per repo; feedback without a target session uses that
 * state to find the review's owner, is then stored in the inbox, and only after that is sent to
 * the channel. Each shared map has its own mutex, and the functions here hold one at a time.
 * Open-diff requests wait as one-shot senders until an outcome is delivered.
 */
#include "app/review/socket_state.h"

#include <cstdio>
#include <cstdlib>

#include "core/platform/folders.h"
#include "core/platform/json_text.h"

namespace tavro::review {

Result<SocketState> SocketState::open() {
  auto inbox = Inbox::open();
  if (!inbox) return fail("open Tavro inbox database: " + json_text::debug_quote(inbox.error()));
  return SocketState(std::move(*inbox));
}

SocketState::SocketState(Inbox opened)
    : review_states(std::make_shared<Guarded<std::map<std::string, ReviewState>>>()),
      // The channel starts without a receiver: listeners subscribe when they come.
      feedback_channel(kFeedbackChannelCapacity),
      subscribers(std::make_shared<Guarded<std::map<std::uint64_t, FeedbackSubscriber>>>()),
      review_owners(std::make_shared<Guarded<std::map<std::string, std::string>>>()),
      inbox(std::make_shared<const Inbox>(std::move(opened))),
      next_subscriber_id(std::make_shared<std::atomic<std::uint64_t>>(0)),
      next_request_id(std::make_shared<std::atomic<std::uint64_t>>(0)),
      pending_open_diffs(
          std::make_shared<Guarded<std::map<std::string, OneShotSender<OpenDiffOutcome>>>>()) {}

void SocketState::push_review_state(ReviewState state) {
  std::lock_guard lock(review_states->mu);
  // The key needs its own copy because the state is moved in the same call. A later push for the
  // same repo replaces the earlier one.
  std::string repo = state.repo;
  review_states->value.insert_or_assign(std::move(repo), std::move(state));
}

// Returns the number of matching subscribers. Zero has several meanings: no review state, no
// owner, a failed store, or a stored comment with nobody listening.
std::uint64_t SocketState::push_review_feedback(const ReviewFeedback& feedback) {
  QueuedComment comment = queued_from(feedback);

  if (!comment.session_id) {
    std::optional<ReviewState> state;
    {
      std::lock_guard lock(review_states->mu);
      auto it = review_states->value.find(comment.repo);
      // Copied out so that this lock is released before review_owners is locked.
      if (it != review_states->value.end()) state = it->second;
    }
    if (!state) return 0;

    std::optional<std::string> owner;
    {
      std::lock_guard lock(review_owners->mu);
      auto it = review_owners->value.find(review_key(state->repo, state->source));
      // An owner in memory wins; the inbox is asked only when there is none, with the owners lock
      // still held.
      if (it != review_owners->value.end()) {
        owner = it->second;
      } else if (auto found = inbox->review_owner(state->repo, state->source); found) {
        owner = std::move(*found);
      }  // a failed lookup counts as no owner
    }
    if (!owner) return 0;
    comment.session_id = std::move(owner);
  }

  // Storing comes before sending, so a comment that could not be stored is never announced.
  if (!inbox->enqueue_comment(comment)) return 0;

  std::uint64_t count;
  {
    std::lock_guard lock(subscribers->mu);
    // Counted before the send, so it is a snapshot: subscribers may come or go in between.
    count = count_subscribers(comment, subscribers->value);
  }
  feedback_channel.send(comment);  // no listener: nobody to tell
  return count;
}

Status<> SocketState::complete_open_diff(const std::string& request_id, OpenDiffOutcome error) {
  std::optional<OneShotSender<OpenDiffOutcome>> waiting;
  {
    std::lock_guard lock(pending_open_diffs->mu);
    // Extracting under the lock gives each sender to one caller only, and a second call with the
    // same id gets the error. The send itself runs after the lock is released.
    auto node = pending_open_diffs->value.extract(request_id);
    if (!node.empty()) waiting.emplace(std::move(node.mapped()));
  }
  if (!waiting || !waiting->send(std::move(error))) {
    return fail(std::string("The open_diff request is no longer pending"));
  }
  return Ok{};
}

std::uint64_t count_subscribers(const QueuedComment& comment,
                                const std::map<std::uint64_t, FeedbackSubscriber>& subscribers) {
  std::uint64_t n = 0;
  for (const auto& [id, sub] : subscribers) {
    bool repo_ok = !sub.repo || *sub.repo == comment.repo;
    // A subscriber without a repo matches any repo, but one without a session misses comments that
    // name one. For session "s1", only subscribers with "s1" count.
    bool session_ok = !comment.session_id || (sub.session_id && *sub.session_id == *comment.session_id);
    if (repo_ok && session_ok) ++n;
  }
  return n;
}

std::string review_key(const std::string& repo, const DiffSource& source) {
  // A working tree review of repo "r" gets the key r:{"kind":"workingTree"}.
  return repo + ":" + compact_json(source);
}

std::filesystem::path socket_path() {
  const char* env = std::getenv("TAVRO_SOCKET_PATH");
  // A variable that is set but empty counts as unset and falls through to the data folder.
  if (env && env[0] != '\0') return std::filesystem::path(env);
  return folders::data_folder() / "tavro.sock";
}

void serve_socket(std::filesystem::path path, SocketState state,
                  std::shared_ptr<BridgeHandler> handler) {
  // Returns right after this message, and the caller gets no error value to check.
  std::fputs(
      "[tavro-socket] agent socket not yet available on Windows (named-pipe transport is a "
      "follow-up); the Tavro app runs normally, only the tavro-mcp agent bridge is inactive\n",
      stderr);
  // Nothing listens: the path, the state and the handler are let go here.
  (void)path;
  (void)state;
  handler.reset();
}

}  // namespace tavro::review
