/*
 * Publishes the tools and runs them. A row of kTools ties a name, description and schema to a
 * function that decodes the arguments and passes them, with a completion callback, to a
 * BridgeServer method. open_diff and wait_for_comment move their work to the blocking executor
 * through run_blocking; the others answer on the calling thread. A successful open_diff fills the
 * shared review slot, which check_inbox and wait_for_comment need before they ask the app
 * anything. Failures of a tool's work are answered as text, while unknown names, undecodable
 * arguments and escaped exceptions become a CallError.
 */
#include "mcp/tools.h"

#include <algorithm>
#include <exception>

#include "core/platform/json_text.h"
#include "mcp/args.h"
#include "mcp/jsonrpc.h"
#include "mcp/log.h"
#include "mcp/preflight.h"

namespace tavro::mcp {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;

// Clients read this text to learn the argument format, so the kinds listed here must stay in step
// with those to_diff_source accepts.
constexpr std::string_view kOpenDiffDescription =
    "Open (or focus) a diff in the Tavro review app for a human to review. `path` is the repo or a path in it. "
    "`source` selects what to show: `{kind:\"workingTree\"}` (uncommitted changes, the default), "
    "`{kind:\"commit\", rev:\"<sha|ref>\"}`, `{kind:\"range\", base:\"<ref>\", head:\"<ref>\"}`, "
    "`{kind:\"branchVsBase\", base:\"<ref>\"}`. Launches Tavro if it isn't running. In Claude Code, feedback "
    "arrives as `<channel source=\"tavro\" ...>` messages; in Codex call wait_for_comment and leave it pending. "
    "Acknowledge every comment with tavro_reply.";

constexpr std::string_view kGetReviewStateDescription =
    "Get the current review state for a repo open in Tavro: which files the human has marked viewed, review "
    "progress, and the comments they've queued or sent. Use this to poll where the review stands.";

constexpr std::string_view kWaitForCommentDescription =
    "Wait for review inbox work after opening a Tavro review. Before waiting it returns any unresolved comment for "
    "this exact agent session, so never discard a returned comment: call tavro_reply before waiting again.";

constexpr std::string_view kCheckInboxDescription =
    "Check the durable Tavro inbox for unresolved reviewer comments targeted to this agent session. Call after "
    "opening a review and periodically while reviewing. Returned comments remain until you send "
    "tavro_reply(status:\"completed\") for each one.";

constexpr std::string_view kTavroReplyDescription =
    "Acknowledge a reviewer comment that arrived as a <channel source=\"tavro\" ...> message. `status` is received "
    "| working | completed | error. Echo the `message_id` from the channel notification so the reviewer's app can "
    "show your progress against their comment. Put a concise, human-readable response to the reviewer in "
    "`detail`: Tavro renders it as the agent's response, not as hidden transport metadata.";

// Given as a normal text answer, not as an error, when the review slot is still empty.
constexpr std::string_view kOpenFirstInbox = "Open a diff with open_diff before checking the inbox.";
constexpr std::string_view kOpenFirstWait = "Open a diff with open_diff before waiting for reviewer comments.";

CallError decode_error(const std::string& text) {
  return {jsonrpc::kInvalidParams, "failed to deserialize parameters: " + text};
}

// The source check of open_diff: the change the arguments name, or why not.
Result<DiffSource> to_diff_source(const std::optional<SourceArg>& arg) {
  // Leaving out source means the same as kind "workingTree".
  if (!arg) return DiffSource::working_tree();
  const auto& k = arg->kind;
  if (k == "workingTree") return DiffSource::working_tree();
  if (k == "commit") {
    if (!arg->rev) return fail(std::string("source.kind \"commit\" requires \"rev\""));
    return DiffSource::commit(*arg->rev);
  }
  if (k == "range") {
    // Both ends are required: a range with only a base is refused here, before any git work.
    if (!arg->base || !arg->head) return fail(std::string("source.kind \"range\" requires \"base\" and \"head\""));
    return DiffSource::range(*arg->base, *arg->head);
  }
  // A missing base is passed on rather than refused, unlike for a range.
  if (k == "branchVsBase") return DiffSource::branch_vs_base(arg->base);
  // Kinds are compared exactly, so "WorkingTree" ends up here and is quoted back.
  return fail("unknown source.kind " + json_text::debug_quote(k));
}

// --- the tool table ------------------------------------------------------------

// A tool that takes an argument record: decode it, or answer the decoding
// failure without running the handler.
template <auto Decode, auto Handler>
void decoded(const BridgeServer& server, const json& raw, CallDone done) {
  // The done callback is used on one path only: either it gets the decoding failure here or it
  // moves on to the handler.
  auto args = Decode(raw);
  if (!args) return done(fail(decode_error(args.error())));
  (server.*Handler)(std::move(*args), std::move(done));
}

// A tool whose arguments are not looked at.
template <auto Handler>
void undecoded(const BridgeServer& server, const json&, CallDone done) {
  (server.*Handler)(std::move(done));
}

// Turns the record kind into a plain function without parameters, the form the input_schema column
// needs.
template <ArgRecord R>
SchemaDoc schema_of() {
  return record_input_schema(R);
}

// One row per tool, in the order tools are added: what tools/list publishes
// and the handler that tools/call runs.
struct ToolRow {
  std::string_view name;
  std::string_view description;
  // A function rather than a document, so that the table can be constexpr and a schema is made
  // when it is asked for.
  SchemaDoc (*input_schema)();
  // May call done before it returns, or leave that to a job on another thread; callers must be
  // ready for both.
  void (*run)(const BridgeServer&, const json& args, CallDone done);
};

// Names must be unique, since a lookup stops at the first match. A new tool needs a row here to be
// both listed and callable.
constexpr ToolRow kTools[] = {
    {"open_diff", kOpenDiffDescription, schema_of<ArgRecord::OpenDiff>,
     decoded<decode_open_diff_args, &BridgeServer::open_diff>},
    {"get_review_state", kGetReviewStateDescription, schema_of<ArgRecord::GetReviewState>,
     decoded<decode_get_review_state_args, &BridgeServer::get_review_state>},
    {"wait_for_comment", kWaitForCommentDescription, schema_of<ArgRecord::WaitForComment>,
     decoded<decode_wait_for_comment_args, &BridgeServer::wait_for_comment>},
    {"check_inbox", kCheckInboxDescription, empty_input_schema, undecoded<&BridgeServer::check_inbox>},
    {"tavro_reply", kTavroReplyDescription, schema_of<ArgRecord::TavroReply>,
     decoded<decode_tavro_reply_args, &BridgeServer::tavro_reply>},
};

// The row named `name`, byte for byte.
const ToolRow* find_tool(std::string_view name) {
  for (const auto& t : kTools)
    if (t.name == name) return &t;
  return nullptr;
}

}  // namespace

