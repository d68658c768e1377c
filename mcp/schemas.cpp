/*
 * Builds the JSON Schema document of each argument record from static field tables. record_doc
 * picks the table, build_object turns it into an object schema and gathers named types on the
 * side, and build_document adds the dialect and those definitions. record_input_schema keeps the
 * finished documents per thread. The descriptions are part of the published output, which the
 * tests compare byte for byte.
 */
#include "mcp/schemas.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::mcp {
namespace {
using nlohmann::json;

constexpr const char* kDialect = "https://json-schema.org/draft/2020-12/schema";

// The kind decides both the JSON type of a field and whether it is listed as required.
enum class FieldKind { RequiredText, OptionalText, RequiredReplyStatus, OptionalSourceArg };

struct FieldDoc {
  const char* key;
  FieldKind kind;
  const char* description;
};

// The order of the fields shows only in the `required` array, because nlohmann::json sorts object
// keys.
struct RecordDoc {
  std::vector<FieldDoc> fields;
};

// Only `kind` is required, since it decides which of the refs apply.
const RecordDoc& source_arg_doc() {
  static const RecordDoc d{{
      {"kind", FieldKind::RequiredText, "One of: \"workingTree\", \"commit\", \"range\", \"branchVsBase\"."},
      {"rev", FieldKind::OptionalText, "Commit-ish for kind \"commit\"."},
      {"base", FieldKind::OptionalText, "Base ref for kind \"range\"."},
      {"head", FieldKind::OptionalText, "Head ref for kind \"range\"."},
  }};
  return d;
}

const RecordDoc& record_doc(ArgRecord r) {
  static const RecordDoc open_diff{{
      {"path", FieldKind::RequiredText, "Absolute path to the repository (or a file inside it) to review."},
      {"source", FieldKind::OptionalSourceArg, "What to show. Defaults to the working tree when omitted."},
  }};
  static const RecordDoc review_state{{
      {"path", FieldKind::RequiredText, "Absolute path to the repository whose review state you want."},
  }};
  // No fields, so its schema gets neither `properties` nor `required`.
  static const RecordDoc wait{{}};
  static const RecordDoc reply{{
      {"status", FieldKind::RequiredReplyStatus, "One of: received, working, completed, error."},
      {"detail", FieldKind::OptionalText,
       "Optional human-readable detail (what you changed, or why you're blocked)."},
      {"message_id", FieldKind::OptionalText,
       "The message_id from the channel notification you're acknowledging, so the\nreviewer's app can correlate "
       "this reply to their comment."},
  }};
  switch (r) {
    case ArgRecord::OpenDiff: return open_diff;
    case ArgRecord::GetReviewState: return review_state;
    case ArgRecord::WaitForComment: return wait;
    case ArgRecord::TavroReply: return reply;
  }
  return wait;
}

// Builds one object schema; named types go into `defs` at their first use.
json build_object(const RecordDoc& doc, json& defs) {
  json schema = {{"type", "object"}};
  for (const auto& f : doc.fields) {
    json field;
    switch (f.kind) {
      case FieldKind::RequiredText: field = {{"type", "string"}}; break;
      case FieldKind::OptionalText:
        // An agent may leave the field out or send null; the default makes both mean the same.
        field = {{"type", json::array({"string", "null"})}, {"default", nullptr}};
        break;
      case FieldKind::RequiredReplyStatus:
        // The definition is stored once under its name, and each field that uses it carries only a
        // reference.
        if (!defs.contains("ReplyStatus")) {
          defs["ReplyStatus"] = {{"description", "Status an agent reports back through the channel reply tool."},
                                 {"enum", json::array({"received", "working", "completed", "error"})},
                                 {"type", "string"}};
        }
        field = {{"$ref", "#/$defs/ReplyStatus"}};
        break;
      case FieldKind::OptionalSourceArg:
        // This recursion ends after one level: the nested record has text fields only.
        if (!defs.contains("SourceArg")) defs["SourceArg"] = build_object(source_arg_doc(), defs);
        field = {{"anyOf", json::array({json{{"$ref", "#/$defs/SourceArg"}}, json{{"type", "null"}}})}};
        break;
    }
    // Also set next to `$ref`; the 2020-12 dialect allows other keywords beside a reference.
    field["description"] = f.description;
    // Indexing creates `properties` with the first field, and push_back below creates `required`
    // in the same way, so neither ever appears empty.
    schema["properties"][f.key] = std::move(field);
    if (f.kind == FieldKind::RequiredText || f.kind == FieldKind::RequiredReplyStatus)
      schema["required"].push_back(f.key);
  }
  return schema;
}

json build_document(ArgRecord r) {
  json defs = json::object();
  json doc = build_object(record_doc(r), defs);
  doc["$schema"] = kDialect;
  // Left out when no field used a named type, as with GetReviewState and WaitForComment.
  if (!defs.empty()) doc["$defs"] = std::move(defs);
  // Published documents carry no title or root description.
  doc.erase("title");
  doc.erase("description");
  // build_object sets this type itself, so the throw guards the invariant against later changes to
  // the code above.
  if (!doc.contains("type") || doc["type"] != "object") {
    throw std::logic_error("Invalid input schema for `" + std::string(arg_record_type_name(r)) +
                           "`: the root type is not \"object\"");
  }
  return doc;
}

}  // namespace

std::string_view arg_record_type_name(ArgRecord r) {
  switch (r) {
    case ArgRecord::OpenDiff: return "tavro_mcp::server::OpenDiffArgs";
    case ArgRecord::GetReviewState: return "tavro_mcp::server::GetReviewStateArgs";
    case ArgRecord::WaitForComment: return "tavro_mcp::server::WaitForCommentArgs";
    case ArgRecord::TavroReply: return "tavro_mcp::server::TavroReplyArgs";
  }
  return {};
}

// Each thread has its own memo, so no lock is needed, at the price of one build per thread and
// record. If building throws, nothing is stored and the next call tries again.
SchemaDoc record_input_schema(ArgRecord r) {
  thread_local std::map<ArgRecord, SchemaDoc> memo;
  auto it = memo.find(r);
  if (it != memo.end()) return it->second;
  auto doc = std::make_shared<const json>(build_document(r));
  // Stores a second owner of the same document, so callers may keep theirs after the thread and
  // its memo are gone.
  memo.emplace(r, doc);
  return doc;
}

// One document for all threads, as the language initialises a local static once. Unlike the
// document for WaitForComment, it has an empty `properties` and no `$schema`.
SchemaDoc empty_input_schema() {
  static const SchemaDoc doc =
      std::make_shared<const json>(json{{"properties", json::object()}, {"type", "object"}});
  return doc;
}

}  // namespace tavro::mcp
