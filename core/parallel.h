#pragma once
// Sharing one large piece of work among a few threads.
#include <cstddef>
#include <functional>

namespace tavro::core {

// How many threads pay for `items` units of work when each thread should get
// at least `min_per_thread` of them: between 1 and min(cores, 8), counting
// only the cores this process may run on.
unsigned worker_threads(size_t items, size_t min_per_thread);

// Runs fn(0) on the calling thread and fn(1) … fn(threads - 1) on new threads,
// and waits for all. An exception in any of them is rethrown here, on the
// caller's thread, after every thread has ended.
void run_threads(unsigned threads, const std::function<void(unsigned)>& fn);

// fn(i) for every i below `count`, the items taken in order from one shared
// counter by up to `threads` threads.
void parallel_for(size_t count, unsigned threads, const std::function<void(size_t)>& fn);

}  // namespace tavro::core
