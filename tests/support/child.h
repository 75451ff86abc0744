// A child process for the tests that end their children with signals.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace testing_support {

// fork(), with core dumps turned off in the child: the signals the tests send (SIGQUIT,
// SIGXFSZ, a crash's) would otherwise leave a core file in the test's way.
inline pid_t fork_without_core_dump() {
  pid_t child = ::fork();
  if (child == 0) {
    struct rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
  }
  return child;
}

}  // namespace testing_support
