/*
 * Turns review records into JSON and back, and words each refusal as the text of a failed result.
 * On the way in, a record reader builds a local struct and a table of Field entries bound to its
 * members; read_fields then walks the JSON and fills the struct through the read_into overloads,
 * stopping at the first error. Readers nest: a review state reads its source and its comments, and
 * a comment its verdict. On the way out, the to_json overloads build values that dump_compact
 * turns into text. Callers get a record only when the whole read succeeded.
 */
#include "app/review/records.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <span>

namespace tavro::review {
namespace {

// --- error texts, in the words of the UI's JSON reader ---------------------

std::string format_float(double d) {
  // Fixed notation can be long: 5e-324 takes 326 characters and the largest double 309 digits, so
  // 512 bytes hold any finite value.
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(d);
  std::string s(buf, end);
  // Whole values print without a point, so 5.0 arrives as "5" and leaves as "5.0". The letters in
  // the search keep "inf" and "nan" from getting the suffix.
  if (s.find_first_of(".ein") == std::string::npos) s += ".0";
  return s;
}

// How a value that was not expected is named: "integer `5`", "string \"x\"".
std::string unexpected(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + format_float(v.get<double>()) + "`";
    case Json::value_t::string: return "string " + debug_quote(v.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "unknown value";
}

// For the number 5 where text is needed this gives "invalid type: integer `5`, expected a string".
std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + unexpected(v) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string unknown_variant(const std::string& got, std::span<const char* const> names) {
  std::string s = "unknown variant `" + got + "`, expected ";
  // A single name drops the "one of": with kVerdicts and the input "x" the text is "unknown
  // variant `x`, expected `comment`". The list must not be empty, or the sentence would end
  // without a name.
  if (names.size() == 1) return s + "`" + names[0] + "`";
  s += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += "`" + std::string(names[i]) + "`";
  }
  return s;
}

std::string elements(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " element" : " elements");
}

// --- value readers ---------------------------------------------------------

Status<> read_into(const Json& v, std::string& out) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  out = v.get<std::string>();
  return Ok{};
}

// A JSON null and an absent key both end as no value: null is handled here, while an absent key
// never gets this far and leaves the target as it was built.
Status<> read_into(const Json& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return Ok{};
  }
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  out = v.get<std::string>();
  return Ok{};
}

Status<> read_into(const Json& v, bool& out) {
  if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
  out = v.get<bool>();
  return Ok{};
}

Status<> read_into(const Json& v, std::uint64_t& out) {
  // The unsigned test must come first. is_number_integer is also true for unsigned values, and
  // reading those as int64 would turn anything above the int64 maximum negative.
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return Ok{};
  }
  // Reached by integers stored as signed, such as negative ones from parsed text. Floats are
  // refused even when whole, so 5.0 is an invalid type.
  if (v.is_number_integer()) {
    std::int64_t i = v.get<std::int64_t>();
    if (i < 0) return fail("invalid value: integer `" + std::to_string(i) + "`, expected u64");
    out = static_cast<std::uint64_t>(i);
    return Ok{};
  }
  return fail(invalid_type(v, "u64"));
}

Status<> read_into(const Json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
  // The target is filled as elements are read, so on an error it keeps those before the bad one.
  // The record readers drop the whole record in that case.
  out.clear();
  for (const auto& e : v) {
    std::string s;
    auto r = read_into(e, s);
    if (!r) return r;
    out.push_back(std::move(s));
  }
  return Ok{};
}

Status<> read_into(const Json& v, Verdict& out) {
  auto r = read_verdict(v);
  if (!r) return fail(r.error());
  out = *r;
  return Ok{};
}

Status<> read_into(const Json& v, std::vector<ReviewComment>& out) {
  if (!v.is_array()) return fail(invalid_type(v, "a sequence"));
  out.clear();
  for (const auto& e : v) {
    auto c = read_review_comment(e);
    if (!c) return fail(c.error());
    out.push_back(std::move(*c));
  }
  return Ok{};
}

// One field of a record: its key and how its value is read.
struct Field {
  // Compared with the object's keys and printed in the missing-field error. Only the pointer is
  // kept, so the text must outlive the table; string literals do.
  const char* name;
  // Lets an object leave the key out. In an array it counts only together with
  // short_array_gives_none.
  bool optional;
  std::function<Status<>(const Json&)> read;
};

template <class T>
Field field(const char* name, T& target) {
  // The closure holds a reference to the target, so the record must stay in place until
  // read_fields has returned, and may be moved only after that.
  return {name, false, [&target](const Json& v) { return read_into(v, target); }};
}
// Needed beside field(), which would also accept an optional string but mark the key as required.
Field optional_field(const char* name, std::optional<std::string>& target) {
  return {name, true, [&target](const Json& v) { return read_into(v, target); }};
}

