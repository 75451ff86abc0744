// The interrupt handlers: a signal removes the registered files and ends the process as the
// signal would; a signal the process ignored stays ignored; held signals wait. Each case runs
// in a child process, which the signal ends.
#include "io/interrupt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int in_child(Body body) {
  pid_t child = testing_support::fork_without_core_dump();
  if (child == 0) {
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

// A registered folder goes with everything in it, however many entries a folder holds (more
// than one read of it returns); a symbolic link in it is removed, and what it leads to stays.
TEST(InterruptCleanup, SignalRemovesARegisteredFolderWithWhatItHolds) {
  TempDir dir;
  dir.write("outside", "the user's");
  std::filesystem::create_directories(dir.file("site/records/deeper"));
  for (int i = 0; i < 1000; ++i)
    dir.write("site/records/" + std::to_string(i) + ".html", "a page");
  dir.write("site/records/deeper/x", "x");
  dir.write("site/index.html", "the index");
  std::filesystem::create_directory_symlink(dir.path(), dir.file("site/records/up"));
  std::filesystem::create_directory(dir.file("dropped"));
  const std::string site = dir.file("site"), dropped = dir.file("dropped");
  int status = in_child([&] {
    ::signal(SIGTERM, SIG_DFL);
    io::InterruptCleanup cleanup;
    io::InterruptCleanup::add_folder(site.c_str());
    io::InterruptCleanup::drop_folder(io::InterruptCleanup::add_folder(dropped.c_str()));
    ::raise(SIGTERM);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(dir.listing(), "dropped\noutside\n");
}

// The walk on its own: a plain file, a link (not followed), a folder, a missing name, and a
// folder nested deeper than the walk goes, which stays with an error.
TEST(RemoveTree, RemovesWhatANameHolds) {
  TempDir dir;
  dir.write("file", "x");
  std::filesystem::create_directories(dir.file("folder/a/b"));
  dir.write("folder/a/b/c", "x");
  std::filesystem::create_directory_symlink(dir.file("folder"), dir.file("link"));
  EXPECT_EQ(io::remove_tree(AT_FDCWD, dir.file("link").c_str()), 0);
  EXPECT_TRUE(dir.exists("folder/a/b/c"));
  EXPECT_EQ(io::remove_tree(AT_FDCWD, dir.file("file").c_str()), 0);
  EXPECT_EQ(io::remove_tree(AT_FDCWD, dir.file("folder").c_str()), 0);
  EXPECT_EQ(io::remove_tree(AT_FDCWD, dir.file("missing").c_str()), 0);
  EXPECT_EQ(dir.listing(), "");

  std::string deep = "deep";
  for (int i = 0; i <= io::kMostFolderDepth; ++i)
    deep += "/d";
  std::filesystem::create_directories(dir.file(deep));
  EXPECT_EQ(io::remove_tree(AT_FDCWD, dir.file("deep").c_str()), ELOOP);
  EXPECT_TRUE(dir.exists("deep"));
}

// The handler's walk beside threads that remove the same folders (the site's older pages):
// a folder another thread removed after the walk opened it counts as removed, so each walk
// finishes without an error and nothing is left.
TEST(RemoveTree, AFolderRemovedMeanwhileCountsAsRemoved) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    for (int folder = 0; folder < 16; ++folder) {
      const std::string path = dir.file("site/" + std::to_string(folder));
      std::filesystem::create_directories(path);
      for (int file = 0; file < 16; ++file)
        testing_support::write_file(path + "/" + std::to_string(file), "x");
    }
    std::atomic<bool> go{false};
    int errors[4] = {-1, -1, -1, -1};
    std::vector<std::thread> removers;
    for (int& error : errors)
      removers.emplace_back([&] {
        while (!go)
          std::this_thread::yield();
        error = io::remove_tree(AT_FDCWD, dir.file("site").c_str());
      });
    go = true;
    for (std::thread& remover : removers)
      remover.join();
    for (int error : errors)
      EXPECT_EQ(error, 0) << std::strerror(error);
    EXPECT_EQ(dir.listing(), "");
  }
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
