#pragma once
// The words in which our JSON readers refuse a value: the command layer's
// arguments, the review records and the sidecar's tool arguments all report
// through these, so one value reads the same everywhere ("invalid type:
// floating point `100000000000000000000.0`, expected a string").
//
// The templates take either nlohmann::json (members sorted) or
// nlohmann::ordered_json (members as sent).
//
// Also how JSON text is written for the web page: as ASCII, with stretches
// the page may read apart.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/result.h"

namespace tavro::json_text {

// A number as the messages print it: the shortest digits that read back as
// the same double, never an exponent, always a decimal point ("1.5",
// "-0.0", "100000000000000000000.0").
std::string float_text(double d);

// `text` between double quotes, with a backslash before " and \, the
// escapes \t \r \n \0, and \u{hex} for every other character a reader could
// not see (controls, format characters, combining marks). Invalid UTF-8 is
// replaced first.
std::string debug_quote(std::string_view text);

// --- text for the page -------------------------------------------------------

// Compact JSON text (valid UTF-8) with every non-ASCII character written as
// a \u escape: the same value once parsed, and a one-byte string in the
// page, which is far cheaper to make and to hand to the web process than a
// two-byte one.
std::string ascii_json(std::string text);
// The same for a piece of such text, added to `out`.
void append_ascii_json(std::string& out, std::string_view text);
// JSON text with every \u escape of a lone UTF-16 surrogate made \ufffd.
std::string without_lone_surrogates(std::string text);

// A stretch of a text: `size` bytes from `offset`.
struct Stretch {
  std::size_t offset = 0;
  std::size_t size = 0;

  friend bool operator==(const Stretch&, const Stretch&) = default;
};

// --- the texts ---------------------------------------------------------------

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown variant `x`, expected `a`" or "..., expected one of `a`, `b`".
std::string unknown_variant(std::string_view got, std::span<const std::string_view> names);
// "invalid length {n}, expected {expected}".
std::string invalid_length(std::size_t n, std::string_view expected);

// How a message names a value it found: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
template <class Json>
std::string describe(const Json& v) {
  using T = typename Json::value_t;
  switch (v.type()) {
    case T::null: return "null";
    case T::boolean: return v.template get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_integer: return "integer `" + std::to_string(v.template get<std::int64_t>()) + "`";
    case T::number_unsigned: return "integer `" + std::to_string(v.template get<std::uint64_t>()) + "`";
    case T::number_float: return "floating point `" + float_text(v.template get<double>()) + "`";
    case T::string: return "string " + debug_quote(v.template get_ref<const std::string&>());
    case T::array: return "sequence";
    case T::object: return "map";
    case T::binary: return "byte array";
    case T::discarded: break;
  }
  return "unknown value";
}

template <class Json>
  requires nlohmann::detail::is_basic_json<Json>::value
std::string invalid_type(const Json& v, std::string_view expected) {
  return invalid_type(describe(v), expected);
}

// --- plain values ------------------------------------------------------------

template <class Json>
Result<std::string> read_text(const Json& v) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  return v.template get<std::string>();
}

// Null is none; otherwise a text.
template <class Json>
Result<std::optional<std::string>> read_optional_text(const Json& v) {
  if (v.is_null()) return std::optional<std::string>();
  auto t = read_text(v);
  if (!t) return fail(std::move(t.error()));
  return std::optional<std::string>(std::move(*t));
}

template <class Json>
Result<bool> read_bool(const Json& v) {
  if (!v.is_boolean()) return fail(invalid_type(v, "a boolean"));
  return v.template get<bool>();
}

// An integer written without fraction or exponent; a negative one is an
// invalid value, 3.0 an invalid type.
template <class Json>
Result<std::uint64_t> read_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.template get<std::uint64_t>();
  if (v.is_number_integer()) {
    auto i = v.template get<std::int64_t>();
    if (i < 0) return fail(invalid_value(describe(v), "u64"));
    return static_cast<std::uint64_t>(i);
  }
  return fail(invalid_type(v, "u64"));
}

