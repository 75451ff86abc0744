// A temporary beside a target, a file or a folder, that its run holds locked for as long as the
// run lives. Whoever can take that lock knows the run that made the entry is gone, whatever
// process numbers it sees (another PID namespace, another host), so a clean-up removes what a
// killed run left and never what a live one is still writing. The clean-up takes the lock before
// it removes the entry; a run whose new entry a clean-up took in the moment between making it
// and locking it makes another under the next name. The entry is known to the interrupt
// handler from the moment it exists until the run gives it up.
#pragma once

#include <functional>
#include <string>

#include "io/file_io.h"

namespace io {

enum class EntryKind { file, folder };

class HeldTemporary {
 public:
  HeldTemporary(FileSystem& fs, EntryKind kind) : fs_(fs), kind_(kind) {}
  ~HeldTemporary() { remove(); }
  HeldTemporary(const HeldTemporary&) = delete;
  HeldTemporary& operator=(const HeldTemporary&) = delete;

  // Makes the first free name of `name(first)`, `name(first + 1)`, ..., readable by its owner
  // only, and takes its lock; `first` is left at the number after the one taken. 0, or the C
  // library's error number of the step that failed (EEXIST when every name tried was taken);
  // nothing is left behind on failure.
  [[nodiscard]] int create(const std::function<std::string(unsigned)>& name, unsigned& first);

  // The entry, open (a file for writing, a folder for reading) and locked; -1 when closed.
  int fd() const { return fd_; }
  // Its name; empty when there is none.
  const std::string& path() const { return path_; }

  // Closes the entry, which lets its lock go: 0 or the error of the close. The entry itself
  // stays, and is still removed by remove() and by an interrupt.
  [[nodiscard]] int close();
  // The entry now has the name `path` (renamed with the interrupts held back, so that what the
  // handler removes follows it).
  void renamed(std::string path);
  // Gives the entry up without removing it (it has taken the target's name).
  void release();
  // Removes the entry (a folder with what it holds) and gives it up. Safe to repeat.
  void remove();

 private:
  // 0, EEXIST when the name is taken or was taken from this run before its lock, or an error.
  [[nodiscard]] int create_as(std::string path);
  [[nodiscard]] bool holds_lock();
  void forget();
  // The entry's place among those an interrupt removes: taken for path_, and given back.
  void register_path();
  void unregister_path();

  FileSystem& fs_;
  EntryKind kind_;
  std::string path_;
  int fd_ = -1;
  int cleanup_slot_ = -1;  // the entry's place among those an interrupt removes
};

// Opens the entry `path` and takes its lock when the run that made it is gone: the open
// descriptor that holds the lock, or -1 when a live run holds it (or it cannot be opened). The
// caller removes the entry (or puts it to use) and then closes the descriptor.
[[nodiscard]] int lock_if_abandoned(FileSystem& fs, const std::string& path, EntryKind kind);

// Removes the entry `path` when the run that made it is gone; whether it did.
bool remove_if_abandoned(FileSystem& fs, const std::string& path, EntryKind kind);

}  // namespace io
