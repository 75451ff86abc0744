// Work shared among threads: a count of tasks, each taken by the next free thread from a
// counter, until none is left or one has failed.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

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
  bool seen() const { return error_.load(std::memory_order_relaxed) != 0; }

 private:
  friend int for_each_index(unsigned, std::size_t,
                            const std::function<int(std::size_t, const Failure&)>&);
  std::atomic<int> error_{0};
};

// Runs task(i, failure) for every i below `count`, on the calling thread and on up to
// `workers` - 1 threads more (never more than there are tasks; where no further thread can be
// started, those there are do the work), and returns when every run has. A task returns 0 or
// an errno value; after the first error no further task starts, and that error is returned
// (0 when none). A task that runs out of memory fails with ENOMEM.
[[nodiscard]] int for_each_index(unsigned workers, std::size_t count,
                                 const std::function<int(std::size_t, const Failure&)>& task);

}  // namespace docsite
