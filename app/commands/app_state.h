#pragma once
// The objects that live for the whole run and that commands receive as
// injected arguments, never from the page.
#include "app/commands/task_pool.h"
#include "app/commands/watcher.h"
#include "app/host/host.h"

namespace tavro::commands {

struct AppState {
  explicit AppState(host::Host& h) : host(h) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  host::Host& host;  // emits events, acts on the window
  WatcherRegistry registry;
  // The review exchange state and the shared open-diff queue join here.
  // Declared last so it is destroyed first: no task outlives the state it uses.
  TaskPool pool;
};

}  // namespace tavro::commands
