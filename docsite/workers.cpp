// Threads for the site's work, started per task and joined before it returns.
#include "docsite/workers.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace docsite {

unsigned machine_workers() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
}

void run_on_workers(unsigned workers, const std::function<void()>& work) {
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < workers; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads: those there are do the work
    }
  }
  work();
  for (std::thread& helper : helpers)
    helper.join();
}

}  // namespace docsite
