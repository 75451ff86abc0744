// What a run does when a signal ends it (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, a timer, a file
// size limit, a crash: every signal whose default action ends the process and that can be
// caught): the temporary files it has made are removed before the process ends as the signal
// says, and the steps that must not be split run with those signals held back until they are
// done.
#pragma once

#include <signal.h>

namespace io {

// The paths removed when an interrupt ends the process. A path is kept by pointer, so it must
// stay unchanged from add() until drop().
class InterruptCleanup {
 public:
  // Installs the handlers for the signals left to their default action: one the process
  // ignores stays ignored (a background job keeps ignoring Ctrl-C), and one with a handler
  // of its own keeps it. The destructor puts the earlier actions back.
  InterruptCleanup();
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

  // Returns the slot that holds `path`, or -1 when every slot is taken.
  static int add(const char* path);
  static void drop(int slot);
  // Removes every registered file now: what the handler does first, before it ends the
  // process. Only calls that are safe in a signal handler.
  static void remove_registered();
};

// Holds the interrupts back while it lives; one that arrived meanwhile is delivered when it
// goes.
class HeldInterrupts {
 public:
  HeldInterrupts();
  ~HeldInterrupts();
  HeldInterrupts(const HeldInterrupts&) = delete;
  HeldInterrupts& operator=(const HeldInterrupts&) = delete;

 private:
  sigset_t earlier_;
};

}  // namespace io
