// Temporaries held locked by their run, and the clean-up that takes only abandoned ones.
#include "io/held_temporary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "io/interrupt.h"

namespace io {

namespace {

// Names a run tries when its own are taken (by a run of the same number in another PID
// namespace, or by one that a killed run left).
constexpr unsigned kMostAttempts = 100;

int open_flags(EntryKind kind) {
  return kind == EntryKind::file ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC
                                 : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}

}  // namespace

int HeldTemporary::create(const std::function<std::string(unsigned)>& name, unsigned& first) {
  remove();
  for (unsigned attempt = 0; attempt < kMostAttempts; ++attempt) {
    int error = create_as(name(first++));
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int HeldTemporary::create_as(std::string path) {
  {
    // A signal between making the entry and registering it would leave the entry behind.
    HeldInterrupts held;
    int made = kind_ == EntryKind::file
                   ? fs_.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                   : fs_.mkdir(path.c_str(), 0700);
    if (made < 0) return errno;
    path_ = std::move(path);
    register_path();
    if (kind_ == EntryKind::file) fd_ = made;
  }
  if (kind_ == EntryKind::folder) {
    fd_ = fs_.open(path_.c_str(), open_flags(kind_), 0);
    if (fd_ < 0) {
      int error = errno;
      if (error != ENOENT) {
        remove();
        return error;
      }
      forget();  // a clean-up took the new folder first and removed it
      return EEXIST;
    }
  }
  if (holds_lock()) return 0;
  forget();  // a clean-up took the new entry first, and removes it
  return EEXIST;
}

// Takes the lock that tells other runs the entry is alive. False when a clean-up took the new
// entry first: it holds the lock, or has removed the entry. Where the file system has no such
// locks, no clean-up can take them either.
bool HeldTemporary::holds_lock() {
  if (fs_.flock(fd_, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
  struct stat info {};
  return fs_.fstat(fd_, &info) != 0 || info.st_nlink > 0;
}

int HeldTemporary::close() {
  if (fd_ < 0) return 0;
  int fd = std::exchange(fd_, -1);
  return fs_.close(fd) == 0 ? 0 : errno;
}

void HeldTemporary::renamed(std::string path) {
  unregister_path();
  path_ = std::move(path);
  register_path();
}

void HeldTemporary::register_path() {
  cleanup_slot_ = kind_ == EntryKind::file ? InterruptCleanup::add(path_.c_str())
                                           : InterruptCleanup::add_folder(path_.c_str());
}

void HeldTemporary::unregister_path() {
  if (kind_ == EntryKind::file)
    InterruptCleanup::drop(cleanup_slot_);
  else
    InterruptCleanup::drop_folder(cleanup_slot_);
  cleanup_slot_ = -1;
}

void HeldTemporary::release() {
  int saved = errno;
  forget();
  errno = saved;
}

void HeldTemporary::remove() {
  int saved = errno;
  if (!path_.empty()) {
    if (kind_ == EntryKind::file)
      (void)fs_.unlink(path_.c_str());
    else
      (void)remove_tree(AT_FDCWD, path_.c_str());
  }
  forget();
  errno = saved;
}

// Closes the entry and drops it from the interrupt handler's list, leaving it where it is.
void HeldTemporary::forget() {
  if (fd_ >= 0) (void)fs_.close(std::exchange(fd_, -1));
  unregister_path();
  path_.clear();
}

int lock_if_abandoned(FileSystem& fs, const std::string& path, EntryKind kind) {
  int fd = fs.open(path.c_str(), open_flags(kind), 0);
  if (fd < 0) return -1;
  if (fs.flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  (void)fs.close(fd);
  return -1;
}

bool remove_if_abandoned(FileSystem& fs, const std::string& path, EntryKind kind) {
  int fd = lock_if_abandoned(fs, path, kind);
  if (fd < 0) return false;
  if (kind == EntryKind::file)
    (void)fs.unlink(path.c_str());
  else
    (void)remove_tree(AT_FDCWD, path.c_str());
  (void)fs.close(fd);
  return true;
}

}  // namespace io
