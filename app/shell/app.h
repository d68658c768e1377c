#pragma once
// The desktop application over GTK 3 and WebKitGTK: the builder that start-up
// fills in order (plugins, command handler, setup hook), the context built on
// its own thread, and the run loop with the window `main`.
#include <functional>
#include <memory>
#include <string>

#include "app/host/host.h"
#include "app/shell/bridge.h"
#include "app/shell/launch.h"
#include "app/shell/manifest.h"

namespace tavro::shell {

enum class Plugin { dialog, opener, updater, process };

class App;

class Builder {
 public:
  explicit Builder(Launch launch);
  ~Builder();

  Builder& plugin(Plugin plugin);
  // Every call that is not a plugin's goes here.
  Builder& invoke_handler(CommandHandler handler);
  // Runs once on the main thread after the window `main` exists.
  Builder& setup(std::function<void(App&)> hook);

  // The host that managed state keeps: valid from now until the process ends.
  host::Host& host();

  // Builds and runs the application; returns when the last window closed.
  // A failure to start ends the process with status 101.
  int run(AppContext context);

 private:
  std::unique_ptr<App> app_;
};

// Runs build_app_context on a thread with an 8 MiB stack and waits for it.
AppContext build_context_on_thread();

}  // namespace tavro::shell