const std::string_view kInstructions =
    "Tavro is a human-in-the-loop code-review app. Open a diff for the reviewer with open_diff. In Claude Code, "
    "comments arrive as <channel source=\"tavro\" ...> tags; in Codex, call wait_for_comment after opening and "
    "leave it pending. Read each comment, act on it, and acknowledge it with tavro_reply: status received when "
    "seen, working while addressing it, completed when done, error if it can't be done. Every reply's detail must "
    "be a concise, human-readable response for the reviewer. Echo the message_id so the reviewer sees your "
    "progress and response next to the comment.";

// The cause goes to the log alone; the client gets a fixed message that reveals nothing of it.
CallError internal_error(std::string_view what) {
  log::error("tool call failed", {{"error", what}});
  return {jsonrpc::kInternalError, "Internal error"};
}

// Ignores case for ASCII letters only, independent of the locale. "Codex-MCP-Client" matches;
// "codex-mcp-client-2" already fails on its length.
bool is_codex_client(std::string_view name) {
  static constexpr std::string_view kCodex = "codex-mcp-client";
  if (name.size() != kCodex.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kCodex[i]) return false;
  }
  return true;
}

// Absent parts are left out, and an empty detail counts as absent: message id m1 with detail ""
// ends in ", message_id=m1". The detail is quoted because it is free text.
std::string ack_summary(ReplyStatus status, const std::optional<std::string>& message_id,
                        const std::optional<std::string>& detail) {
  std::string s = "Acknowledged: status=" + std::string(review::to_text(status));
  if (message_id) s += ", message_id=" + *message_id;
  if (detail && !detail->empty()) s += ", detail=" + json_text::debug_quote(*detail);
  return s;
}

// The flag and the review slot sit behind shared pointers, so const methods can change them and a
// job can hold the slot without holding the server. Push delivery is off until initialize has seen
// the client.
BridgeServer::BridgeServer(std::shared_ptr<const AppClient> client, std::string session_id, BlockingExecutor blocking)
    : client_(std::move(client)),
      session_id_(std::move(session_id)),
      blocking_(std::move(blocking)),
      push_delivery_(std::make_shared<std::atomic<bool>>(false)),
      review_(std::make_shared<ReviewSlot>()) {}

