#pragma once
// The JSON Schema documents that describe each tool's arguments to agents.
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavro::mcp {

// The argument records that publish a schema.
enum class ArgRecord { OpenDiff, GetReviewState, WaitForComment, TavroReply };

// The record's type name as the schema-building invariant names it.
std::string_view arg_record_type_name(ArgRecord r);

// A published document: immutable, shared by reference count.
using SchemaDoc = std::shared_ptr<const nlohmann::json>;

// The record's document, built once per thread and shared from then on.
SchemaDoc record_input_schema(ArgRecord r);

// The fixed document of a tool without arguments.
SchemaDoc empty_input_schema();

}  // namespace tavro::mcp
