// The small file interface both programs go through. The real one calls the POSIX functions
// directly; tests derive from it to make any single call fail. Also the whole-file loader
// that the compiler and the lister share.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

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
};

// The process's one real file system.
FileSystem& real_file_system();

// The outcome of loading a whole file. On failure `error` holds the C library's error
// number of the failing step (12 for an allocation that failed).
struct LoadedFile {
  enum class Status { ok, open_failed, no_memory, read_failed };
  Status status = Status::ok;
  int error = 0;
  std::string bytes;
};

// Opens `path` read-only, takes the open file's length, allocates that many bytes plus
// `extra` zero bytes and reads the file into them. Loading fewer bytes than the length
// counts as a failed read.
LoadedFile load_whole_file(FileSystem& fs, const std::string& path, std::size_t extra);

}  // namespace io