// An enumeration without data: one of `names` as a string, or a map whose
// one key is such a name and whose value is null. Gives the name's index.
template <class Json>
Result<std::size_t> read_unit_variant(const Json& v, std::span<const std::string_view> names) {
  auto index = [&](const std::string& word) -> Result<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (word == names[i]) return i;
    return fail(unknown_variant(word, names));
  };
  if (v.is_string()) return index(v.template get_ref<const std::string&>());
  if (v.is_object()) {
    if (v.size() != 1) return fail(invalid_value("map", "map with a single key"));
    auto it = v.begin();
    auto i = index(it.key());
    if (!i) return i;
    if (!it.value().is_null()) return fail(invalid_type(it.value(), "unit"));
    return i;
  }
  return fail(invalid_type(v, "string or map"));
}

// --- records -----------------------------------------------------------------

// One field of a record: its key (and an alias that fills the same field),
// whether it must be given, and how its value is read.
template <class Json>
struct Field {
  std::string_view key;
  bool required;
  std::function<Status<>(const Json&)> read;
  std::string_view alias = {};
};

// A required field read into `out` by `read` (which gives a Result).
template <class Json, class T, class Reader>
Field<Json> field(std::string_view key, T& out, Reader read) {
  return {key, true, [&out, read](const Json& v) -> Status<> {
            auto r = read(v);
            if (!r) return fail(std::move(r.error()));
            out = std::move(*r);
            return Ok{};
          }};
}

// An optional field: absent or null is none, anything else goes to `read`.
template <class Json, class T, class Reader>
Field<Json> optional_field(std::string_view key, std::optional<T>& out, Reader read, std::string_view alias = {}) {
  return {key, false,
          [&out, read](const Json& v) -> Status<> {
            if (v.is_null()) {
              out.reset();
              return Ok{};
            }
            auto r = read(v);
            if (!r) return fail(std::move(r.error()));
            out = std::move(*r);
            return Ok{};
          },
          alias};
}

template <class Json>
Field<Json> text_field(std::string_view key, std::string& out) {
  return field<Json>(key, out, read_text<Json>);
}

template <class Json>
Field<Json> optional_text_field(std::string_view key, std::optional<std::string>& out, std::string_view alias = {}) {
  return optional_field<Json>(key, out, read_text<Json>, alias);
}

// How a record is read besides its fields.
struct RecordForm {
  std::string_view expected;  // "struct ReviewState"
  // In the array form, trailing optional fields may be left out.
  bool short_array_ok = true;
  // A key the caller has read already ("kind"); in the array form it is
  // the first element.
  std::string_view tag = {};
};

// Reads a record from an object, its keys visited in ascending byte order
// (unknown keys skipped unexamined, the first bad value wins, then the
// first missing required field), or from an array of the fields in order.
template <class Json>
Status<> read_record(const Json& v, const RecordForm& form, std::span<const Field<Json>> fields) {
  auto elements = [&] {
    return std::string(form.expected) + " with " + std::to_string(fields.size()) +
           (fields.size() == 1 ? " element" : " elements");
  };
  if (v.is_object()) {
    std::vector<typename Json::const_iterator> members;
    for (auto it = v.begin(); it != v.end(); ++it) members.push_back(it);
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
    std::vector<bool> seen(fields.size(), false);
    for (const auto& m : members) {
      const std::string& key = m.key();
      if (!form.tag.empty() && key == form.tag) continue;
      std::size_t i = 0;
      while (i < fields.size() && key != fields[i].key && (fields[i].alias.empty() || key != fields[i].alias)) ++i;
      if (i == fields.size()) continue;
      if (seen[i]) return fail(duplicate_field(fields[i].key));
      seen[i] = true;
      auto r = fields[i].read(m.value());
      if (!r) return r;
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required && !seen[i]) return fail(missing_field(fields[i].key));
    return Ok{};
  }
  if (v.is_array()) {
    std::size_t offset = form.tag.empty() ? 0 : 1;
    std::size_t count = v.size() > offset ? v.size() - offset : 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < count) {
        auto r = fields[i].read(v[i + offset]);
        if (!r) return r;
      } else if (fields[i].required || !form.short_array_ok) {
        return fail(invalid_length(i, elements()));
      }
    }
    if (count > fields.size()) return fail(invalid_length(count, "fewer elements in array"));
    return Ok{};
  }
  return fail(invalid_type(v, form.expected));
}

}  // namespace tavro::json_text
