/*
 * Speaks JSON-RPC, one message per line, over a pair of file descriptors. serve reads lines on its
 * own thread, handle_line enforces the handshake and passes messages on, and tool calls run on the
 * worker pool and answer through finish_call. out_lock_ keeps output lines whole; calls_lock_
 * guards the table of open calls and the count running_. The handshake goes from AwaitInitialize
 * through AwaitInitialized to Running. The service must be owned by a shared_ptr, because
 * start_tool_call uses shared_from_this.
 */
#include "mcp/server.h"

#include <unistd.h>

#include <chrono>
#include <exception>

#include "mcp/jsonrpc.h"
#include "mcp/log.h"
#include "core/platform/fd.h"
#include "core/platform/thread_pool.h"

namespace tavro::mcp {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;

// Calls still running when the input ends get this long to answer.
constexpr auto kDrainGrace = std::chrono::milliseconds(1000);

// The JSON text keeps types apart: the number 1 gives 1, while the string "1" gives "1" with its
// quotes.
std::string id_key(const json& id) { return id.dump(); }

}  // namespace

McpService::McpService(std::shared_ptr<const BridgeServer> server, int in_fd, int out_fd, ThreadPool& workers)
    : server_(std::move(server)), in_fd_(in_fd), out_fd_(out_fd), workers_(workers) {}

// The lock is held for the whole line, so answers from workers and the reading thread do not mix.
// One failed write sets out_closed_, and later lines are dropped without touching the descriptor.
bool McpService::write(std::string_view line) {
  std::lock_guard guard(out_lock_);
  if (out_closed_) return false;
  if (!posix::write_all(out_fd_, line)) out_closed_ = true;
  return !out_closed_;
}

Status<> McpService::notify(std::string_view method, const ordered_json& params) {
  if (!write(jsonrpc::notification_line(method, jsonrpc::dump(params))))
    return fail(std::string("the connection to the client is closed"));
  return Ok{};
}

// Succeeds only if the input ends after the handshake is complete.
Status<> McpService::serve() {
  jsonrpc::LineReader reader([fd = in_fd_](char* buf, size_t n) { return ::read(fd, buf, n); });
  std::string line;
  while (true) {
    auto got = reader.next(line);
    if (got == jsonrpc::LineReader::Got::End) break;
    if (got == jsonrpc::LineReader::Got::TooLong) {
      log::warn("discarded a message line over the size limit", {{"limit_bytes", std::to_string(jsonrpc::kMaxLine)}});
      // The id of a discarded line is unknown, so the error carries a null id. After initialize
      // the connection goes on with the next line.
      write(jsonrpc::error_line(nullptr, jsonrpc::kParseError, "Parse error: message too large"));
      if (stage_ == Stage::AwaitInitialize)
        return fail(std::string("expected an initialize request, got an oversized line"));
      continue;
    }
    auto handled = handle_line(line);
    // handle_line fails only while waiting for initialize. No call can have started by then, so
    // leaving without drain_calls loses nothing.
    if (!handled) return handled;
  }
  drain_calls();
  if (stage_ == Stage::AwaitInitialize)
    return fail(std::string("connection closed before the initialize request"));
  if (stage_ == Stage::AwaitInitialized)
    return fail(std::string("connection closed before the initialized notification"));
  return Ok{};
}

void McpService::drain_calls() {
  std::unique_lock guard(calls_lock_);
  // Waiting releases calls_lock_, which finish_call needs to lower running_. The wait ends at zero
  // or after the grace time, whichever comes first.
  calls_done_.wait_for(guard, kDrainGrace, [this] { return running_ == 0; });
  // Whatever is still running answers into the void.
  for (auto& [key, cancelled] : calls_) cancelled = true;
}

Status<> McpService::handle_line(std::string_view line) {
  // Blank lines between messages carry nothing.
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return Ok{};
  auto msg = jsonrpc::classify(line);
  using Kind = jsonrpc::Message::Kind;

  if (msg.kind == Kind::Invalid) {
    // A bad message gets an error answer but does not end the connection once initialize has been
    // seen.
    write(jsonrpc::error_line(msg.id, msg.error_code, msg.error));
    // Answered, but it is still not the initialize the handshake needs.
    if (stage_ == Stage::AwaitInitialize)
      return fail("expected an initialize request, got " +
                  std::string(msg.error_code == jsonrpc::kParseError ? "an unparsable line" : "an invalid message"));
    return Ok{};
  }
  // Before initialize, only a ping is answered without moving the handshake; anything else but
  // initialize ends the connection.
  if (stage_ == Stage::AwaitInitialize) {
    bool is_request = msg.kind == Kind::Request;
    if (is_request && msg.method == "ping") {
      write(jsonrpc::result_line(msg.id, "{}"));
      return Ok{};
    }
    if (!is_request || msg.method != "initialize") {
      std::string what = msg.kind == Kind::Response ? std::string("a response")
                                                    : (is_request ? "request " : "notification ") + msg.method;
      return fail("expected an initialize request, got " + what);
    }
  }
  switch (msg.kind) {
    case Kind::Request: handle_request(msg.method, msg.id, msg.params); break;
    case Kind::Notification: handle_notification(msg.method, msg.params); break;
    default: break;  // we send no requests, so answers are unexpected; ignore them
  }
  return Ok{};
}

