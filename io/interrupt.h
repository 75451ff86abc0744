// What a run does when a signal ends it (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, a timer, a file
// size limit, a crash: every signal whose default action ends the process and that can be
// caught): the temporary files and folders it has made are removed before the process ends as the
// signal says, and the steps that must not be split run with those signals held back until they are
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
  // The same for a folder, which is removed with everything in it.
  static int add_folder(const char* path);
  static void drop_folder(int slot);
  // Removes every registered file and folder now: what the handler does, before it ends the
  // process. Only calls that are safe in a signal handler.
  static void remove_registered();
  // Whether the handler has begun: threads that make files in a registered folder stop
  // making them, so that the handler's removal is not outrun.
  static bool ending();
};

// Removes `name` (relative to the open folder `dirfd`, or to the working directory with
// AT_FDCWD) and, when it is a folder, everything in it; symbolic links are removed, not
// followed. Returns 0 (also when there was nothing to remove) or the error number of the
// first failure. Only system calls and no allocation, so a signal handler may call it; folders
// nested deeper than kMostFolderDepth are not removed (ELOOP).
constexpr int kMostFolderDepth = 32;
[[nodiscard]] int remove_tree(int dirfd, const char* name);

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
