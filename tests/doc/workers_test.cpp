// The parallel loop: every index runs once whatever the number of threads, the first error
// stops the handing out of indexes and is returned, running out of memory is ENOMEM, and a
// running task sees another's failure.
#include "docsite/workers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace {

TEST(ForEachIndex, EveryIndexRunsOnce) {
  struct Case {
    unsigned workers;
    std::size_t count;
  };
  const Case cases[] = {{1, 0}, {4, 0}, {1, 1}, {16, 1}, {1, 1000}, {4, 1000}, {16, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.count) + " tasks");
    std::vector<std::atomic<int>> runs(c.count);
    EXPECT_EQ(docsite::for_each_index(c.workers, c.count,
                                      [&](std::size_t i, const docsite::Failure&) {
                                        ++runs[i];
                                        return 0;
                                      }),
              0);
    for (std::size_t i = 0; i < c.count; ++i)
      ASSERT_EQ(runs[i].load(), 1) << i;
  }
}

TEST(ForEachIndex, TheFirstFailureStopsTheLoopAndIsReturned) {
  struct Case {
    const char* what;
    int (*task)(std::size_t);
    int status;
  };
  const Case cases[] = {
      {"an error", [](std::size_t i) { return i == 5   ? EIO
                                              : i == 7 ? ENOSPC
                                                       : 0; }, EIO},
      {"out of memory",
       [](std::size_t i) -> int {
         if (i == 5) throw std::bad_alloc();
         return i == 7 ? EIO : 0;
       },
       ENOMEM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::size_t> ran;
    // One worker takes the indexes in order: none after the failing one starts.
    EXPECT_EQ(docsite::for_each_index(1, 100,
                                      [&](std::size_t i, const docsite::Failure&) {
                                        ran.push_back(i);
                                        return c.task(i);
                                      }),
              c.status);
    EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  }
}

TEST(ForEachIndex, ARunningTaskSeesAnotherFail) {
  std::atomic<bool> saw{false};
  const int status = docsite::for_each_index(2, 2, [&](std::size_t i, const docsite::Failure& f) {
    if (i == 1) return EIO;
    // Waits (a bounded time) for the other worker's failure, as a long task checks for it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!f.seen() && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    saw = f.seen();
    return 0;
  });
  EXPECT_EQ(status, EIO);
  EXPECT_TRUE(saw);
}

}  // namespace
