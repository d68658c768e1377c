/*
 * Runs posted tasks on worker threads that share one queue under lock_. post() queues a task and
 * wakes a worker; the destructor sets stopping_, which ends a worker only once it finds the queue
 * empty.
 */
#include "core/platform/thread_pool.h"

#include <algorithm>

namespace tavro {

ThreadPool::ThreadPool(std::size_t max_threads)
    : max_threads_(max_threads ? max_threads : std::max(1u, std::thread::hardware_concurrency())) {
  threads_.emplace_back([this] { work(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> task) {
  std::lock_guard guard(lock_);
  queue_.push_back(std::move(task));
  // idle_ still counts a worker that was woken but has not retaken the lock, so it is compared
  // with the queue length: one idle worker and two queued tasks start another thread.
  if (idle_ < queue_.size() && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Out of threads: the ones we have will get to it.
    }
  }
  wake_.notify_one();
}

void ThreadPool::work() {
  std::unique_lock guard(lock_);
  while (true) {
    ++idle_;
    wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, nothing left
    auto task = std::move(queue_.front());
    queue_.pop_front();
    guard.unlock();
    task();
    guard.lock();
  }
}

}  // namespace tavro
