#pragma once
// The records the review exchange passes between the UI, the back end and the
// agents, with their JSON forms; the desktop program and the sidecar both
// speak them. Writers keep the declared key order; readers follow the rules
// the UI's argument decoding relies on (keys visited in byte order, unknown
// keys skipped, array form accepted).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/result.h"

namespace tavro::review {

using Json = nlohmann::ordered_json;

// What a review shows. The "kind" tag selects the alternative.
struct DiffSource {
  struct WorkingTree {
    bool operator==(const WorkingTree&) const = default;
  };
  struct Commit {
    std::string rev;
    bool operator==(const Commit&) const = default;
  };
  struct Range {
    std::string base;
    std::string head;
    bool operator==(const Range&) const = default;
  };
  // `base` is none while the reviewer has not chosen one.
  struct BranchVsBase {
    std::optional<std::string> base;
    bool operator==(const BranchVsBase&) const = default;
  };

  std::variant<WorkingTree, Commit, Range, BranchVsBase> value;

  static DiffSource working_tree() { return {WorkingTree{}}; }
  static DiffSource commit(std::string rev) { return {Commit{std::move(rev)}}; }
  static DiffSource range(std::string base, std::string head) { return {Range{std::move(base), std::move(head)}}; }
  static DiffSource branch_vs_base(std::optional<std::string> base) { return {BranchVsBase{std::move(base)}}; }

  bool operator==(const DiffSource&) const = default;
};

enum class Verdict { Comment };

// What an agent reports back about a comment, in wire order.
enum class ReplyStatus { Received = 0, Working = 1, Completed = 2, Error = 3 };

struct ReviewComment {
  std::string id;
  std::string file;
  std::optional<std::string> hunk;
  std::optional<std::string> selection;
  Verdict verdict = Verdict::Comment;
  std::string body;
  bool sent = false;
  bool operator==(const ReviewComment&) const = default;
};

struct ReviewState {
  std::string repo;
  DiffSource source;
  std::vector<std::string> viewed;
  std::uint64_t total_files = 0;
  std::vector<ReviewComment> comments;
  bool operator==(const ReviewState&) const = default;
};

struct ReviewFeedback {
  std::string message_id;
  std::string repo;
  std::string file;
  std::optional<std::string> hunk;
  std::optional<std::string> selection;
  Verdict verdict = Verdict::Comment;
  std::string body;
  std::optional<std::string> target_session_id;
  bool operator==(const ReviewFeedback&) const = default;
};

// A comment on its way to an agent session; never written as JSON.
struct QueuedComment {
  std::string message_id;
  std::optional<std::string> session_id;  // none only until the owner is known
  std::string repo;
  std::string file;
  std::optional<std::string> hunk;
  std::optional<std::string> selection;
  std::string body;
  bool operator==(const QueuedComment&) const = default;
};

// The feedback without its verdict; `targetSessionId` becomes the session.
QueuedComment queued_from(const ReviewFeedback& feedback);

struct DiffOpenRequest {
  std::string request_id;
  std::string repo;
  DiffSource source;
  bool operator==(const DiffOpenRequest&) const = default;
};

struct ReplyAck {
  std::string message_id;
  ReplyStatus status = ReplyStatus::Received;
  std::optional<std::string> detail;
  std::optional<std::string> session_id;
  bool operator==(const ReplyAck&) const = default;
};

// One stored comment with its reply, as the UI reloads it. Times in Unix seconds.
struct InboxMessage {
  std::string message_id;
  std::string file;
  std::optional<std::string> hunk;
  std::optional<std::string> selection;
  std::string body;
  std::optional<std::string> reply_status;  // stored text, not checked
  std::optional<std::string> reply_detail;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  bool operator==(const InboxMessage&) const = default;
};

// --- writers -------------------------------------------------------------

Json to_json(const DiffSource& source);
Json to_json(const DiffOpenRequest& request);
Json to_json(const ReplyAck& ack);  // `detail`/`sessionId` left out when none
Json to_json(const InboxMessage& message);
Json to_json(const std::vector<InboxMessage>& messages);
const char* to_text(ReplyStatus status);  // "received", "working", ...

// The compact text of a source ("kind" first, no white space); the inbox and
// the review key compare it byte for byte.
std::string compact_json(const DiffSource& source);

// Compact JSON text of any of our values; invalid UTF-8 is replaced.
std::string dump_compact(const Json& value);

// --- readers -------------------------------------------------------------
// Each gives the record or the reader's error text ("missing field `repo`").

Result<DiffSource> read_diff_source(const Json& value);
Result<ReviewState> read_review_state(const Json& value);
Result<ReviewComment> read_review_comment(const Json& value);
Result<ReviewFeedback> read_review_feedback(const Json& value);
Result<Verdict> read_verdict(const Json& value);
// The agent's word, or a map with that one key and a null value.
Result<ReplyStatus> read_reply_status(const nlohmann::json& value);

// The command arguments that carry these records: `source` of
// list_review_comments, `state` of push_review_state, `feedback` of
// push_review_feedback.
inline Result<DiffSource> decode_diff_source_arg(const Json& v) { return read_diff_source(v); }
inline Result<ReviewState> decode_review_state_arg(const Json& v) { return read_review_state(v); }
inline Result<ReviewFeedback> decode_review_feedback_arg(const Json& v) { return read_review_feedback(v); }

}  // namespace tavro::review
