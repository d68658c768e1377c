/*
 * Runs posted tasks on a fixed set of threads sharing one first-in, first-out queue.
 */
#include "app/commands/task_pool.h"

#include <algorithm>

namespace tavro::commands {

TaskPool::TaskPool(std::size_t workers) {
  // hardware_concurrency may return 0 for an unknown count; max still gives one worker.
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a worker between its check and its sleep cannot miss the wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& w : workers_) w.join();
}

void TaskPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Drain before stopping, so every posted call still gets its answer.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs unlocked, so a task may itself post; an exception escaping it would end the program.
    task();
  }
}

}  // namespace tavro::commands
