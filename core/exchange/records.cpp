/*
 * Turns review records into JSON and JSON back into records. Writers fill an ordered object one
 * key at a time, so the order of the assignments is the order on the wire. Readers describe a
 * record as a table of fields bound to a local value, hand it to the shared record reader, and
 * return the value only when that succeeds; the first error passes up unchanged through nested
 * readers. The word tables serve both directions, so their order and spelling matter.
 */
#include "core/exchange/records.h"

#include <span>

#include "core/platform/json_text.h"

namespace tavro::review {
namespace {

using json_text::Field;
using json_text::RecordForm;

Field<Json> text(std::string_view key, std::string& out) { return json_text::text_field<Json>(key, out); }
Field<Json> optional_text(std::string_view key, std::optional<std::string>& out) {
  return json_text::optional_text_field<Json>(key, out);
}

// A list whose elements each have their own reader.
template <class T, class Reader>
Field<Json> list_of(std::string_view key, std::vector<T>& out, Reader read) {
  // The lambda keeps a reference to `out`, so the vector must outlive the field. A list cannot be
  // left out: a state without "viewed" fails with "missing field `viewed`".
  return {key, true, [&out, read](const Json& v) -> Status<> {
            if (!v.is_array()) return fail(json_text::invalid_type(v, "a sequence"));
            // The first bad element ends the read. Earlier elements are then already in `out`,
            // which does no harm because the record readers drop their local record on an error.
            out.clear();
            for (const auto& e : v) {
              auto r = read(e);
              if (!r) return fail(std::move(r.error()));
              out.push_back(std::move(*r));
            }
            return Ok{};
          }};
}

constexpr std::string_view kKinds[] = {"workingTree", "commit", "range", "branchVsBase"};
constexpr std::string_view kVerdicts[] = {"comment"};
// The position of each word is the numeric value of its ReplyStatus: "completed" is at index 2, as
// Completed is 2. Writing and reading both cast between the two, so the enum and this table must
// change together.
constexpr std::string_view kStatuses[] = {"received", "working", "completed", "error"};

}  // namespace

QueuedComment queued_from(const ReviewFeedback& f) {
  return {f.message_id, f.target_session_id, f.repo, f.file, f.hunk, f.selection, f.body};
}

// --- writers -----------------------------------------------------------------

namespace {
// Writes none as an explicit null, so the key stays in the object. An empty string stays "".
Json text_or_null(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
}  // namespace

// The keys must be set in this order, "kind" first, because compact_json is compared byte for
// byte. A new alternative needs its own branch, or it falls into the last one and is treated as
// branchVsBase.
Json to_json(const DiffSource& source) {
  Json j = Json::object();
  std::visit(
      [&j](const auto& alt) {
        using T = std::decay_t<decltype(alt)>;
        if constexpr (std::is_same_v<T, DiffSource::WorkingTree>) {
          j["kind"] = "workingTree";
        } else if constexpr (std::is_same_v<T, DiffSource::Commit>) {
          j["kind"] = "commit";
          j["rev"] = alt.rev;
        } else if constexpr (std::is_same_v<T, DiffSource::Range>) {
          j["kind"] = "range";
          j["base"] = alt.base;
          j["head"] = alt.head;
        } else {
          j["kind"] = "branchVsBase";
          j["base"] = text_or_null(alt.base);
        }
      },
      source.value);
  return j;
}

Json to_json(const DiffOpenRequest& r) {
  Json j = Json::object();
  j["requestId"] = r.request_id;
  j["repo"] = r.repo;
  j["source"] = to_json(r.source);
  return j;
}

// The views are made from string literals, so data() ends in a null character and lives as long as
// the program. The status must be one of the declared values, since the index is not checked.
const char* to_text(ReplyStatus status) { return kStatuses[static_cast<std::size_t>(status)].data(); }

Json to_json(const ReplyAck& a) {
  Json j = Json::object();
  j["messageId"] = a.message_id;
  j["status"] = to_text(a.status);
  // Unlike the inbox message, an acknowledgement leaves out a key that has no value instead of
  // writing null.
  if (a.detail) j["detail"] = *a.detail;
  if (a.session_id) j["sessionId"] = *a.session_id;
  return j;
}

Json to_json(const InboxMessage& m) {
  Json j = Json::object();
  j["messageId"] = m.message_id;
  j["file"] = m.file;
  j["hunk"] = text_or_null(m.hunk);
  j["selection"] = text_or_null(m.selection);
  j["body"] = m.body;
  j["replyStatus"] = text_or_null(m.reply_status);
  j["replyDetail"] = text_or_null(m.reply_detail);
  j["createdAt"] = m.created_at;
  j["updatedAt"] = m.updated_at;
  return j;
}

Json to_json(const std::vector<InboxMessage>& messages) {
  Json arr = Json::array();
  for (const auto& m : messages) arr.push_back(to_json(m));
  return arr;
}

std::string dump_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string compact_json(const DiffSource& source) { return dump_compact(to_json(source)); }

// --- readers -----------------------------------------------------------------

Result<Verdict> read_verdict(const Json& v) {
  auto i = json_text::read_unit_variant(v, kVerdicts);
  if (!i) return fail(std::move(i.error()));
  // The table has one word, so a successful match can only mean Comment. A second verdict would
  // need the index, as in read_reply_status.
  return Verdict::Comment;
}

Result<ReplyStatus> read_reply_status(const nlohmann::json& v) {
  auto i = json_text::read_unit_variant(v, kStatuses);
  if (!i) return fail(std::move(i.error()));
  return static_cast<ReplyStatus>(*i);
}

Result<DiffSource> read_diff_source(const Json& v) {
  // Finds the tag before any other field, since it decides which fields to expect. It is the value
  // of "kind" in an object, wherever that key stands, or the first element of an array.
  const Json* tag = nullptr;
  if (v.is_object()) {
    auto it = v.find("kind");
    if (it == v.end()) return fail(json_text::missing_field("kind"));
    tag = &*it;
  } else if (v.is_array()) {
    if (v.empty()) return fail(json_text::missing_field("kind"));
    tag = &v[0];
  } else {
    return fail(json_text::invalid_type(v, "internally tagged enum DiffSource"));
  }
  if (!tag->is_string()) return fail(json_text::invalid_type(*tag, "variant identifier"));
  const auto& kind = tag->get_ref<const std::string&>();

  // The alternative's fields; an optional one may not be left out of the array form.
  auto read = [&v](std::string_view expected, std::span<const Field<Json>> fields) {
    // Naming "kind" here keeps the tag out of the element count: ["commit"] is reported as length
    // 0 where 1 element is expected.
    return json_text::read_record<Json>(v, RecordForm{expected, false, "kind"}, fields);
  };
  if (kind == "workingTree") {
    auto r = read("struct variant DiffSource::WorkingTree", {});
    if (!r) return fail(std::move(r.error()));
    return DiffSource::working_tree();
  }
  if (kind == "commit") {
    DiffSource::Commit c;
    // The field writes into `c`, so the read must finish before `c` is moved into the result.
    const Field<Json> fields[] = {text("rev", c.rev)};
    auto r = read("struct variant DiffSource::Commit", fields);
    if (!r) return fail(std::move(r.error()));
    return DiffSource{std::move(c)};
  }
  if (kind == "range") {
    DiffSource::Range rg;
    const Field<Json> fields[] = {text("base", rg.base), text("head", rg.head)};
    auto r = read("struct variant DiffSource::Range", fields);
    if (!r) return fail(std::move(r.error()));
    return DiffSource{std::move(rg)};
  }
  if (kind == "branchVsBase") {
    DiffSource::BranchVsBase b;
    // In an object, a missing "base" and a null one both give none, but ["branchVsBase"] is an
    // error.
    const Field<Json> fields[] = {optional_text("base", b.base)};
    auto r = read("struct variant DiffSource::BranchVsBase", fields);
    if (!r) return fail(std::move(r.error()));
    return DiffSource{std::move(b)};
  }
  return fail(json_text::unknown_variant(kind, kKinds));
}

Result<ReviewComment> read_review_comment(const Json& v) {
  ReviewComment c;
  // The order of this table is the order of the elements in the array form, so a new field changes
  // what existing arrays mean.
  const Field<Json> fields[] = {
      text("id", c.id),
      text("file", c.file),
      optional_text("hunk", c.hunk),
      optional_text("selection", c.selection),
      json_text::field<Json>("verdict", c.verdict, read_verdict),
      text("body", c.body),
      json_text::field<Json>("sent", c.sent, json_text::read_bool<Json>),
  };
  auto r = json_text::read_record<Json>(v, RecordForm{"struct ReviewComment"}, fields);
  if (!r) return fail(std::move(r.error()));
  return c;
}

Result<ReviewState> read_review_state(const Json& v) {
  ReviewState s;
  // Nested values use the readers of this file, so a comment inside the state may itself be an
  // object or an array.
  const Field<Json> fields[] = {
      text("repo", s.repo),
      json_text::field<Json>("source", s.source, read_diff_source),
      list_of("viewed", s.viewed, json_text::read_text<Json>),
      json_text::field<Json>("totalFiles", s.total_files, json_text::read_u64<Json>),
      list_of("comments", s.comments, read_review_comment),
  };
  auto r = json_text::read_record<Json>(v, RecordForm{"struct ReviewState"}, fields);
  if (!r) return fail(std::move(r.error()));
  return s;
}

Result<ReviewFeedback> read_review_feedback(const Json& v) {
  ReviewFeedback f;
  // "targetSessionId" is last and optional, so an array may stop after the body; seven elements
  // are then enough.
  const Field<Json> fields[] = {
      text("messageId", f.message_id),
      text("repo", f.repo),
      text("file", f.file),
      optional_text("hunk", f.hunk),
      optional_text("selection", f.selection),
      json_text::field<Json>("verdict", f.verdict, read_verdict),
      text("body", f.body),
      optional_text("targetSessionId", f.target_session_id),
  };
  auto r = json_text::read_record<Json>(v, RecordForm{"struct ReviewFeedback"}, fields);
  if (!r) return fail(std::move(r.error()));
  return f;
}

}  // namespace tavro::review
