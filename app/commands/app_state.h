#pragma once
// The objects that live for the whole run and that commands receive as
// injected arguments, never from the page. Built by start_app_state
// (startup.h) in start-up order.
#include <atomic>
#include <cstddef>
#include <memory>

#include "core/platform/text_limit.h"
#include "core/platform/thread_pool.h"
#include "app/commands/watcher.h"
#include "app/host/host.h"
#include "app/review/delivery.h"
#include "app/review/socket_state.h"

namespace tavro::commands {

// Thread caps of the two worker pools; 0 means one per core.
struct WorkerLimits {
  std::size_t workers = 0;        // every task command but the agents'
  std::size_t agent_workers = 0;  // the commands that run claude or codex
};

struct AppState {
  AppState(host::Host& h, review::SocketState s, WorkerLimits limits = {})
      : host(h),
        socket(std::move(s)),
        delivery(std::make_shared<review::OpenDiffDelivery>()),
        watch_pool(1),
        agent_pool(limits.agent_workers),
        pool(limits.workers) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The window is gone: task calls that have not started are dropped
  // unanswered instead of running. Calls already running go on.
  void drop_pending_work() { closing.store(true); }

  host::Host& host;  // the application handle: emits events, acts on the window
  WatcherRegistry registry;
  review::SocketState socket;
  std::shared_ptr<review::OpenDiffDelivery> delivery;
  std::atomic<bool> closing{false};
  // Answers longer than this (in JSON bytes) are refused; tests set less.
  std::size_t answer_limit = kTextLimit;
  // Declared last so they are destroyed first: every queued call is answered
  // and no task outlives the state it uses. Watch set-ups take their turns
  // on one thread.
  ThreadPool watch_pool;
  ThreadPool agent_pool;
  ThreadPool pool;
};

}  // namespace tavro::commands
