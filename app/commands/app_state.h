#pragma once
// The objects that live for the whole run and that commands receive as
// injected arguments, never from the page. Built by start_app_state
// (startup.h) in start-up order.
#include <memory>

#include "core/platform/thread_pool.h"
#include "app/commands/watcher.h"
#include "app/host/host.h"
#include "app/review/delivery.h"
#include "app/review/socket_state.h"

namespace tavro::commands {

struct AppState {
  AppState(host::Host& h, review::SocketState s)
      : host(h), socket(std::move(s)), delivery(std::make_shared<review::OpenDiffDelivery>()) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  host::Host& host;  // the application handle: emits events, acts on the window
  WatcherRegistry registry;
  review::SocketState socket;
  std::shared_ptr<review::OpenDiffDelivery> delivery;
  // Declared last so it is destroyed first: every queued call is answered
  // and no task outlives the state it uses.
  ThreadPool pool;
};

}  // namespace tavro::commands
