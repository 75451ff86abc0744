// Work shared among threads: one function run by several threads at once, each taking its
// share from a counter that the function holds, until none is left.
#pragma once

#include <functional>

namespace docsite {

// How many threads make the site's pages (and remove an older site's) on this machine: one
// per processor, at most kMostWorkers. Creating a file locks only its folder, so the kernel
// makes the files of different folders at once, and measured on eight processors every
// writer up to eight paid; beyond one per processor they only take turns.
constexpr unsigned kMostWorkers = 16;
unsigned machine_workers();

// Runs `work` on the calling thread and on up to `workers` - 1 threads more, and returns when
// every run has. Where no further thread can be started, those there are do the work. `work`
// must not throw.
void run_on_workers(unsigned workers, const std::function<void()>& work);

}  // namespace docsite
