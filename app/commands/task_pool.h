#pragma once
// A small fixed pool of worker threads for the task commands.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro::commands {

class TaskPool {
 public:
  // `workers` 0 means std::thread::hardware_concurrency() (at least 1).
  explicit TaskPool(std::size_t workers = 0);
  // Runs every task already posted, then joins the workers.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues `task` for a worker. A task must not throw; the dispatcher's
  // tasks catch everything themselves.
  void post(std::function<void()> task);

  std::size_t size() const { return workers_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tavro::commands
