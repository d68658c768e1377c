#include "mcp/args.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <span>
#include <vector>

namespace tavro::mcp {
namespace {
using nlohmann::json;

std::string invalid_type(const json& v, std::string_view expected) {
  return "invalid type: " + describe_value(v) + ", expected " + std::string(expected);
}

// A float as the reader prints it: shortest round-trip digits, never an
// exponent, always with a decimal point.
std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, end);
  // Split "d.ddde±x" into sign, digits and exponent, then place the point.
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  size_t e = sci.find('e');
  std::string mant = sci.substr(0, e);
  int exp = std::stoi(sci.substr(e + 1));
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  std::string out;
  int point = 1 + exp;  // digits before the decimal point
  if (point <= 0) {
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0') + ".0";
  } else {
    out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  return neg ? "-" + out : out;
}

Result<std::string> required_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return fail(invalid_type(v, "a string"));
}

Result<std::optional<std::string>> optional_text(const json& v) {
  if (v.is_null()) return std::optional<std::string>();
  if (v.is_string()) return std::optional<std::string>(v.get<std::string>());
  return fail(invalid_type(v, "a string"));
}

// One field of a record: its keys, whether it must be given, and how its
// value is read into the record. The reader leaves the field unset when the
// value means "not given".
template <class Rec>
struct FieldSpec {
  std::string_view key;
  std::string_view alias;  // a second key that fills the same field, or empty
  bool required;
  std::function<Status<>(Rec&, const json&)> read;
};

template <class Rec>
Result<Rec> decode_record(const json& v, std::string_view name, std::span<const FieldSpec<Rec>> fields) {
  Rec rec{};
  std::vector<bool> seen(fields.size(), false);
  if (v.is_object()) {
    // Plain json keeps its members sorted by key, which is the visiting order.
    for (const auto& [key, value] : v.items()) {
      size_t i = 0;
      for (; i < fields.size(); ++i)
        if (key == fields[i].key || (!fields[i].alias.empty() && key == fields[i].alias)) break;
      if (i == fields.size()) continue;
      if (seen[i]) return fail("duplicate field `" + std::string(fields[i].key) + "`");
      seen[i] = true;
      auto read = fields[i].read(rec, value);
      if (!read) return fail(read.error());
    }
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required && !seen[i]) return fail("missing field `" + std::string(fields[i].key) + "`");
    return rec;
  }
  if (v.is_array()) {
    size_t n = v.size();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i >= n) {
        if (fields[i].required) {
          return fail("invalid length " + std::to_string(i) + ", expected struct " + std::string(name) + " with " +
                      std::to_string(fields.size()) + (fields.size() == 1 ? " element" : " elements"));
        }
        continue;
      }
      auto read = fields[i].read(rec, v[i]);
      if (!read) return fail(read.error());
    }
    if (n > fields.size()) return fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    return rec;
  }
  return fail(invalid_type(v, "struct " + std::string(name)));
}

template <class Rec>
FieldSpec<Rec> required_text_field(std::string_view key, std::string Rec::*member) {
  return {key, {}, true, [member](Rec& r, const json& v) -> Status<> {
            auto t = required_text(v);
            if (!t) return fail(t.error());
            r.*member = std::move(*t);
            return Ok{};
          }};
}

template <class Rec>
FieldSpec<Rec> optional_text_field(std::string_view key, std::optional<std::string> Rec::*member,
                                   std::string_view alias = {}) {
  return {key, alias, false, [member](Rec& r, const json& v) -> Status<> {
            auto t = optional_text(v);
            if (!t) return fail(t.error());
            r.*member = std::move(*t);
            return Ok{};
          }};
}

const std::vector<FieldSpec<SourceArg>>& source_fields() {
  static const std::vector<FieldSpec<SourceArg>> f = {
      required_text_field<SourceArg>("kind", &SourceArg::kind),
      optional_text_field<SourceArg>("rev", &SourceArg::rev),
      optional_text_field<SourceArg>("base", &SourceArg::base),
      optional_text_field<SourceArg>("head", &SourceArg::head),
  };
  return f;
}

