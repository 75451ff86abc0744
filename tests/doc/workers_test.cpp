// The parallel loop: every index runs once whatever the number of threads, the first failure
// stops the handing out of indexes and is returned whole, running out of memory is ENOMEM, and
// a running task sees another's failure.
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
    EXPECT_TRUE(
        docsite::for_each_index(c.workers, c.count, [&](std::size_t i, const docsite::Failure&) {
          ++runs[i];
          return io::Status();
        }).ok());
    for (std::size_t i = 0; i < c.count; ++i)
      ASSERT_EQ(runs[i].load(), 1) << i;
  }
}

TEST(ForEachIndex, TheFirstFailureStopsTheLoopAndIsReturned) {
  struct Case {
    const char* what;
    io::Status (*task)(std::size_t);
    int error;
    const char* operation;
    const char* path;
  };
  const Case cases[] = {
      {"an error",
       [](std::size_t i) {
         if (i == 5) return io::Status(EIO, "write", "page-5");
         if (i == 7) return io::Status(ENOSPC, "write", "page-7");
         return io::Status();
       },
       EIO, "write", "page-5"},
      {"out of memory",
       [](std::size_t i) {
         if (i == 5) throw std::bad_alloc();
         return i == 7 ? io::Status(EIO, "write", "page-7") : io::Status();
       },
       ENOMEM, "allocate", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::size_t> ran;
    // One worker takes the indexes in order: none after the failing one starts.
    const io::Status status =
        docsite::for_each_index(1, 100, [&](std::size_t i, const docsite::Failure&) {
          ran.push_back(i);
          return c.task(i);
        });
    EXPECT_EQ(status.error(), c.error);
    EXPECT_STREQ(status.operation(), c.operation);
    EXPECT_EQ(status.path(), c.path);
    EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  }
}

TEST(ForEachIndex, ARunningTaskSeesAnotherFail) {
  std::atomic<bool> saw{false};
  const io::Status status =
      docsite::for_each_index(2, 2, [&](std::size_t i, const docsite::Failure& f) {
        if (i == 1) return io::Status(EIO, "write", "page-1");
        // Waits (a bounded time) for the other worker's failure, as a long task checks for it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!f.seen() && std::chrono::steady_clock::now() < until)
          std::this_thread::yield();
        saw = f.seen();
        return io::Status();
      });
  EXPECT_EQ(status.error(), EIO);
  EXPECT_TRUE(saw);
}

}  // namespace
