// The real file system and the whole-file loader.
#include "io/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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
int FileSystem::mkdir(const char* path, mode_t mode) {
  return ::mkdir(path, mode);
}
int FileSystem::mkdirat(int dirfd, const char* name, mode_t mode) {
  return ::mkdirat(dirfd, name, mode);
}
int FileSystem::openat(int dirfd, const char* name, int flags, mode_t mode) {
  return ::openat(dirfd, name, flags | O_CLOEXEC, mode);
}
int FileSystem::exchange(const char* first, const char* second) {
  return ::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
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

// The load of one open descriptor, up to `limit` bytes and one more: that byte is how a file
// just over the limit is told from one that fills it. A regular file is read straight into
// a buffer of the length it reports; when that is wrong (the file grew), or for a file that
// reports none (a pipe, a terminal, /proc), the bytes go into a block that doubles as they
// come. The block is grown by realloc, which moves large blocks without copying them, so even
// an endless input reaches the limit quickly.
class Loader {
 public:
  Loader(FileSystem& fs, int fd, std::size_t extra, std::size_t limit)
      : fs_(fs), fd_(fd), extra_(extra), limit_(limit) {}
  ~Loader() { std::free(block_); }
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  LoadedFile::Status load(std::size_t hint, Bytes& bytes, int& error) {
    if (hint > 0) {
      LoadedFile::Status status = load_as_long_as(hint, bytes, error);
      // A file longer than it said has moved what was read into the block.
      if (status != LoadedFile::Status::ok || size_ == 0) return status;
    }
    return load_stream(bytes, error);
  }

 private:
  static constexpr std::size_t kProbe = 4096;

  // Reads the `hint` bytes the file reports, and then tells by one small read whether it
  // goes on; if it does, what was read moves to the block.
  LoadedFile::Status load_as_long_as(std::size_t hint, Bytes& bytes, int& error) {
    if (!allocate(bytes, hint + extra_, error)) return LoadedFile::Status::no_memory;
    long long got = read_into(fs_, fd_, bytes.data(), hint);
    if (got < 0) return failed_read(error);
    std::size_t filled = static_cast<std::size_t>(got);
    if (filled == hint) {
      char probe[kProbe];
      long long more = read_into(fs_, fd_, probe, sizeof probe);
      if (more < 0) return failed_read(error);
      if (more > 0) {
        if (!append(bytes.data(), filled, error) ||
            !append(probe, static_cast<std::size_t>(more), error))
          return LoadedFile::Status::no_memory;
        return LoadedFile::Status::ok;
      }
    }
    bytes.shrink_to(filled + extra_);  // the file may have shrunk since its length was taken
    std::fill(bytes.data() + filled, bytes.data() + bytes.size(), '\0');
    return LoadedFile::Status::ok;
  }

  LoadedFile::Status load_stream(Bytes& bytes, int& error) {
    for (;;) {
      if (size_ > limit_) return LoadedFile::Status::too_large;
      if (size_ == capacity_ && !grow(error)) return LoadedFile::Status::no_memory;
      std::size_t room = std::min(capacity_, limit_ + 1) - size_;
      long long got = read_into(fs_, fd_, block_ + size_, room);
      if (got < 0) return failed_read(error);
      size_ += static_cast<std::size_t>(got);
      if (static_cast<std::size_t>(got) < room) break;  // the input ended
    }
    if (size_ > limit_) return LoadedFile::Status::too_large;
    if (!allocate(bytes, size_ + extra_, error)) return LoadedFile::Status::no_memory;
    std::copy(block_, block_ + size_, bytes.data());
    std::fill(bytes.data() + size_, bytes.data() + bytes.size(), '\0');
    return LoadedFile::Status::ok;
  }

  bool append(const char* from, std::size_t count, int& error) {
    while (capacity_ - size_ < count)
      if (!grow(error)) return false;
    std::copy(from, from + count, block_ + size_);
    size_ += count;
    return true;
  }

  bool grow(int& error) {
    std::size_t capacity = capacity_ ? capacity_ * 2 : kProbe;
    char* block = static_cast<char*>(std::realloc(block_, capacity));
    if (!block) {
      error = ENOMEM;
      return false;
    }
    block_ = block;
    capacity_ = capacity;
    return true;
  }

  // A block of `size` bytes, not zeroed: the caller fills it.
  static bool allocate(Bytes& bytes, std::size_t size, int& error) {
    try {
      bytes = Bytes(size);
      return true;
    } catch (const std::bad_alloc&) {
    }
    error = ENOMEM;
    return false;
  }

  static LoadedFile::Status failed_read(int& error) {
    error = errno;
    return LoadedFile::Status::read_failed;
  }

  FileSystem& fs_;
  int fd_;
  std::size_t extra_;
  std::size_t limit_;
  char* block_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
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
  if (fs.fstat(fd, &info) == 0) {
    result.identity = {true, info.st_dev, info.st_ino};
    if (S_ISREG(info.st_mode) && info.st_size > 0)
      result.reported_size = static_cast<std::size_t>(info.st_size);
  }
  if (result.reported_size > limit) {
    result.status = LoadedFile::Status::too_large;
  } else {
    Loader loader(fs, fd, extra, limit);
    result.status = loader.load(result.reported_size, result.bytes, result.error);
  }
  fs.close(fd);
  if (result.status != LoadedFile::Status::ok) result.bytes = Bytes();
  return result;
}

}  // namespace io