// Reads the fields of a record from an object (keys in byte order, unknown
// ones skipped) or from an array (values in field order). `skip` is a key
// that the caller has already taken out ("kind").
Status<> read_fields(const Json& v, std::string_view record, std::span<Field> fields,
                     bool short_array_gives_none, const char* skip = nullptr) {
  if (v.is_object()) {
    std::vector<const std::string*> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(&it.key());
    // Sorting fixes which error is reported when several values are bad, whatever order the object
    // keeps its keys in. The pointers refer to keys inside v, so no text is copied.
    std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return *a < *b; });
    std::vector<bool> seen(fields.size(), false);
    for (const std::string* key : keys) {
      if (skip && *key == skip) continue;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (*key != fields[i].name) continue;
        auto r = fields[i].read(v.at(*key));
        if (!r) return r;
        seen[i] = true;
        break;
      }
    }
    // Runs after all present values were read, so a bad value is reported before a missing field.
    // Among missing fields, the first in table order is named.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && !fields[i].optional) return fail(missing_field(fields[i].name));
    }
    return Ok{};
  }
  if (v.is_array()) {
    std::size_t offset = skip ? 1 : 0;  // the array's first element was the tag
    // With a tag to skip, the array must hold at least one element, or this subtraction would wrap
    // around. read_diff_source turns empty arrays away first.
    std::size_t count = v.size() - offset;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < count) {
        // For ["range","main","dev"] the offset is 1 and the count 2, so base reads v[1] and head
        // reads v[2].
        auto r = fields[i].read(v[i + offset]);
        if (!r) return r;
      } else if (!(fields[i].optional && short_array_gives_none)) {
        // The number is the position of the first field that may not be absent, not counting the
        // tag. ["range","main"] stops at i = 1 with "invalid length 1, expected struct variant
        // DiffSource::Range with 2 elements".
        return fail("invalid length " + std::to_string(i) + ", expected " + std::string(record) +
                    " with " + elements(fields.size()));
      }
    }
    // Surplus array values are an error, unlike unknown object keys. ["commit","abc","x"] has a
    // count of 2 for one field and fails with length 2.
    if (count > fields.size()) {
      return fail("invalid length " + std::to_string(count) + ", expected fewer elements in array");
    }
    return Ok{};
  }
  return fail(invalid_type(v, record));
}

// These names appear in error texts in this order. They must match the literals that
// read_diff_source compares and to_json writes.
constexpr const char* kKinds[] = {"workingTree", "commit", "range", "branchVsBase"};
constexpr const char* kVerdicts[] = {"comment"};

}  // namespace

