// Child processes for the tests: those that end their children with signals, and those that
// need an ordinary user.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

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

// Runs `work` in a child process as an ordinary user (nobody, where this is root, whom
// permissions do not stop) and returns what it returned; "no user" when there is none to be.
inline std::string as_an_ordinary_user(const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    struct passwd* nobody = ::getpwnam("nobody");
    std::string said = "no user";
    if (::geteuid() != 0 || (nobody && ::setgroups(0, nullptr) == 0 &&
                             ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0))
      said = work();
    (void)!::write(pipe_fds[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string said;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  return said;
}

}  // namespace testing_support
