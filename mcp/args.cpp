/*
 * Turns the JSON arguments of the tools into typed records. Each record decoder hands decode() a
 * lambda that lists the record's keys and the members they fill; decode() builds an empty record,
 * has the lambda bind fields to it and lets the shared JSON reader write through them. A failure
 * comes back as the reader's error text. decode_open_diff_args() uses decode_source_arg() for its
 * nested value, so both report in the same wording.
 */
#include "mcp/args.h"

#include "core/platform/json_text.h"

namespace tavro::mcp {
namespace {
using nlohmann::json;
using json_text::Field;
using json_text::RecordForm;

Field<json> text(std::string_view key, std::string& out) { return json_text::text_field<json>(key, out); }
// `alias` names a second key that fills the same member, as `messageId` does for `message_id`.
Field<json> optional_text(std::string_view key, std::optional<std::string>& out, std::string_view alias = {}) {
  return json_text::optional_text_field<json>(key, out, alias);
}

// Reads `v` as the record whose fields `make` lays out over a fresh value.
template <class Rec, class Make>
Result<Rec> decode(const json& v, std::string_view expected, Make make) {
  Rec rec{};
  // The fields refer to members of `rec`, so `rec` must exist before them and stay in place until
  // the read is done.
  auto fields = make(rec);
  auto read = json_text::read_record<json>(v, RecordForm{expected}, fields);
  if (!read) return fail(std::move(read.error()));
  return rec;
}

}  // namespace

std::string describe_value(const json& v) { return json_text::describe(v); }

Result<ReplyStatus> decode_reply_status(const json& v) { return review::read_reply_status(v); }

Result<SourceArg> decode_source_arg(const json& v) {
  return decode<SourceArg>(v, "struct SourceArg", [](SourceArg& r) {
    // The order matters for array input: ["range",null,"main","topic"] fills kind, rev, base and
    // head by position.
    return std::vector<Field<json>>{text("kind", r.kind), optional_text("rev", r.rev),
                                    optional_text("base", r.base), optional_text("head", r.head)};
  });
}

Result<OpenDiffArgs> decode_open_diff_args(const json& v) {
  return decode<OpenDiffArgs>(v, "struct OpenDiffArgs", [](OpenDiffArgs& r) {
    return std::vector<Field<json>>{text("path", r.path),
                                    json_text::optional_field<json>("source", r.source, decode_source_arg)};
  });
}

Result<GetReviewStateArgs> decode_get_review_state_args(const json& v) {
  return decode<GetReviewStateArgs>(v, "struct GetReviewStateArgs",
                                    [](GetReviewStateArgs& r) { return std::vector<Field<json>>{text("path", r.path)}; });
}

Result<WaitForCommentArgs> decode_wait_for_comment_args(const json& v) {
  return decode<WaitForCommentArgs>(v, "struct WaitForCommentArgs",
                                    [](WaitForCommentArgs&) { return std::vector<Field<json>>{}; });
}

Result<TavroReplyArgs> decode_tavro_reply_args(const json& v) {
  return decode<TavroReplyArgs>(v, "struct TavroReplyArgs", [](TavroReplyArgs& r) {
    return std::vector<Field<json>>{json_text::field<json>("status", r.status, decode_reply_status),
                                    optional_text("detail", r.detail),
                                    optional_text("message_id", r.message_id, "messageId")};
  });
}

}  // namespace tavro::mcp
