#pragma once
// How agent requests reach the page: open-diff requests wait in
// OpenDiffDelivery until the UI says its listener is ready, replies go out as
// events at once. Neither lock here is held while an event is emitted or the
// window is acted on.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/host/host.h"
#include "core/exchange/records.h"
#include "app/review/socket_state.h"
#include "core/platform/result.h"

namespace tavro::review {

inline constexpr const char* kOpenDiffEvent = "tavro://open-diff";
inline constexpr const char* kReplyAckEvent = "tavro://reply-ack";

// Requests held until the UI's listener is ready, and the ready flag (set
// once, never cleared).
class OpenDiffDelivery {
 public:
  // False when the listener is ready (the caller emits); otherwise the request
  // is queued and true is returned.
  bool queue_unless_ready(const DiffOpenRequest& request);
  // Sets the flag and takes every queued request, in arrival order.
  std::vector<DiffOpenRequest> mark_ready_and_take();

  bool listener_ready() const;
  std::vector<DiffOpenRequest> pending() const;

 private:
  mutable std::mutex mu_;
  std::vector<DiffOpenRequest> pending_;
  bool listener_ready_ = false;
};

// What the agent socket server calls on the UI side; callable from any thread.
class BridgeHandler {
 public:
  virtual ~BridgeHandler() = default;
  // The repository root of a path inside it, or "<path>: <message>".
  virtual Result<std::string> resolve_repository(const std::string& path) = 0;
  virtual Status<> deliver_open_diff(const DiffOpenRequest& request) = 0;
  virtual Status<> deliver_reply_ack(const ReplyAck& ack) = 0;
};

// Reads the repository facts of a path and gives its root, or the engine's
// message. Start-up wires the repository engine in here.
using RepoResolver = std::function<Result<std::string>(const std::string& path)>;

class AppBridge final : public BridgeHandler {
 public:
  // `app` must outlive the bridge.
  AppBridge(host::Host& app, std::shared_ptr<OpenDiffDelivery> delivery, RepoResolver resolver);

  Result<std::string> resolve_repository(const std::string& path) override;
  // Emits at once when the UI is ready (a failure is returned and the window
  // left alone), else queues; then brings the window forward (posted to the
  // event loop, outcome ignored).
  Status<> deliver_open_diff(const DiffOpenRequest& request) override;
  Status<> deliver_reply_ack(const ReplyAck& ack) override;

 private:
  host::Host* app_;
  std::shared_ptr<OpenDiffDelivery> delivery_;
  RepoResolver resolver_;
};

// Sets the ready flag and emits the queued requests in order. The first
// emission failure ends it with that failure; that request and the later ones
// are dropped and the flag stays set.
Status<> mark_listener_ready(OpenDiffDelivery& delivery, host::Host& app);

// Runs `fn` as a detached task.
using Spawn = std::function<void(std::function<void()> fn)>;

// Called once by the setup hook: builds the bridge and starts serve_socket as
// a detached task (by default on a thread of its own). Returns at once.
void start_socket_bridge(host::Host& app, SocketState state,
                         std::shared_ptr<OpenDiffDelivery> delivery, RepoResolver resolver,
                         Spawn spawn = {});

}  // namespace tavro::review