const std::vector<FieldSpec<OpenDiffArgs>>& open_diff_fields() {
  static const std::vector<FieldSpec<OpenDiffArgs>> f = {
      required_text_field<OpenDiffArgs>("path", &OpenDiffArgs::path),
      {"source", {}, false,
       [](OpenDiffArgs& r, const json& v) -> Status<> {
         if (v.is_null()) return Ok{};
         auto s = decode_source_arg(v);
         if (!s) return fail(s.error());
         r.source = std::move(*s);
         return Ok{};
       }},
  };
  return f;
}

const std::vector<FieldSpec<GetReviewStateArgs>>& review_state_fields() {
  static const std::vector<FieldSpec<GetReviewStateArgs>> f = {
      required_text_field<GetReviewStateArgs>("path", &GetReviewStateArgs::path),
  };
  return f;
}

const std::vector<FieldSpec<TavroReplyArgs>>& reply_fields() {
  static const std::vector<FieldSpec<TavroReplyArgs>> f = {
      {"status", {}, true,
       [](TavroReplyArgs& r, const json& v) -> Status<> {
         auto s = decode_reply_status(v);
         if (!s) return fail(s.error());
         r.status = *s;
         return Ok{};
       }},
      optional_text_field<TavroReplyArgs>("detail", &TavroReplyArgs::detail),
      optional_text_field<TavroReplyArgs>("message_id", &TavroReplyArgs::message_id, "messageId"),
  };
  return f;
}

Result<ReplyStatus> status_from_word(const std::string& word) {
  static constexpr std::pair<std::string_view, ReplyStatus> kWords[] = {
      {"received", ReplyStatus::Received},
      {"working", ReplyStatus::Working},
      {"completed", ReplyStatus::Completed},
      {"error", ReplyStatus::Error},
  };
  for (const auto& [w, s] : kWords)
    if (word == w) return s;
  return fail("unknown variant `" + word + "`, expected one of `received`, `working`, `completed`, `error`");
}

}  // namespace

std::string describe_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    case json::value_t::string: return "string " + debug_quoted(v.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "map";
  }
}

Result<ReplyStatus> decode_reply_status(const json& v) {
  if (v.is_string()) return status_from_word(v.get<std::string>());
  if (v.is_object()) {
    if (v.size() != 1) return fail(std::string("invalid value: map, expected map with a single key"));
    auto it = v.begin();
    auto s = status_from_word(it.key());
    if (!s) return s;
    if (!it.value().is_null()) return fail(invalid_type(it.value(), "unit"));
    return s;
  }
  return fail(invalid_type(v, "string or map"));
}

Result<SourceArg> decode_source_arg(const json& v) {
  const auto& f = source_fields();
  return decode_record<SourceArg>(v, "SourceArg", f);
}

Result<OpenDiffArgs> decode_open_diff_args(const json& v) {
  const auto& f = open_diff_fields();
  return decode_record<OpenDiffArgs>(v, "OpenDiffArgs", f);
}

Result<GetReviewStateArgs> decode_get_review_state_args(const json& v) {
  const auto& f = review_state_fields();
  return decode_record<GetReviewStateArgs>(v, "GetReviewStateArgs", f);
}

Result<WaitForCommentArgs> decode_wait_for_comment_args(const json& v) {
  static const std::vector<FieldSpec<WaitForCommentArgs>> none;
  return decode_record<WaitForCommentArgs>(v, "WaitForCommentArgs", none);
}

Result<TavroReplyArgs> decode_tavro_reply_args(const json& v) {
  const auto& f = reply_fields();
  return decode_record<TavroReplyArgs>(v, "TavroReplyArgs", f);
}

}  // namespace tavro::mcp
