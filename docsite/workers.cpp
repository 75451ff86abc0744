// Threads for the site's work, started per call and joined before it returns; the counter,
// the first failure and the out-of-memory catch of every parallel loop.
#include "docsite/workers.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace docsite {

unsigned machine_workers() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
}

void Failure::record(io::Status failed) {
  std::lock_guard<std::mutex> lock(first_mutex_);
  if (seen_.load(std::memory_order_relaxed)) return;
  first_ = std::move(failed);
  seen_.store(true, std::memory_order_relaxed);
}

io::Status for_each_index(unsigned workers, std::size_t count,
                          const std::function<io::Status(std::size_t, const Failure&)>& task) {
  std::atomic<std::size_t> next{0};
  Failure failure;
  auto work = [&] {
    try {
      for (std::size_t i; !failure.seen() && (i = next.fetch_add(1)) < count;)
        if (io::Status failed = task(i, failure)) return failure.record(std::move(failed));
    } catch (const std::bad_alloc&) {
      failure.record({ENOMEM, "allocate", {}});
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t threads = std::min<std::size_t>(workers, count);
  for (std::size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads: those there are do the work
    }
  }
  work();
  for (std::thread& helper : helpers)
    helper.join();
  return std::move(failure.first_);
}

}  // namespace docsite
