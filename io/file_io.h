// The small file interface the programs go through. The real one calls the POSIX functions
// directly; tests derive from it to make any single call fail. Also the whole-file loader
// that every program reads its input with.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace io {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Each call behaves like the POSIX function of the same name: -1 and errno on failure.
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t read(int fd, void* buffer, std::size_t size);
  virtual ssize_t write(int fd, const void* buffer, std::size_t size);
  virtual int close(int fd);
  virtual int fstat(int fd, struct stat* info);
  virtual int stat(const char* path, struct stat* info);
  virtual int lstat(const char* path, struct stat* info);
  virtual ssize_t readlink(const char* path, char* buffer, std::size_t size);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fchown(int fd, uid_t owner, gid_t group);
  virtual int link(const char* existing, const char* new_name);
  virtual int rename(const char* from, const char* to);
  virtual int unlink(const char* path);
  // flock(2) on an open descriptor.
  virtual int flock(int fd, int operation);
  virtual int mkdir(const char* path, mode_t mode);
  // Relative to the open folder `dirfd`.
  virtual int mkdirat(int dirfd, const char* name, mode_t mode);
  virtual int openat(int dirfd, const char* name, int flags, mode_t mode);
  // Swaps the two names in one step (renameat2 with RENAME_EXCHANGE); EINVAL or ENOSYS where
  // the file system cannot.
  virtual int exchange(const char* first, const char* second);
  // The names in a directory, without "." and "..": 0, or -1 and errno.
  virtual int list_directory(const char* path, std::vector<std::string>& names);
};

// The process's one real file system.
FileSystem& real_file_system();

// Which file an open descriptor or a path leads to, by device and inode: two names of one
// file (links, "./x" and "x") compare equal.
struct FileIdentity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool same_as(const struct stat& info) const {
    return known && info.st_dev == device && info.st_ino == inode;
  }
};

// A block of bytes that is not zeroed when it is made: the loader reads into it at once, so
// zeroing it first (as a std::string must) would be work thrown away.
class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::size_t size)
      : data_(std::make_unique_for_overwrite<char[]>(size)), size_(size) {}
  Bytes(Bytes&& other) noexcept
      : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
  Bytes& operator=(Bytes&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_.get(), size_}; }
  // Keeps the first `size` bytes (at most size()) in the same block.
  void shrink_to(std::size_t size) { size_ = size; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// The outcome of loading a whole file. On failure `error` holds the C library's error
// number of the failing step (12 for an allocation that failed).
struct LoadedFile {
  enum class Status { ok, open_failed, no_memory, read_failed, too_large };
  Status status = Status::ok;
  int error = 0;
  Bytes bytes;
  // Which file was read, so that no output replaces it.
  FileIdentity identity;
  // The length a regular file reported, 0 for one that reports none.
  std::size_t reported_size = 0;
};

// Opens `path` read-only and reads it to its end, followed by `extra` zero bytes. The length
// the file reports is only a hint: pipes, terminals and /proc files report none, or a wrong
// one. More than `limit` bytes end the load as too_large, at once when the reported length
// already says so, otherwise as soon as the byte after the limit arrives.
LoadedFile load_whole_file(FileSystem& fs, const std::string& path, std::size_t extra,
                           std::size_t limit);

}  // namespace io
