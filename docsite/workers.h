// Work shared among threads: a count of tasks, each taken by the next free thread from a
// counter, until none is left or one has failed.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

#include "io/status.h"

namespace docsite {

// How many threads make the site's pages (and remove an older site's) on this machine: one
// per processor, at most kMostWorkers. Creating a file locks only its folder, so the kernel
// makes the files of different folders at once, and measured on eight processors every
// writer up to eight paid; beyond one per processor they only take turns.
constexpr unsigned kMostWorkers = 16;
unsigned machine_workers();

// What a task may ask while it runs: whether another has failed, so that a long task stops
// early (its error is not wanted: the first one is kept).
class Failure {
 public:
  bool seen() const { return seen_.load(std::memory_order_relaxed); }

 private:
  friend io::Status for_each_index(unsigned, std::size_t,
                                   const std::function<io::Status(std::size_t, const Failure&)>&);
  // Keeps `failed` when it is the first failure.
  void record(io::Status failed);

  std::atomic<bool> seen_{false};
  std::mutex first_mutex_;
  io::Status first_;
};

// Runs task(i, failure) for every i below `count`, on the calling thread and on up to
// `workers` - 1 threads more (never more than there are tasks; where no further thread can be
// started, those there are do the work), and returns when every run has. After the first
// failure no further task starts, and that failure is returned (success when none). A task
// that runs out of memory fails with ENOMEM.
io::Status for_each_index(unsigned workers, std::size_t count,
                          const std::function<io::Status(std::size_t, const Failure&)>& task);

}  // namespace docsite