std::string debug_quote(const std::string& text) {
  std::string out = "\"";
  // Going through unsigned char keeps bytes of 0x80 and above out of the control range test below,
  // so UTF-8 text passes through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

QueuedComment queued_from(const ReviewFeedback& f) {
  // Values are matched by position, so this order must follow the members of QueuedComment. hunk
  // and selection have the same type, and swapping them would still compile. The verdict is not
  // carried over.
  return {f.message_id, f.target_session_id, f.repo, f.file, f.hunk, f.selection, f.body};
}

// --- writers -----------------------------------------------------------------

namespace {
Json text_or_null(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
}  // namespace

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

const char* to_text(ReplyStatus status) {
  switch (status) {
    case ReplyStatus::Received: return "received";
    case ReplyStatus::Working: return "working";
    case ReplyStatus::Completed: return "completed";
    case ReplyStatus::Error: return "error";
  }
  // Reached only when the status holds a number outside the listed enumerators.
  return "error";
}

Json to_json(const ReplyAck& a) {
  Json j = Json::object();
  j["messageId"] = a.message_id;
  j["status"] = to_text(a.status);
  // Absent values leave their keys out here, whereas DiffSource and InboxMessage write an explicit
  // null.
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
  // Starting from an array makes an empty list come out as [] and not as null.
  Json arr = Json::array();
  for (const auto& m : messages) arr.push_back(to_json(m));
  return arr;
}

std::string dump_compact(const Json& value) {
  // An indent of -1 keeps the text on one line, and UTF-8 is written unescaped. Invalid UTF-8 is
  // replaced by U+FFFD, where the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// review_key builds map keys from this text, so changing the JSON names or layout also changes
// those keys.
std::string compact_json(const DiffSource& source) { return dump_compact(to_json(source)); }

// --- readers -----------------------------------------------------------------

Result<Verdict> read_verdict(const Json& v) {
  // Two shapes are accepted: the plain string "comment" and the map {"comment": null}.
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "comment") return Verdict::Comment;
    return fail(unknown_variant(s, kVerdicts));
  }
  if (v.is_object()) {
    // The size check also guarantees that begin() below points at an entry.
    if (v.size() != 1) return fail(std::string("invalid value: map, expected map with a single key"));
    auto it = v.begin();
    if (it.key() != "comment") return fail(unknown_variant(it.key(), kVerdicts));
    if (!it.value().is_null()) return fail(invalid_type(it.value(), "unit variant"));
    return Verdict::Comment;
  }
  return fail(invalid_type(v, "string or map"));
}

Result<DiffSource> read_diff_source(const Json& v) {
  const Json* tag = nullptr;
  if (v.is_object()) {
    auto it = v.find("kind");
    if (it == v.end()) return fail(missing_field("kind"));
    tag = &*it;
  } else if (v.is_array()) {
    if (v.empty()) return fail(missing_field("kind"));
    tag = &v[0];
  } else {
    return fail(invalid_type(v, "internally tagged enum DiffSource"));
  }
  // The tag is judged before the fields, so a wrong kind is reported ahead of any bad field. The
  // tag and kind both refer into v and copy nothing.
  if (!tag->is_string()) return fail(invalid_type(*tag, "variant identifier"));
  const auto& kind = tag->get_ref<const std::string&>();

  if (kind == "workingTree") {
    // With no fields, an object may carry extra keys, which are skipped, but an array must be
    // exactly ["workingTree"].
    auto r = read_fields(v, "struct variant DiffSource::WorkingTree", {}, false, "kind");
    if (!r) return fail(r.error());
    return DiffSource{DiffSource::WorkingTree{}};
  }
  if (kind == "commit") {
    DiffSource::Commit c;
    Field fields[] = {field("rev", c.rev)};
    auto r = read_fields(v, "struct variant DiffSource::Commit", fields, false, "kind");
    if (!r) return fail(r.error());
    return DiffSource{std::move(c)};
  }
  if (kind == "range") {
    DiffSource::Range rg;
    Field fields[] = {field("base", rg.base), field("head", rg.head)};
    auto r = read_fields(v, "struct variant DiffSource::Range", fields, false, "kind");
    if (!r) return fail(r.error());
    return DiffSource{std::move(rg)};
  }
  if (kind == "branchVsBase") {
    DiffSource::BranchVsBase b;
    Field fields[] = {optional_field("base", b.base)};
    // An object may omit base, but an array may not: ["branchVsBase"] fails with length 0, while
    // ["branchVsBase", null] reads as no base.
    auto r = read_fields(v, "struct variant DiffSource::BranchVsBase", fields, false, "kind");
    if (!r) return fail(r.error());
    return DiffSource{std::move(b)};
  }
  return fail(unknown_variant(kind, kKinds));
}

namespace {
Status<> read_source_field(const Json& v, DiffSource& out) {
  auto r = read_diff_source(v);
  if (!r) return fail(r.error());
  out = std::move(*r);
  return Ok{};
}
}  // namespace

Result<ReviewState> read_review_state(const Json& v) {
  ReviewState s;
  // The table order is also the array layout, so moving an entry changes which arrays are
  // accepted. The source entry is spelled out because read_into has no overload for DiffSource.
  Field fields[] = {
      field("repo", s.repo),
      {"source", false, [&s](const Json& j) { return read_source_field(j, s.source); }},
      field("viewed", s.viewed),
      field("totalFiles", s.total_files),
      field("comments", s.comments),
  };
  auto r = read_fields(v, "struct ReviewState", fields, false);
  if (!r) return fail(r.error());
  return s;
}

Result<ReviewComment> read_review_comment(const Json& v) {
  ReviewComment c;
  Field fields[] = {
      field("id", c.id),           field("file", c.file),
      optional_field("hunk", c.hunk), optional_field("selection", c.selection),
      field("verdict", c.verdict), field("body", c.body),
      field("sent", c.sent),
  };
  // hunk and selection may be absent, but required fields follow them, so a short array still
  // fails: with only id and file it stops at position 4, the verdict.
  auto r = read_fields(v, "struct ReviewComment", fields, true);
  if (!r) return fail(r.error());
  return c;
}

Result<ReviewFeedback> read_review_feedback(const Json& v) {
  ReviewFeedback f;
  Field fields[] = {
      field("messageId", f.message_id),
      field("repo", f.repo),
      field("file", f.file),
      optional_field("hunk", f.hunk),
      optional_field("selection", f.selection),
      field("verdict", f.verdict),
      field("body", f.body),
      optional_field("targetSessionId", f.target_session_id),
  };
  // The target session is the last of eight fields, so an array of seven values is accepted and
  // leaves it empty.
  auto r = read_fields(v, "struct ReviewFeedback", fields, true);
  if (!r) return fail(r.error());
  return f;
}

}  // namespace tavro::review
