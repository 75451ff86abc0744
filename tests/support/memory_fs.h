// A file system held in memory, for the tests and the fuzz targets: every file is a string,
// every open file a position in one. Only plain files exist (no directories, no links), which
// is all the programs need to read their inputs and write their outputs. Switches make single
// calls fail or deliver less, and counters let a test see every opened file closed again.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "io/file_io.h"

namespace testing_support {

class MemoryFileSystem : public io::FileSystem {
 public:
  std::map<std::string, std::string> files;
  int open_errno = 0;  // when set, open fails with it
  int read_errno = 0;  // when set, read fails with it once `fail_read_after` bytes are in
  std::size_t fail_read_after = 0;
  std::size_t piece = 0;        // when set, each read hands out at most this many bytes
  bool stop_early = false;      // when set, a file ends one byte before its stated length
  bool interrupt_once = false;  // when set, the first read fails with EINTR
  off_t stated_size = 0;        // when set, fstat gives this length instead of the real one
  int fchmod_errno = 0;         // when set, fchmod fails with it (a file system without modes)
  int fchown_errno = 0;         // when set, fchown fails with it
  int opens = 0, closes = 0, reads = 0;

  int open(const char* path, int flags, mode_t) override {
    if (open_errno) return fail(open_errno);
    auto it = files.find(path);
    if (it == files.end()) {
      if (!(flags & O_CREAT)) return fail(ENOENT);
      it = files.emplace(path, std::string()).first;
    } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
      return fail(EEXIST);
    }
    if (flags & O_TRUNC) it->second.clear();
    ++opens;
    int fd = next_fd_++;
    open_[fd] = OpenFile{it->first, 0};
    return fd;
  }

  ssize_t read(int fd, void* buffer, std::size_t size) override {
    ++reads;
    auto* file = find(fd);
    if (!file) return fail(EBADF);
    auto it = files.find(file->path);
    if (it == files.end()) return fail(EBADF);
    if (interrupt_once) {
      interrupt_once = false;
      return fail(EINTR);
    }
    if (read_errno && file->position >= fail_read_after) return fail(read_errno);
    const std::string& bytes = it->second;
    std::size_t end = bytes.size() - (stop_early && !bytes.empty() ? 1 : 0);
    if (read_errno) end = std::min(end, fail_read_after);
    std::size_t left = file->position < end ? end - file->position : 0;
    std::size_t count = std::min(left, size);
    if (piece) count = std::min(count, piece);
    std::memcpy(buffer, bytes.data() + file->position, count);
    file->position += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(int fd, const void* buffer, std::size_t size) override {
    auto* file = find(fd);
    if (!file) return fail(EBADF);
    std::string& bytes = files[file->path];
    if (bytes.size() < file->position + size) bytes.resize(file->position + size);
    std::memcpy(bytes.data() + file->position, buffer, size);
    file->position += size;
    return static_cast<ssize_t>(size);
  }

  int close(int fd) override {
    if (!open_.erase(fd)) return fail(EBADF);
    ++closes;
    return 0;
  }

  int fstat(int fd, struct stat* info) override {
    auto* file = find(fd);
    if (!file) return fail(EBADF);
    int result = describe(file->path, info);
    if (result == 0 && stated_size) info->st_size = stated_size;
    return result;
  }
  int stat(const char* path, struct stat* info) override { return describe(path, info); }
  int lstat(const char* path, struct stat* info) override { return describe(path, info); }
  ssize_t readlink(const char*, char*, std::size_t) override { return fail(EINVAL); }
  int fchmod(int fd, mode_t) override {
    if (!find(fd)) return fail(EBADF);
    return fchmod_errno ? fail(fchmod_errno) : 0;
  }
  int fchown(int fd, uid_t, gid_t) override {
    if (!find(fd)) return fail(EBADF);
    return fchown_errno ? fail(fchown_errno) : 0;
  }

  // Plain files only, so a second name gets a copy of the bytes.
  int link(const char* existing, const char* new_name) override {
    auto it = files.find(existing);
    if (it == files.end()) return fail(ENOENT);
    if (files.count(new_name)) return fail(EEXIST);
    files[new_name] = it->second;
    return 0;
  }

  int rename(const char* from, const char* to) override {
    auto it = files.find(from);
    if (it == files.end()) return fail(ENOENT);
    std::string bytes = std::move(it->second);
    files.erase(it);
    files[to] = std::move(bytes);
    for (auto& [fd, file] : open_)
      if (file.path == from) file.path = to;
    return 0;
  }

  int unlink(const char* path) override { return files.erase(path) ? 0 : fail(ENOENT); }

  // No directories: the commit goes on without its lock, and no leftover temporaries are
  // looked for.
  int flock(int, int) override { return fail(EBADF); }
  int list_directory(const char*, std::vector<std::string>&) override { return fail(ENOTDIR); }

  // How many files are still open: both programs close what they open.
  std::size_t open_count() const { return open_.size(); }

 private:
  struct OpenFile {
    std::string path;
    std::size_t position = 0;
  };

  static int fail(int error) {
    errno = error;
    return -1;
  }

  OpenFile* find(int fd) {
    auto it = open_.find(fd);
    return it == open_.end() ? nullptr : &it->second;
  }

  int describe(const std::string& path, struct stat* info) {
    auto it = files.find(path);
    if (it == files.end()) return fail(ENOENT);
    *info = {};
    info->st_mode = S_IFREG | 0644;
    // Each name is its own file.
    info->st_dev = 1;
    info->st_ino = static_cast<ino_t>(std::hash<std::string>()(path));
    info->st_size = static_cast<off_t>(it->second.size());
    return 0;
  }

  std::map<int, OpenFile> open_;
  int next_fd_ = 3;
};

}  // namespace testing_support
