// The real file system and the whole-file loader.
#include "dbd/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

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

FileSystem& real_file_system() {
  static FileSystem fs;
  return fs;
}

// Reads until `size` bytes are in or the file gives no more. A regular file delivers them in
// one call; the loop only matters for files that hand out their bytes in pieces.
static std::size_t read_fully(FileSystem& fs, int fd, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = fs.read(fd, into + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

LoadedFile load_whole_file(FileSystem& fs, const std::string& path, std::size_t extra) {
  LoadedFile result;
  int fd = fs.open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    result.status = LoadedFile::Status::open_failed;
    result.error = errno;
    return result;
  }
  struct stat info {};
  std::size_t size = 0;
  if (fs.fstat(fd, &info) == 0 && info.st_size > 0) size = static_cast<std::size_t>(info.st_size);
  try {
    result.bytes.resize(size + extra);
  } catch (const std::bad_alloc&) {
    fs.close(fd);
    result.status = LoadedFile::Status::no_memory;
    result.error = ENOMEM;
    return result;
  }
  errno = 0;
  if (read_fully(fs, fd, result.bytes.data(), size) != size) {
    result.status = LoadedFile::Status::read_failed;
    result.error = errno;
    fs.close(fd);
    result.bytes.clear();
    return result;
  }
  fs.close(fd);
  return result;
}

}  // namespace io
