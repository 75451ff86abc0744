// The whole-file loader: files that report their length truly, wrongly or not at all, read in
// one piece or many, interrupted, failing, and on both sides of the size limit; and an input
// whose block cannot grow.
#include "io/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/sanitizer.h"

namespace {

using Status = io::LoadedFile::Status;

// One file, "in", held in memory. It reports `stated` as its length (a regular file), or no
// length at all when `stated` is negative (a pipe); reads hand out at most `piece` bytes and
// fail with `read_error` once `fail_at` bytes are in.
class ScriptedFile : public io::FileSystem {
 public:
  std::string bytes;
  long long stated = -2;  // -2: the true length
  std::size_t piece = 0;
  int read_error = 0;
  std::size_t fail_at = 0;
  bool interrupt_once = false;
  bool endless = false;  // hands out 'x' bytes for ever
  int reads = 0, closes = 0;

  int open(const char*, int, mode_t) override { return 3; }
  int fstat(int, struct stat* info) override {
    *info = {};
    info->st_mode = stated == -1 ? S_IFIFO | 0600 : S_IFREG | 0600;
    info->st_size = stated == -2 ? static_cast<off_t>(bytes.size())
                                 : static_cast<off_t>(stated < 0 ? 0 : stated);
    info->st_dev = 7;
    info->st_ino = 42;
    return 0;
  }
  ssize_t read(int, void* buffer, std::size_t size) override {
    ++reads;
    if (interrupt_once) {
      interrupt_once = false;
      errno = EINTR;
      return -1;
    }
    if (read_error && at_ >= fail_at) {
      errno = read_error;
      return -1;
    }
    std::size_t n = endless ? size : std::min(size, bytes.size() - at_);
    if (read_error) n = std::min(n, fail_at - at_);
    if (piece) n = std::min(n, piece);
    if (endless)
      std::fill_n(static_cast<char*>(buffer), n, 'x');
    else
      std::copy_n(bytes.data() + at_, n, static_cast<char*>(buffer));
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  int close(int) override {
    ++closes;
    return 0;
  }

 private:
  std::size_t at_ = 0;
};

std::string text_of(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST(LoadWholeFile, ReadsToTheEndWhateverLengthTheFileReports) {
  struct Case {
    const char* what;
    std::size_t size;
    long long stated;  // -2 true, -1 none (a pipe), else this
    std::size_t piece;
    bool interrupt_once;
  };
  const Case cases[] = {
      {"a regular file", 5000, -2, 0, false},
      {"an empty regular file", 0, -2, 0, false},
      {"a regular file read in pieces", 5000, -2, 7, false},
      {"a file longer than it says", 20000, 100, 0, false},
      {"a file one byte longer than it says", 4097, 4096, 0, false},
      {"a file shorter than it says", 300, 5000, 0, false},
      {"a pipe", 70000, -1, 0, false},
      {"a pipe in small pieces", 9000, -1, 3, false},
      {"an empty pipe", 0, -1, 0, false},
      {"a pipe exactly one block long", 4096, -1, 0, false},
      {"an interrupted read", 5000, -2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedFile file;
    file.bytes = text_of(c.size);
    file.stated = c.stated;
    file.piece = c.piece;
    file.interrupt_once = c.interrupt_once;
    io::LoadedFile loaded = io::load_whole_file(file, "in", 2, 1 << 20);
    EXPECT_EQ(loaded.status, Status::ok);
    EXPECT_EQ(loaded.bytes.view(), file.bytes + std::string(2, '\0'));
    EXPECT_TRUE(loaded.identity.known);
    EXPECT_EQ(loaded.identity.inode, 42u);
    EXPECT_EQ(file.closes, 1);
  }
}

// Both sides of the limit, for a file that reports its length and one that does not; a
// length reported beyond the limit is refused without a read.
TEST(LoadWholeFile, MoreThanTheLimitIsRefused) {
  const std::size_t limit = 10000;
  struct Case {
    std::size_t size;
    long long stated;
    Status status;
  };
  const Case cases[] = {
      {limit, -2, Status::ok},
      {limit + 1, -2, Status::too_large},
      {limit, -1, Status::ok},
      {limit + 1, -1, Status::too_large},
      {limit + 1, 100, Status::too_large},
      {limit, 100, Status::ok},
      {0, 1 << 30, Status::too_large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, stated " + std::to_string(c.stated));
    ScriptedFile file;
    file.bytes = text_of(c.size);
    file.stated = c.stated;
    io::LoadedFile loaded = io::load_whole_file(file, "in", 1, limit);
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.bytes.size(), c.status == Status::ok ? c.size + 1 : 0u);
    if (c.stated > static_cast<long long>(limit)) {
      EXPECT_EQ(file.reads, 0);
    }
    EXPECT_EQ(file.closes, 1);
  }
  ScriptedFile endless;
  endless.endless = true;
  endless.stated = -1;
  EXPECT_EQ(io::load_whole_file(endless, "in", 1, limit).status, Status::too_large);
}

TEST(LoadWholeFile, FailedReadsCarryTheirErrorNumber) {
  struct Case {
    const char* what;
    std::size_t size;
    long long stated;
    std::size_t fail_at;
  };
  const Case cases[] = {
      {"the first read of a regular file", 5000, -2, 0},
      {"the read that looks past its length", 5000, -2, 5000},
      {"the first read of a pipe", 5000, -1, 0},
      {"a later read of a pipe", 9000, -1, 8192},
      {"a file longer than it says", 9000, 100, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedFile file;
    file.bytes = text_of(c.size);
    file.stated = c.stated;
    file.read_error = EIO;
    file.fail_at = c.fail_at;
    io::LoadedFile loaded = io::load_whole_file(file, "in", 1, 1 << 20);
    EXPECT_EQ(loaded.status, Status::read_failed);
    EXPECT_EQ(loaded.error, EIO);
    EXPECT_TRUE(loaded.bytes.empty());
    EXPECT_EQ(file.closes, 1);
  }
}

TEST(LoadWholeFile, LengthNoBufferCanHoldIsAMemoryFailure) {
  SKIP_UNDER_ADDRESS_SANITIZER("the address sanitizer ends the process on such an allocation");
  ScriptedFile file;
  file.stated = std::numeric_limits<off_t>::max();
  io::LoadedFile loaded =
      io::load_whole_file(file, "in", 1, std::numeric_limits<std::size_t>::max() - 2);
  EXPECT_EQ(loaded.status, Status::no_memory);
  EXPECT_EQ(loaded.error, ENOMEM);
  EXPECT_EQ(file.reads, 0);
  EXPECT_EQ(file.closes, 1);
}

// The block of an input that reports no length grows as its bytes come; when the address
// space allows no more, the load ends with the memory failure. Run in a child process whose
// address space is limited to a little more than it already uses.
TEST(LoadWholeFile, InputThatOutgrowsMemoryIsAMemoryFailure) {
  SKIP_UNDER_ADDRESS_SANITIZER("the address sanitizer reserves more address space than a limit");
  int outcome = testing_support::run_in_child_with_room(32u << 20, [] {
    ScriptedFile file;
    file.endless = true;
    file.stated = -1;
    io::LoadedFile loaded = io::load_whole_file(file, "in", 1, std::size_t{1} << 40);
    return loaded.status == Status::no_memory && loaded.error == ENOMEM;
  });
  EXPECT_EQ(outcome, 0) << "100: the child could not set its limit";
}

// A file longer than the length it reported: what was read moves to the growing block, and
// when the address space allows that block no room beside the first buffer, the load ends with
// the memory failure rather than a file cut at its reported length.
TEST(LoadWholeFile, FileLongerThanItSaidThatOutgrowsMemoryIsAMemoryFailure) {
  SKIP_UNDER_ADDRESS_SANITIZER("the address sanitizer reserves more address space than a limit");
  int outcome = testing_support::run_in_child_with_room(32u << 20, [] {
    ScriptedFile file;
    file.endless = true;
    file.stated = 20 << 20;
    io::LoadedFile loaded = io::load_whole_file(file, "in", 1, std::size_t{1} << 40);
    return loaded.status == Status::no_memory && loaded.error == ENOMEM && file.closes == 1;
  });
  EXPECT_EQ(outcome, 0) << "100: the child could not set its limit";
}

}  // namespace