void McpService::handle_request(const std::string& method, const json& id, json& params) {
  if (method == "initialize") {
    // A repeated initialize is answered again but does not set the handshake back.
    if (stage_ == Stage::AwaitInitialize) stage_ = Stage::AwaitInitialized;
    write(jsonrpc::result_line(id, jsonrpc::dump(server_->initialize(params))));
    return;
  }
  if (method == "ping") {
    write(jsonrpc::result_line(id, "{}"));
    return;
  }
  if (method == "tools/list") {
    if (!params.is_null() && !params.is_object()) {
      write(jsonrpc::error_line(id, jsonrpc::kInvalidParams, "Invalid params: expected an object"));
      return;
    }
    // The list is already JSON text, so it goes into the result without a dump.
    write(jsonrpc::result_line(id, server_->list_tools_json()));
    return;
  }
  if (method == "tools/call") {
    start_tool_call(id, params);
    return;
  }
  write(jsonrpc::error_line(id, jsonrpc::kMethodNotFound, "Method not found"));
}

void McpService::handle_notification(const std::string& method, const json& params) {
  if (method == "notifications/initialized") {
    // The stage leaves AwaitInitialized here, so the callback runs at most once, on the reading
    // thread. An early or repeated notification is ignored.
    if (stage_ == Stage::AwaitInitialized) {
      stage_ = Stage::Running;
      if (on_initialized_) on_initialized_();
    }
    return;
  }
  if (method == "notifications/cancelled" && params.is_object()) {
    auto rid = params.find("requestId");
    if (rid == params.end() || !(rid->is_string() || rid->is_number_integer())) return;
    std::lock_guard guard(calls_lock_);
    // This only marks the call: the handler runs on and finish_call drops its answer. The entry
    // stays until then, so its id cannot be used again meanwhile.
    if (auto it = calls_.find(id_key(*rid)); it != calls_.end()) it->second = true;
  }
  // Other notifications need nothing from us.
}

// Checks the request on the reading thread, records the call, then hands it to a worker. Every
// refusal comes before the call is recorded, so there is nothing to undo.
void McpService::start_tool_call(const json& id, json& params) {
  std::string key = id_key(id);
  {
    // Two calls under one id could not be told apart; the first keeps it.
    std::lock_guard guard(calls_lock_);
    if (calls_.count(key)) {
      // write takes out_lock_ while calls_lock_ is held, so code holding out_lock_ must not take
      // calls_lock_.
      write(jsonrpc::error_line(id, jsonrpc::kInvalidRequest, "Invalid Request: duplicate id"));
      return;
    }
  }
  if (!params.is_object()) {
    write(jsonrpc::error_line(id, jsonrpc::kInvalidParams, "Invalid params: expected an object"));
    return;
  }
  auto name = params.find("name");
  if (name == params.end() || !name->is_string()) {
    write(jsonrpc::error_line(id, jsonrpc::kInvalidParams, "Invalid params: missing field `name`"));
    return;
  }
  auto arguments = params.find("arguments");
  if (arguments != params.end() && !arguments->is_object() && !arguments->is_null()) {
    write(jsonrpc::error_line(id, jsonrpc::kInvalidParams, "Invalid params: `arguments` must be an object"));
    return;
  }
  // No tool declares task support. An unknown name is not refused here:
  // the call itself answers "tool not found".
  if (params.contains("task") && server_->get_tool(name->get<std::string>())) {
    write(jsonrpc::error_line(id, jsonrpc::kInvalidParams, "Tool does not support task-based invocation"));
    return;
  }

  {
    // The duplicate check above still holds although the lock was released, since workers only
    // remove entries. The call must be recorded before it is posted: a fast worker would otherwise
    // find no entry, treat the call as cancelled and lower running_ too early.
    std::lock_guard guard(calls_lock_);
    calls_[key] = false;
    ++running_;
  }
  // Moved, not copied: the arguments are the client's and may be large.
  auto call = std::make_shared<std::pair<std::string, json>>(
      name->get<std::string>(),
      arguments != params.end() && arguments->is_object() ? std::move(*arguments) : json::object());
  // `self` keeps the service alive while the task waits in the pool, and `answer` holds it too for
  // a handler that answers later.
  workers_.post([this, self = shared_from_this(), call, key, id] {
    // A handler answers once; a throw after its answer must not answer again.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto answer = [this, self, key, id, answered](CallOutcome outcome) {
      // exchange returns the old value, so only the first answer passes, whichever thread it comes
      // from.
      if (!answered->exchange(true)) finish_call(key, id, std::move(outcome));
    };
    try {
      // The task owns the arguments and `answer` does not, so a handler that answers after
      // returning must not keep this pointer.
      server_->call_tool(call->first, &call->second, answer);
    } catch (const std::exception& e) {
      // A throw still counts as an answer; without one the entry would stay and drain_calls would
      // wait out its full grace time.
      answer(fail(internal_error(e.what())));
    } catch (...) {
      answer(fail(internal_error("unknown exception")));
    }
  });
}

// Works in three steps: takes the call out of the table, writes the answer without holding
// calls_lock_, then lowers running_.
void McpService::finish_call(const std::string& key, const json& id, CallOutcome outcome) {
  bool cancelled;
  {
    std::lock_guard guard(calls_lock_);
    auto it = calls_.find(key);
    // A missing entry counts as cancelled, so nothing is sent for it.
    cancelled = it == calls_.end() || it->second;
    if (it != calls_.end()) calls_.erase(it);
  }
  if (!cancelled) {
    if (outcome) {
      // The ordered type keeps `content` before `isError` in the output.
      ordered_json result = {{"content", ordered_json::array({{{"type", "text"}, {"text", *outcome}}})},
                             {"isError", false}};
      write(jsonrpc::result_line(id, jsonrpc::dump(result)));
    } else {
      write(jsonrpc::error_line(id, outcome.error().code, outcome.error().message));
    }
  }
  {
    std::lock_guard guard(calls_lock_);
    // Lowered only after the write, so when drain_calls sees zero, the answers have been written
    // too.
    --running_;
  }
  calls_done_.notify_all();
}

}  // namespace tavro::mcp