// The empty objects carry no options; the presence of a key is what announces the capability.
ordered_json BridgeServer::server_capabilities() {
  return {{"experimental", {{"claude/channel", ordered_json::object()}}}, {"tools", ordered_json::object()}};
}

// Lenient about its input: a missing field or one of the wrong type counts as an empty string, and
// the handshake still gets an answer.
ordered_json BridgeServer::initialize(const json& params) const {
  std::string name;
  std::string requested;
  if (params.is_object()) {
    if (auto info = params.find("clientInfo"); info != params.end() && info->is_object()) {
      if (auto n = info->find("name"); n != info->end() && n->is_string()) name = n->get<std::string>();
    }
    if (auto v = params.find("protocolVersion"); v != params.end() && v->is_string()) requested = v->get<std::string>();
  }
  // A client that gives no name is not taken for Codex and so gets push delivery.
  push_delivery_->store(!is_codex_client(name));

  // One of the three older versions is echoed when asked for; a request for anything else, or for
  // nothing, is answered with this default.
  std::string version = "2025-11-25";
  for (const char* older : {"2025-06-18", "2025-03-26", "2024-11-05"})
    if (requested == older) version = older;
  return {{"protocolVersion", version},
          {"capabilities", server_capabilities()},
          {"serverInfo", {{"name", "tavro-mcp"}, {"version", "0.1.0"}}},
          {"instructions", kInstructions}};
}

std::vector<ToolDef> BridgeServer::tool_router() {
  std::vector<ToolDef> tools;
  for (const auto& t : kTools) tools.push_back({t.name, t.description, t.input_schema()});
  return tools;
}

ordered_json BridgeServer::list_tools() const {
  auto tools = tool_router();
  // The published order is by name, so check_inbox comes first although open_diff leads the table.
  std::sort(tools.begin(), tools.end(), [](const ToolDef& a, const ToolDef& b) { return a.name < b.name; });
  ordered_json list = ordered_json::array();
  for (const auto& t : tools) {
    list.push_back({{"name", t.name}, {"description", t.description}, {"inputSchema", *t.input_schema}});
  }
  return {{"tools", std::move(list)}};
}

const std::string& BridgeServer::list_tools_json() const {
  // The list does not depend on the client, so it is built once. Concurrent first callers wait for
  // it, and the returned reference stays valid as long as the server. If building throws, the next
  // call tries again.
  std::call_once(list_once_, [this] { list_json_ = jsonrpc::dump(list_tools()); });
  return list_json_;
}

std::optional<ToolDef> BridgeServer::get_tool(std::string_view name) {
  const ToolRow* t = find_tool(name);
  if (!t) return std::nullopt;
  return ToolDef{t->name, t->description, t->input_schema()};
}

// An unknown name is answered at once through done. A null arguments pointer stands for a call
// without arguments and is replaced by an empty object, so decoders get a value to look at.
void BridgeServer::call_tool(const std::string& name, const json* arguments, CallDone done) const {
  const ToolRow* tool = find_tool(name);
  if (!tool) return done(fail(CallError{jsonrpc::kInvalidParams, "tool not found"}));
  static const json kEmpty = json::object();
  tool->run(*this, arguments ? *arguments : kEmpty, std::move(done));
}

// Returns a copy, so callers can make slow requests with it without holding the lock.
std::optional<CurrentReview> BridgeServer::ReviewSlot::get() {
  std::lock_guard guard(lock);
  return review;
}

// Runs job on the executor and passes its outcome to done. If the executor itself throws, the
// exception reaches the caller and done is never called.
void BridgeServer::run_blocking(CallDone done, std::function<CallOutcome()> job) const {
  blocking_([done = std::move(done), job = std::move(job)] {
    // A placeholder, replaced on each path below before done sees it.
    CallOutcome outcome = fail(CallError{});
    try {
      outcome = job();
    } catch (const std::exception& e) {
      outcome = fail(internal_error(e.what()));
    } catch (...) {
      outcome = fail(internal_error("unknown exception"));
    }
    // Outside the try block, so an exception from done cannot lead to a second answer.
    done(std::move(outcome));
  });
}

