#pragma once
// The command boundary: the page calls a back-end command by name with a JSON
// object of camelCase arguments and gets one answer, a JSON value or an error
// text. Both hosts (the window and tools/tavro-cmd) hand every call that is
// not a framework plugin's to dispatch_command.
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/host/value.h"
#include "core/platform/result.h"

namespace tavro::commands {

using Json = nlohmann::ordered_json;

struct AppState;  // app/commands/app_state.h

// Raw bytes sent in place of a JSON object. No command reads them: every
// argument read of such a call fails with the bytes-payload text.
struct Bytes {
  std::string data;
};

// A call's arguments: a JSON object (anything else reads as having no keys)
// or a byte payload.
using Args = std::variant<Json, Bytes>;

// A command's value: a tree, or text already encoded (diffs), which the hosts
// write out as it is (app/host/value.h).
using Value = host::Value;

// The answer: the command's value, or the error text that the page gets as
// the rejection, unchanged. Called exactly once per handled call, from the
// event-loop thread (loop commands, before dispatch_command returns) or from a
// worker thread (task commands). Serialise the value in the callback, off the
// event loop, and hop to the event loop yourself if you must.
using Answer = Result<Value, std::string>;
using Reply = std::function<void(Answer)>;

// Runs the command `name` (compared byte for byte) with `args`. Returns false,
// without calling `reply`, when no command has that name: the host then
// answers command_not_found(name). Returns true for every known name, also
// when the call is rejected for a bad argument or a failing body.
bool dispatch_command(AppState& app, std::string_view name, Args args, Reply reply);

// The host's rejection of a name that dispatch_command did not handle.
std::string command_not_found(std::string_view name);

// Where a command runs: loop commands inside dispatch_command on the calling
// (event-loop) thread, task commands on one of AppState's worker pools.
enum class Runs { loop, task };

// For hosts and tests: whether `name` is a command, and where it runs.
bool is_command(std::string_view name);
Runs runs_on(std::string_view name);  // only for names where is_command holds
std::vector<std::string_view> command_names();  // in table order

}  // namespace tavro::commands
