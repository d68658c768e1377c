#pragma once
// A pool of worker threads that grows on demand up to a limit.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro {

class ThreadPool {
 public:
  // Starts one thread at once (so a system that cannot give threads fails
  // here, with std::system_error) and grows to `max_threads` as work queues
  // up; 0 means std::thread::hardware_concurrency().
  explicit ThreadPool(std::size_t max_threads = 0);
  // Runs the queued work to its end, then joins.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues `task`; tasks must not throw.
  void post(std::function<void()> task);

 private:
  void work();

  std::size_t max_threads_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tavro
