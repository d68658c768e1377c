#include "core/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace tavro::core {

namespace {
constexpr unsigned kMaxThreads = 8;

// The cores this process may run on (taskset, cgroup cpusets), which can be
// fewer than the machine has.
unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}
}  // namespace

unsigned worker_threads(size_t items, size_t min_per_thread) {
  const size_t cores = usable_cores();
  const size_t by_work = std::max<size_t>(1, items / std::max<size_t>(1, min_per_thread));
  return static_cast<unsigned>(std::min<size_t>({cores, kMaxThreads, by_work}));
}

void run_threads(unsigned threads, const std::function<void(unsigned)>& fn) {
  std::exception_ptr first;
  std::mutex lock;
  auto guarded = [&](unsigned index) {
    try {
      fn(index);
    } catch (...) {
      std::lock_guard<std::mutex> hold(lock);
      if (!first) first = std::current_exception();
    }
  };
  std::vector<std::thread> others;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      others.emplace_back(guarded, t);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones running share the work
    }
  }
  guarded(0);
  for (auto& t : others) t.join();
  if (first) std::rethrow_exception(first);
}

void parallel_for(size_t count, unsigned threads, const std::function<void(size_t)>& fn) {
  std::atomic<size_t> next{0};
  run_threads(threads, [&](unsigned) {
    for (size_t i; (i = next.fetch_add(1)) < count;) fn(i);
  });
}

}  // namespace tavro::core
