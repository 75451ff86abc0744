// The real file system and the whole-file loader.
#include "dbd/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <string_view>

namespace io {

int FileSystem::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags | O_CLOEXEC, mode);
}
ssize_t FileSystem::read(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}
ssize_t FileSystem::write(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}
int FileSystem::close(int fd) {
  return ::close(fd);
}
int FileSystem::fstat(int fd, struct stat* info) {
  return ::fstat(fd, info);
}
int FileSystem::stat(const char* path, struct stat* info) {
  return ::stat(path, info);
}
int FileSystem::lstat(const char* path, struct stat* info) {
  return ::lstat(path, info);
}
ssize_t FileSystem::readlink(const char* path, char* buffer, std::size_t size) {
  return ::readlink(path, buffer, size);
}
int FileSystem::fchmod(int fd, mode_t mode) {
  return ::fchmod(fd, mode);
}
int FileSystem::fchown(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}
int FileSystem::link(const char* existing, const char* new_name) {
  return ::link(existing, new_name);
}
int FileSystem::rename(const char* from, const char* to) {
  return ::rename(from, to);
}
int FileSystem::unlink(const char* path) {
  return ::unlink(path);
}
int FileSystem::flock(int fd, int operation) {
  return ::flock(fd, operation);
}
int FileSystem::list_directory(const char* path, std::vector<std::string>& names) {
  DIR* directory = ::opendir(path);
  if (!directory) return -1;
  errno = 0;
  while (struct dirent* entry = ::readdir(directory)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int error = errno;
  ::closedir(directory);
  errno = error;
  return error ? -1 : 0;
}

FileSystem& real_file_system() {
  static FileSystem fs;
  return fs;
}

// Reads into `into` until it is full or the file ends; returns the bytes read, or -1 with
// errno after a failed read.
static long long read_into(FileSystem& fs, int fd, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = fs.read(fd, into + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(done);
}

namespace {

// The load of one open descriptor. The buffer starts at the length the file reports, or a
// page when it reports none. When it is full, a small read tells whether the file goes on;
// only then does the buffer double, never beyond the limit and one byte: that byte is how a
// file just over the limit is told from one that fills it.
class Loader {
 public:
  Loader(FileSystem& fs, int fd, std::size_t extra, std::size_t limit)
      : fs_(fs), fd_(fd), extra_(extra), limit_(limit) {}

  LoadedFile::Status load(std::size_t hint, std::string& bytes, int& error) {
    std::size_t capacity = std::min(hint > 0 ? hint : kProbe, limit_ + 1);
    std::size_t filled = 0;
    for (;;) {
      if (!grow(bytes, capacity, error)) return LoadedFile::Status::no_memory;
      long long got = read_into(fs_, fd_, bytes.data() + filled, capacity - filled);
      if (got < 0) return failed_read(error);
      filled += static_cast<std::size_t>(got);
      if (filled > limit_) return LoadedFile::Status::too_large;
      if (filled < capacity) break;  // the file ended before the buffer was full
      char probe[kProbe];
      long long more = read_into(fs_, fd_, probe, sizeof probe);
      if (more < 0) return failed_read(error);
      if (more == 0) break;  // the file was exactly as long as the buffer
      std::size_t now = filled + static_cast<std::size_t>(more);
      if (now > limit_) return LoadedFile::Status::too_large;
      capacity = std::min(std::max(capacity * 2, now), limit_ + 1);
      if (!grow(bytes, capacity, error)) return LoadedFile::Status::no_memory;
      std::copy(probe, probe + more, bytes.data() + filled);
      filled = now;
    }
    bytes.resize(filled + extra_);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(filled), bytes.end(), '\0');
    return LoadedFile::Status::ok;
  }

 private:
  static constexpr std::size_t kProbe = 4096;

  static LoadedFile::Status failed_read(int& error) {
    error = errno;
    return LoadedFile::Status::read_failed;
  }

  // Room for `capacity` bytes and the extra ones behind them.
  bool grow(std::string& bytes, std::size_t capacity, int& error) const {
    try {
      bytes.resize(capacity + extra_);
      return true;
    } catch (const std::bad_alloc&) {
      error = ENOMEM;
      return false;
    } catch (const std::length_error&) {
      error = ENOMEM;
      return false;
    }
  }

  FileSystem& fs_;
  int fd_;
  std::size_t extra_;
  std::size_t limit_;
};

}  // namespace

LoadedFile load_whole_file(FileSystem& fs, const std::string& path, std::size_t extra,
                           std::size_t limit) {
  LoadedFile result;
  int fd = fs.open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    result.status = LoadedFile::Status::open_failed;
    result.error = errno;
    return result;
  }
  struct stat info {};
  std::size_t hint = 0;
  if (fs.fstat(fd, &info) == 0) {
    result.identity = {true, info.st_dev, info.st_ino};
    if (S_ISREG(info.st_mode) && info.st_size > 0) hint = static_cast<std::size_t>(info.st_size);
  }
  if (hint > limit) {
    result.status = LoadedFile::Status::too_large;
  } else {
    Loader loader(fs, fd, extra, limit);
    result.status = loader.load(hint, result.bytes, result.error);
  }
  fs.close(fd);
  if (result.status != LoadedFile::Status::ok) result.bytes = std::string();
  return result;
}

}  // namespace io
