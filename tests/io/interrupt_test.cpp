// The interrupt handlers: a signal removes the registered files and ends the process as the
// signal would; a signal the process ignored stays ignored; held signals wait. Each case runs
// in a child process, which the signal ends.
#include "io/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int in_child(Body body) {
  pid_t child = ::fork();
  if (child == 0) {
    struct rlimit no_core = {0, 0};  // the signals that dump core leave none in the test's way
    ::setrlimit(RLIMIT_CORE, &no_core);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Every signal whose default action ends the process, as a user, a timer, a limit or a crash
// sends it.
std::vector<int> ending_signals() {
  return {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP,  SIGABRT,      SIGBUS,  SIGFPE,    SIGUSR1,
          SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM,  SIGXCPU,      SIGXFSZ, SIGVTALRM, SIGPROF,
          SIGIO,   SIGSYS,  SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
}

TEST(InterruptCleanup, SignalRemovesTheRegisteredFilesAndEndsTheProcess) {
  for (int signal_number : ending_signals()) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    dir.write("temporary", "half written");
    dir.write("dropped", "already renamed");
    dir.write("kept", "the user's");
    const std::string temporary = dir.file("temporary"), dropped = dir.file("dropped");
    int status = in_child([&] {
      ::signal(signal_number, SIG_DFL);
      io::InterruptCleanup cleanup;
      io::InterruptCleanup::add(temporary.c_str());
      io::InterruptCleanup::drop(io::InterruptCleanup::add(dropped.c_str()));
      ::raise(signal_number);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(dir.listing(), "dropped\nkept\n");
  }
}

void note_signal(int) {
  ::_exit(7);
}

// A signal the process ignores stays ignored (a background job started with Ctrl-C ignored
// keeps ignoring it), and one it handles keeps its handler.
TEST(InterruptCleanup, IgnoredOrHandledSignalKeepsItsAction) {
  for (int signal_number : {SIGINT, SIGUSR1}) {
    for (bool ignored : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + (ignored ? " ignored" : " handled"));
      TempDir dir;
      dir.write("temporary", "half written");
      const std::string temporary = dir.file("temporary");
      int status = in_child([&] {
        ::signal(signal_number, ignored ? SIG_IGN : note_signal);
        io::InterruptCleanup cleanup;
        io::InterruptCleanup::add(temporary.c_str());
        ::raise(signal_number);
      });
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (ignored ? 0 : 7)) << status;
      EXPECT_EQ(dir.listing(), "temporary\n");
    }
  }
}

// A held signal is delivered when the hold ends, not before; the handlers are those of the
// cleanup's lifetime only.
TEST(InterruptCleanup, HeldSignalWaitsForTheEndOfTheHold) {
  for (int signal_number : {SIGTERM, SIGQUIT, SIGALRM, SIGXFSZ, SIGRTMIN}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    const std::string marker = dir.file("reached");
    int status = in_child([&] {
      ::signal(signal_number, SIG_DFL);
      io::InterruptCleanup cleanup;
      {
        io::HeldInterrupts held;
        ::raise(signal_number);
        testing_support::write_file(marker, "the hold outlived the signal");
      }
      ::_exit(3);  // not reached: the signal ends the process when the hold ends
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_TRUE(dir.exists("reached"));
  }
}

// The removal itself, in this process: registered files go, dropped ones and others stay.
TEST(InterruptCleanup, RemovalTakesTheRegisteredFilesOnly) {
  TempDir dir;
  dir.write("temporary", "half written");
  dir.write("dropped", "already renamed");
  dir.write("kept", "the user's");
  const std::string temporary = dir.file("temporary"), dropped = dir.file("dropped");
  int slot = io::InterruptCleanup::add(temporary.c_str());
  io::InterruptCleanup::drop(io::InterruptCleanup::add(dropped.c_str()));
  io::InterruptCleanup::remove_registered();
  io::InterruptCleanup::drop(slot);
  EXPECT_EQ(dir.listing(), "dropped\nkept\n");
}

TEST(InterruptCleanup, SlotsRunOutAfterEight) {
  const char* names[9] = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  int slots[9];
  for (int i = 0; i < 9; ++i)
    slots[i] = io::InterruptCleanup::add(names[i]);
  for (int i = 0; i < 8; ++i)
    EXPECT_GE(slots[i], 0);
  EXPECT_EQ(slots[8], -1);
  for (int slot : slots)
    io::InterruptCleanup::drop(slot);
  int again = io::InterruptCleanup::add("j");
  EXPECT_EQ(again, 0);
  io::InterruptCleanup::drop(again);
}

}  // namespace
