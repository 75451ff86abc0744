// The least work of a program that reads one file and writes some bytes: the floors that the
// benchmark compares the compiler and the lister against.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace floor_io {

[[noreturn]] inline void fail(const char* what, const char* path) {
  std::fprintf(stderr, "%s %s: errno %d\n", what, path, errno);
  std::exit(1);
}

// Reads the whole file into memory, as both programs do.
inline std::vector<char> read_whole(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open", path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail("stat", path);
  std::vector<char> bytes(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t done = 0;
  while (done + 1 < bytes.size()) {
    ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - 1 - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) fail("read", path);
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return bytes;
}

// Writes `size` bytes to an open descriptor.
inline void write_bytes(int fd, std::size_t size, const char* what) {
  std::vector<char> bytes(size, 'x');
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = ::write(fd, bytes.data() + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) fail("write", what);
    done += static_cast<std::size_t>(put);
  }
}

inline std::size_t parse_count(const char* text) {
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0') {
    std::fprintf(stderr, "bad byte count \"%s\"\n", text);
    std::exit(2);
  }
  return static_cast<std::size_t>(value);
}

}  // namespace floor_io
