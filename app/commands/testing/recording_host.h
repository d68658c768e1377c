#pragma once
// A Host for tests: records every event and window call, runs posted work at
// once, and lets a test wait for events.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/host/host.h"

namespace tavro::testing {

class RecordingHost : public host::Host {
 public:
  struct Event {
    std::string name;
    host::Json payload;
    std::chrono::steady_clock::time_point at;
  };

  Status<> emit(const std::string& event, const host::Json& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({event, payload, std::chrono::steady_clock::now()});
    }
    changed_.notify_all();
    return Ok{};
  }
  Status<> unminimize() override { return window("unminimize"); }
  Status<> show() override { return window("show"); }
  Status<> set_focus() override { return window("set_focus"); }
  void post_to_event_loop(std::function<void()> fn) override { fn(); }

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Waits until at least `n` events were emitted or `timeout` passed.
  std::vector<Event> wait_for(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  std::vector<std::string> window_calls() {
    std::lock_guard lock(mutex_);
    return window_calls_;
  }

 private:
  Status<> window(const char* what) {
    std::lock_guard lock(mutex_);
    window_calls_.push_back(what);
    return Ok{};
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<std::string> window_calls_;
};

}  // namespace tavro::testing
