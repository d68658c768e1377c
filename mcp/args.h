#pragma once
// The tools' argument records and their decoding from JSON. Decoding checks
// only shape (keys and JSON types); the tools judge the values.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/platform/result.h"
#include "mcp/protocol.h"

namespace tavro::mcp {

// The argument form of a DiffSource: any kind text, every ref optional.
struct SourceArg {
  std::string kind;
  std::optional<std::string> rev, base, head;
};

struct OpenDiffArgs {
  std::string path;
  std::optional<SourceArg> source;
};

struct GetReviewStateArgs {
  std::string path;
};

// Takes no arguments; every object decodes into it.
struct WaitForCommentArgs {};

struct TavroReplyArgs {
  ReplyStatus status = ReplyStatus::Received;
  std::optional<std::string> detail;
  std::optional<std::string> message_id;  // also read from `messageId`
};

// Each fails with the reader's message, e.g. "missing field `path`". Objects
// and arrays (fields in declaration order) are read.
Result<SourceArg> decode_source_arg(const nlohmann::json& v);
Result<OpenDiffArgs> decode_open_diff_args(const nlohmann::json& v);
Result<GetReviewStateArgs> decode_get_review_state_args(const nlohmann::json& v);
Result<WaitForCommentArgs> decode_wait_for_comment_args(const nlohmann::json& v);
Result<TavroReplyArgs> decode_tavro_reply_args(const nlohmann::json& v);
Result<ReplyStatus> decode_reply_status(const nlohmann::json& v);

// How a failure names a value it found: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_value(const nlohmann::json& v);

}  // namespace tavro::mcp
