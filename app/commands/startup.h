#pragma once
// Start-up of the back end, shared by the window (app/shell) and by
// tools/tavro-cmd so that both run the program the same way:
//   auto app = commands::start_app_state(host);  // managed state, in order
//   ... create the window, run the event loop; when it reports ready:
//   commands::run_setup_hook(*app);               // starts the socket bridge
// and hand every command call to dispatch_command(*app, ...).
#include <memory>
#include <string_view>

#include "app/commands/app_state.h"
#include "app/host/host.h"

namespace tavro::commands {

// Builds the managed objects in start-up order: the watcher registry, the
// review exchange state (opens the inbox), the open-diff delivery queue, then
// the worker pools. A failure is fatal: the message goes to standard error and
// the process exits with status 101. `host` must outlive the result.
std::unique_ptr<AppState> start_app_state(host::Host& host, WorkerLimits limits = {});

// The setup hook: starts the agent socket service with shared handles on the
// review state and the delivery queue. Call once, on the event-loop thread,
// after the window exists. Never fails.
void run_setup_hook(AppState& app);

}  // namespace tavro::commands
