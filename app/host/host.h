#pragma once
// What the back end needs of whatever hosts it: the desktop window (app/shell)
// or the windowless driver (tools/tavro-cmd). Kept small so tests can record calls.
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/platform/result.h"

namespace tavro::host {

using Json = nlohmann::ordered_json;

class Host {
 public:
  virtual ~Host() = default;

  // Sends an event to the page. Safe from any thread; the host hops to its
  // own thread. Fails with the reason when the event cannot be delivered.
  virtual Status<> emit(const std::string& event, const Json& payload) = 0;

  // Window control of the window `main`.
  virtual Status<> unminimize() = 0;
  virtual Status<> show() = 0;
  virtual Status<> set_focus() = 0;

  // Runs `fn` on the event-loop thread (the GTK main thread in the window,
  // the reader thread in tavro-cmd), after the current work there.
  virtual void post_to_event_loop(std::function<void()> fn) = 0;
};

// Runs one piece of work posted to the event loop. Whatever it throws is
// written to standard error and the loop goes on: no exception leaves it.
inline void run_posted_work(const std::function<void()>& fn) noexcept {
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavro: work on the event loop failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "tavro: work on the event loop failed with an unknown exception\n");
  }
}

}  // namespace tavro::host
