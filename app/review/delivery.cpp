/*
 * Connects agent requests to the page: an open-diff request is queued or emitted, and reply acks
 * are emitted directly. The test of the ready flag and the push share one lock with setting the
 * flag and taking the queue, so nothing can join the queue after it has been taken. Emission
 * happens once that lock is released. start_socket_bridge builds the bridge and hands it to the
 * serve_socket task, which keeps it alive.
 */
#include "app/review/delivery.h"

#include <thread>

namespace tavro::review {

bool OpenDiffDelivery::queue_unless_ready(const DiffOpenRequest& request) {
  std::lock_guard lock(mu_);
  if (listener_ready_) return false;
  pending_.push_back(request);
  return true;
}

std::vector<DiffOpenRequest> OpenDiffDelivery::mark_ready_and_take() {
  std::lock_guard lock(mu_);
  listener_ready_ = true;
  // std::exchange leaves pending_ empty, so a second ready call finds nothing to emit again.
  return std::exchange(pending_, {});
}

bool OpenDiffDelivery::listener_ready() const {
  std::lock_guard lock(mu_);
  return listener_ready_;
}

std::vector<DiffOpenRequest> OpenDiffDelivery::pending() const {
  std::lock_guard lock(mu_);
  return pending_;
}

AppBridge::AppBridge(host::Host& app, std::shared_ptr<OpenDiffDelivery> delivery,
                     RepoResolver resolver)
    : app_(&app), delivery_(std::move(delivery)), resolver_(std::move(resolver)) {}

Result<std::string> AppBridge::resolve_repository(const std::string& path) {
  auto root = resolver_(path);
  // The path goes in front of the resolver's message, as in "/nowhere: could not find repository".
  if (!root) return fail(path + ": " + root.error());
  return root;
}

Status<> AppBridge::deliver_open_diff(const DiffOpenRequest& request) {
  if (!delivery_->queue_unless_ready(request)) {
    auto sent = app_->emit(kOpenDiffEvent, to_json(request));
    if (!sent) return sent;
  }
  // Bring the window forward on the window's own thread; without a window
  // `main` these fail, which is fine.
  host::Host* app = app_;
  // The closure holds the host pointer and not this, so it does not depend on the bridge still
  // existing when the event loop runs it.
  app_->post_to_event_loop([app] {
    (void)app->unminimize();
    (void)app->show();
    (void)app->set_focus();
  });
  return Ok{};
}

Status<> AppBridge::deliver_reply_ack(const ReplyAck& ack) {
  return app_->emit(kReplyAckEvent, to_json(ack));
}

Status<> mark_listener_ready(OpenDiffDelivery& delivery, host::Host& app) {
  for (const auto& request : delivery.mark_ready_and_take()) {
    auto sent = app.emit(kOpenDiffEvent, to_json(request));
    if (!sent) return sent;  // this request and the later ones are dropped
  }
  return Ok{};
}

void start_socket_bridge(host::Host& app, SocketState state,
                         std::shared_ptr<OpenDiffDelivery> delivery, RepoResolver resolver,
                         Spawn spawn) {
  auto handler = std::make_shared<AppBridge>(app, std::move(delivery), std::move(resolver));
  auto path = socket_path();
  // The closure is mutable because its body moves the captures into serve_socket. A spawner must
  // therefore run it once: a second run would pass moved-from values.
  auto task = [path = std::move(path), state = std::move(state),
               handler = std::shared_ptr<BridgeHandler>(std::move(handler))]() mutable {
    serve_socket(std::move(path), std::move(state), std::move(handler));
  };
  if (spawn) {
    spawn(std::move(task));
  } else {
    std::thread(std::move(task)).detach();
  }
}

}  // namespace tavro::review
