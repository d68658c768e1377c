#pragma once
// The sidecar's MCP server: what it answers to initialize, its five tools and
// the routing of each tool call to its handler.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/args.h"
#include "mcp/client.h"
#include "mcp/schemas.h"

namespace tavro::mcp {

// Runs blocking work (the Git preflight) off the protocol's threads.
using BlockingExecutor = std::function<void(std::function<void()>)>;

struct ToolDef {
  std::string_view name;
  std::string_view description;
  SchemaDoc input_schema;
};

// A JSON-RPC error for a call that never reached its handler.
struct CallError {
  int code;
  std::string message;
};

// Every handler outcome is one text; only decoding and routing fail.
using CallOutcome = Result<std::string, CallError>;
using CallDone = std::function<void(CallOutcome)>;

// The -32603 answer for a handler that threw; logs `what`.
CallError internal_error(std::string_view what);

// The review (repository and change) this session had the desktop program
// open; only a successful open_diff makes one.
struct CurrentReview {
  std::string repo_root;
  DiffSource source;
};

extern const std::string_view kInstructions;

class BridgeServer {
 public:
  BridgeServer(std::shared_ptr<const AppClient> client, std::string session_id, BlockingExecutor blocking);

  // The initialize result, in wire order; sets push_delivery from the
  // client's name.
  nlohmann::ordered_json initialize(const nlohmann::json& params) const;

  // False once a client named codex-mcp-client (any ASCII case) initialized.
  bool push_delivery() const { return push_delivery_->load(); }

  // The five routes in the order they are added.
  static std::vector<ToolDef> tool_router();
  static nlohmann::ordered_json server_capabilities();

  // The tools/list result (tools sorted by name).
  nlohmann::ordered_json list_tools() const;
  // The same, serialised once: the table is fixed for the process's life.
  const std::string& list_tools_json() const;

  // The definition of the tool named `name` (byte for byte), if there is one.
  static std::optional<ToolDef> get_tool(std::string_view name);

  // Runs a tools/call. `done` is called exactly once, maybe on another thread.
  void call_tool(const std::string& name, const nlohmann::json* arguments, CallDone done) const;

  const std::string& session_id() const { return session_id_; }

  // The tools' handlers, each given its decoded arguments; tools/call
  // reaches them through the tool table.
  void open_diff(OpenDiffArgs args, CallDone done) const;
  void get_review_state(GetReviewStateArgs args, CallDone done) const;
  void wait_for_comment(WaitForCommentArgs args, CallDone done) const;
  void check_inbox(CallDone done) const;
  void tavro_reply(TavroReplyArgs args, CallDone done) const;

 private:
  struct ReviewSlot {
    std::mutex lock;
    std::optional<CurrentReview> review;

    std::optional<CurrentReview> get();
  };

  // Runs `job` on the blocking pool and answers its outcome from there; a
  // throw answers Internal error, as on a protocol worker.
  void run_blocking(CallDone done, std::function<CallOutcome()> job) const;

  std::shared_ptr<const AppClient> client_;
  std::string session_id_;
  BlockingExecutor blocking_;
  std::shared_ptr<std::atomic<bool>> push_delivery_;
  std::shared_ptr<ReviewSlot> review_;
  mutable std::once_flag list_once_;
  mutable std::string list_json_;
};

// "Acknowledged: status=..., message_id=..., detail=\"...\"".
std::string ack_summary(ReplyStatus status, const std::optional<std::string>& message_id,
                        const std::optional<std::string>& detail);

// True for "codex-mcp-client" in any ASCII letter case.
bool is_codex_client(std::string_view name);

}  // namespace tavro::mcp
