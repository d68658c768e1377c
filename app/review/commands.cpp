/*
 * Wraps calls on the review inbox, the socket state and the open-diff delivery as JSON results; it
 * keeps no state of its own, and where a call can fail its error is passed on unchanged.
 */
#include "app/review/commands.h"

#include "app/review/inbox.h"

namespace tavro::review {

Result<Json> list_review_comments(const std::string& repo, const DiffSource& source) {
  auto messages = load_review_comments(repo, source);
  if (!messages) return fail(messages.error());
  return to_json(*messages);
}

Result<Json> push_review_state(SocketState& socket, ReviewState state) {
  socket.push_review_state(std::move(state));
  return Json(nullptr);
}

Result<Json> push_review_feedback(SocketState& socket, const ReviewFeedback& feedback) {
  // The socket's answer becomes the value itself, so even a false or zero would count as success
  // here.
  return Json(socket.push_review_feedback(feedback));
}

Result<Json> complete_open_diff(SocketState& socket, const std::string& request_id,
                                const std::optional<std::string>& error) {
  auto done = socket.complete_open_diff(request_id, error);
  if (!done) return fail(done.error());
  return Json(nullptr);
}

Result<Json> open_diff_listener_ready(host::Host& app, OpenDiffDelivery& delivery) {
  auto ready = mark_listener_ready(delivery, app);
  if (!ready) return fail(ready.error());
  // Null means success without a value; a failure has already returned above.
  return Json(nullptr);
}

}  // namespace tavro::review
