#include "app/commands/startup.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "core/platform/fatal.h"
#include "core/repo.h"

namespace tavro::commands {

std::unique_ptr<AppState> start_app_state(host::Host& host, WorkerLimits limits) {
  // The watcher registry is an empty map and cannot fail; the review state
  // opens the inbox, and the pools start their first threads.
  auto socket = review::SocketState::open();
  if (!socket) fatal(socket.error());
  try {
    return std::make_unique<AppState>(host, std::move(socket).value(), limits);
  } catch (const std::system_error& e) {
    fatal(std::string("unable to start the worker threads: ") + e.what());
  }
}

void run_setup_hook(AppState& app) {
  auto resolve = [](const std::string& path) -> Result<std::string> {
    auto info = core::repo_info(path);
    if (!info) return fail(core::core_error_message(info.error()));
    return info->root;
  };
  // The service runs as a task of the worker pool. Here it announces that the
  // agent socket is inactive and ends, so it never holds a worker; the pool
  // drains before the program ends, so its line is never lost.
  review::start_socket_bridge(app.host, app.socket, app.delivery, resolve,
                              [&app](std::function<void()> task) { app.pool.post(std::move(task)); });
}

}  // namespace tavro::commands
