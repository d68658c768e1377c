#pragma once
// The bodies of the review exchange's UI commands, given decoded arguments.
// Each answers the JSON value the UI receives, or the error string it sees.
// Argument decoding: `repo` and `requestId` as strings, `error` as an optional
// string, `source`/`state`/`feedback` by decode_diff_source_arg,
// decode_review_state_arg and decode_review_feedback_arg (records.h).
// All of them block (inbox access); run them as tasks, off the event loop.
#include <optional>
#include <string>

#include "app/host/host.h"
#include "app/review/delivery.h"
#include "core/exchange/records.h"
#include "app/review/socket_state.h"
#include "core/platform/result.h"

namespace tavro::review {

// list_review_comments {repo, source} -> array of InboxMessage.
Result<Json> list_review_comments(const std::string& repo, const DiffSource& source);

// push_review_state {state}, injected socket -> null.
Result<Json> push_review_state(SocketState& socket, ReviewState state);

// push_review_feedback {feedback}, injected socket -> count of listeners.
Result<Json> push_review_feedback(SocketState& socket, const ReviewFeedback& feedback);

// complete_open_diff {requestId, error?}, injected socket -> null, or
// "The open_diff request is no longer pending".
Result<Json> complete_open_diff(SocketState& socket, const std::string& request_id,
                                const std::optional<std::string>& error);

// open_diff_listener_ready {}, injected app and delivery -> null, or the
// first emission failure.
Result<Json> open_diff_listener_ready(host::Host& app, OpenDiffDelivery& delivery);

}  // namespace tavro::review