// The source is checked before anything is queued, so a bad one costs no blocking thread. The job
// captures the client, review slot and session id instead of this, and so does not need the server
// to stay alive.
void BridgeServer::open_diff(OpenDiffArgs args, CallDone done) const {
  auto source = to_diff_source(args.source);
  if (!source) return done("Invalid source: " + source.error());

  // The preflight blocks on git, so no protocol worker waits on it.
  run_blocking(std::move(done), [path = std::move(args.path), src = std::move(*source), client = client_,
                                 review = review_, session = session_id_]() -> CallOutcome {
    Result<DiffPreflight> checked = fail(std::string());
    // Caught here so that a failing preflight gives a text answer; left to run_blocking, it would
    // become an internal error.
    try {
      checked = git_preflight(path, src);
    } catch (const std::exception& e) {
      return "Git preflight task failed: task panicked with message " + json_text::debug_quote(e.what());
    } catch (...) {
      return std::string("Git preflight task failed: task panicked");
    }
    if (!checked) return "Tavro couldn't open that diff: " + checked.error();
    auto opened = client->open_diff(checked->repo_root, checked->resolved_source, session);
    if (!opened) return client_error_text(opened.error());
    {
      // Reached only once the app has accepted the diff, so a failed open leaves the earlier
      // review in place. With overlapping calls, the last to get here decides the current review.
      std::lock_guard guard(review->lock);
      review->review = CurrentReview{checked->repo_root, checked->resolved_source};
    }
    ordered_json answer = {{"repo", checked->repo_root},
                           {"source", review::to_json(checked->resolved_source)},
                           {"changedFileCount", checked->changed_files}};
    return "Opened in Tavro: " + jsonrpc::dump(answer);
  });
}

// Uses the path in the arguments, not the review slot, and therefore works without an earlier
// open_diff.
void BridgeServer::get_review_state(GetReviewStateArgs args, CallDone done) const {
  auto state = client_->get_review_state(args.path);
  if (!state) return done(client_error_text(state.error()));
  done(jsonrpc::dump(*state));
}

void BridgeServer::check_inbox(CallDone done) const {
  auto review = review_->get();
  if (!review) return done(std::string(kOpenFirstInbox));
  // Asks for the repository of the last opened review and this session. The request is made on the
  // calling thread.
  auto entries = client_->check_inbox(review->repo_root, session_id_);
  if (!entries) return done(client_error_text(entries.error()));
  done(jsonrpc::dump(*entries));
}

void BridgeServer::wait_for_comment(WaitForCommentArgs, CallDone done) const {
  // The wait lasts until the reviewer writes: it holds a blocking-pool
  // thread, never a protocol worker, so waits cannot starve other calls.
  run_blocking(std::move(done), [client = client_, review_slot = review_, session = session_id_]() -> CallOutcome {
    // Read when the job starts, not when the call arrives, so a review opened in between counts.
    auto review = review_slot->get();
    if (!review) return std::string(kOpenFirstWait);
    auto entries = client->check_inbox(review->repo_root, session);
    if (!entries) return client_error_text(entries.error());
    // Unresolved comments are returned at once. An empty list, or a value that is not an array,
    // leads on to the subscription.
    if (entries->is_array() && !entries->empty()) return jsonrpc::dump(*entries);
    auto stream = client->subscribe(session, review->repo_root);
    if (!stream) return client_error_text(stream.error());
    // Blocks for a single event; the stream is dropped on return, so a later wait subscribes anew.
    // An empty event means the stream ended, which is answered with advice to call again.
    auto event = stream->next_event();
    if (!event) return client_error_text(event.error());
    if (!*event) return std::string("The Tavro feedback stream ended; call wait_for_comment again.");
    return jsonrpc::dump(**event);
  });
}

void BridgeServer::tavro_reply(TavroReplyArgs args, CallDone done) const {
  log::event(log::Level::Info, log::kServerTarget, "tavro_reply",
             {{"status", review::to_text(args.status)},
              {"message_id", args.message_id ? std::string_view(*args.message_id) : std::string_view("(none)")}});
  std::string summary = ack_summary(args.status, args.message_id, args.detail);
  // Without an id there is no comment to attach the reply to: the app is not contacted, and the
  // answer tells the agent what to send next time.
  if (!args.message_id) {
    return done(summary +
                " (no message_id given, so it can't be shown next to a specific comment \u2014 echo the message_id "
                "from the channel message next time)");
  }
  auto sent = client_->reply(*args.message_id, args.status, args.detail, session_id_);
  // A failed delivery still answers as a normal result, with the client's error text in brackets,
  // so the agent sees that the reviewer did not get the reply.
  if (!sent) {
    return done(summary + " \u2014 recorded, but not delivered to the Tavro app (" + client_error_text(sent.error()) +
                ").");
  }
  done(summary + " \u2014 delivered to the Tavro app.");
}

}  // namespace tavro::mcp
