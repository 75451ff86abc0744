// All-or-nothing output files, and the directory lock that serialises their commits.
#include "io/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <vector>

#include "io/interrupt.h"

namespace io {

namespace {

std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Temporaries are named ".schemac-PID-N.tmp", and an older target set aside during a commit
// ".schemac-PID-N.tmp.old": short names that cannot clash with what the user keeps beside
// the target, and that tell which process made them.
constexpr std::string_view kTemporaryStem = ".schemac-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::string_view kSetAsideEnd = ".tmp.old";

std::string temporary_name(const std::string& directory, unsigned attempt) {
  return directory + "/" + std::string(kTemporaryStem) + std::to_string(getpid()) + "-" +
         std::to_string(attempt) + std::string(kTemporaryEnd);
}

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool process_is_gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the temporaries that runs killed outright (or stopped by a power cut) left in
// `directory`. Only files of processes that no longer exist go; a failure changes nothing.
void remove_stale_temporaries(io::FileSystem& fs, const std::string& directory) {
  std::vector<std::string> names;
  if (fs.list_directory(directory.c_str(), names) != 0) return;
  int saved = errno;
  for (const std::string& name : names) {
    pid_t owner = temporary_owner(name);
    if (owner > 0 && owner != ::getpid() && process_is_gone(owner))
      (void)fs.unlink((directory + "/" + name).c_str());
  }
  errno = saved;
}

// A file system that cannot hold a mode or an owner (one without them, or one that refuses
// to change them) gives the file what it gives every file: that is no reason to fail a run.
bool modes_unsupported(int error) {
  return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM;
}

// Sets the mode of a file this run created; 0, or the error of a mode the file system could
// have held.
int set_mode(io::FileSystem& fs, int fd, mode_t mode) {
  if (fs.fchmod(fd, mode) == 0 || modes_unsupported(errno)) return 0;
  return errno;
}

int write_all(io::FileSystem& fs, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = fs.write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 && errno != 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

pid_t temporary_owner(std::string_view name) {
  if (name.substr(0, kTemporaryStem.size()) != kTemporaryStem) return 0;
  name.remove_prefix(kTemporaryStem.size());
  long pid = 0;
  auto [after_pid, pid_error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (pid_error != std::errc() || pid <= 0 || pid > INT_MAX) return 0;
  name.remove_prefix(static_cast<std::size_t>(after_pid - name.data()));
  if (name.empty() || name[0] != '-') return 0;
  name.remove_prefix(1);
  unsigned attempt = 0;
  auto [after_attempt, attempt_error] =
      std::from_chars(name.data(), name.data() + name.size(), attempt);
  if (attempt_error != std::errc() || after_attempt == name.data()) return 0;
  name.remove_prefix(static_cast<std::size_t>(after_attempt - name.data()));
  if (name != kTemporaryEnd && name != kSetAsideEnd) return 0;
  return static_cast<pid_t>(pid);
}

// Follows symbolic links from `path` to the file they finally name (which may not exist yet),
// so that replacing the target keeps the links.
std::string follow_links(io::FileSystem& fs, std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (fs.lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string link(PATH_MAX, '\0');
    ssize_t length = fs.readlink(path.c_str(), link.data(), link.size());
    if (length <= 0) return path;
    link.resize(static_cast<std::size_t>(length));
    path = link[0] == '/' ? link : directory_of(path) + "/" + link;
  }
  return path;
}

namespace {

std::string last_name(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_identity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool same_output_file(io::FileSystem& fs, const std::string& first, const std::string& second) {
  int saved = errno;
  struct stat a {
  }, b{};
  bool first_exists = fs.stat(first.c_str(), &a) == 0;
  bool second_exists = fs.stat(second.c_str(), &b) == 0;
  bool same = false;
  if (first_exists && second_exists) {
    same = same_identity(a, b);
  } else if (!first_exists && !second_exists) {
    // Neither exists yet: the final targets are one name when they have the same last name in
    // one directory, however that directory is spelled.
    std::string one = follow_links(fs, first), other = follow_links(fs, second);
    if (last_name(one) == last_name(other)) {
      std::string here = directory_of(one), there = directory_of(other);
      if (fs.stat(here.c_str(), &a) == 0 && fs.stat(there.c_str(), &b) == 0)
        same = same_identity(a, b);
      else
        same = here == there;
    }
  }
  errno = saved;
  return same;
}

int OutputFile::open() {
  struct stat info {};
  bool exists = fs_.stat(path_.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists && !S_ISREG(info.st_mode)) {
    directory_ = directory_of(path_);
    fd_ = fs_.open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return fd_ < 0 ? errno : 0;
  }
  if (exists) {
    // A file the user may not write stays refused, as writing it in place would be.
    int probe = fs_.open(path_.c_str(), O_WRONLY, 0);
    if (probe < 0) return errno;
    fs_.close(probe);
  }
  // The replacement keeps the older file's mode and, where allowed, its owner; a new file
  // gets read and write for all, less the umask, as any program's new file does.
  replaces_ = exists;
  final_mode_ = exists ? info.st_mode & 07777 : 0666 & ~current_umask();
  owner_ = info.st_uid;
  group_ = info.st_gid;
  target_ = follow_links(fs_, path_);
  directory_ = directory_of(target_);
  bool sibling_here = sibling_ && sibling_->scanned_ && sibling_->directory_ == directory_;
  if (!sibling_here) remove_stale_temporaries(fs_, directory_);
  scanned_ = true;
  if (sibling_here) next_attempt_ = sibling_->next_attempt_;
  return create_temporary();
}

// The temporary is readable by its owner only until the commit: another user must not read
// a private definition while it is written. It is known to the interrupt handler before it
// exists, so that no moment leaves it behind.
int OutputFile::create_temporary() {
  for (unsigned attempt = 0;; ++attempt) {
    temporary_ = temporary_name(directory_, next_attempt_++);
    cleanup_slot_ = io::InterruptCleanup::add(temporary_.c_str());
    fd_ = fs_.open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd_ >= 0) return 0;
    int error = errno;
    forget_temporary();
    if (error != EEXIST || attempt == 100) return error;
  }
}

void OutputFile::forget_temporary() {
  io::InterruptCleanup::drop(cleanup_slot_);
  cleanup_slot_ = -1;
  temporary_.clear();
}

int OutputFile::write(std::string_view bytes) {
  return write_all(fs_, fd_, bytes);
}

int OutputFile::finish() {
  if (!temporary_.empty()) return 0;
  int fd = fd_;
  fd_ = -1;
  return fs_.close(fd) == 0 ? 0 : errno;
}

// The owner first: changing it clears a setgid bit, which the mode then sets again where the
// user may (the kernel drops it for a group the user is not in).
int OutputFile::close_with_final_mode() {
  if (replaces_) (void)fs_.fchown(fd_, owner_, group_);
  int error = set_mode(fs_, fd_, final_mode_);
  int fd = fd_;
  fd_ = -1;
  if (fs_.close(fd) != 0 && !error) error = errno;
  return error;
}

int OutputFile::commit(bool reversible) {
  if (temporary_.empty()) return 0;
  if (int error = close_with_final_mode()) return error;
  struct stat info {};
  had_older_ = fs_.lstat(target_.c_str(), &info) == 0;
  if (had_older_ && reversible)
    if (int error = keep_older()) return error;
  if (fs_.rename(temporary_.c_str(), target_.c_str()) != 0) {
    int error = errno;
    settle();
    return error;
  }
  forget_temporary();
  committed_ = true;
  return 0;
}

// A second name keeps the older file while the target itself is replaced in one step. A hard
// link costs nothing; where links are refused (protected links, file systems without them)
// a copy of the bytes and mode does the same.
int OutputFile::keep_older() {
  std::string aside = temporary_ + ".old";
  if (fs_.link(target_.c_str(), aside.c_str()) == 0) {
    set_aside_ = aside;
    return 0;
  }
  if (int error = copy_older(aside)) {
    (void)fs_.unlink(aside.c_str());
    return error;
  }
  set_aside_ = aside;
  return 0;
}

int OutputFile::copy_older(const std::string& aside) {
  int from = fs_.open(target_.c_str(), O_RDONLY, 0);
  if (from < 0) return errno;
  int to = fs_.open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (to < 0) {
    int error = errno;
    fs_.close(from);
    return error;
  }
  int error = 0;
  char buffer[65536];
  for (;;) {
    ssize_t got = fs_.read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    error = write_all(fs_, to, {buffer, static_cast<std::size_t>(got)});
    if (error) break;
  }
  struct stat info {};
  if (!error && fs_.fstat(from, &info) == 0) error = set_mode(fs_, to, info.st_mode & 07777);
  fs_.close(from);
  if (fs_.close(to) != 0 && !error) error = errno;
  return error;
}

void OutputFile::restore() {
  if (!committed_) return;
  int saved = errno;
  if (!set_aside_.empty())
    (void)fs_.rename(set_aside_.c_str(), target_.c_str());
  else if (!had_older_)
    (void)fs_.unlink(target_.c_str());
  set_aside_.clear();
  committed_ = false;
  errno = saved;
}

void OutputFile::settle() {
  int saved = errno;
  if (!set_aside_.empty()) (void)fs_.unlink(set_aside_.c_str());
  set_aside_.clear();
  committed_ = false;
  errno = saved;
}

void OutputFile::abandon() {
  int saved = errno;
  if (fd_ >= 0) fs_.close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) (void)fs_.unlink(temporary_.c_str());
  forget_temporary();
  errno = saved;
}

DirectoryLock::DirectoryLock(io::FileSystem& fs, const std::string& directory) : fs_(fs) {
  int saved = errno;
  fd_ = fs_.open(directory.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd_ >= 0) {
    int result;
    do
      result = fs_.flock(fd_, LOCK_EX);
    while (result != 0 && errno == EINTR);
  }
  errno = saved;
}

DirectoryLock::~DirectoryLock() {
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) fs_.close(fd_);
}

}  // namespace io
