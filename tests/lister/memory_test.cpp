// Running out of memory: the built CATVIEW runs as a child process with a limited address
// space on a file too large for any block of memory (a sparse file of 64 GiB). It prints only
// the memory message with the number 12 and ends with status 1. The address sanitizer
// reserves far more address space than the limit, so the test is skipped in that build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/run_program.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::kCatview;
using testing_support::run_program;
using testing_support::TempDir;

TEST(OutOfMemory, FileTooLargeForAnyBlockGivesTheMemoryMessage) {
  SKIP_UNDER_ADDRESS_SANITIZER("the address sanitizer reserves more address space than the limit");
  TempDir dir;
  for (off_t size : {off_t{64} << 30, off_t{1} << 40}) {
    int fd = ::open(dir.file("huge.dbd").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    auto result = run_program(kCatview, {"huge.dbd"}, {dir.path(), 256ull << 20});
    EXPECT_EQ(result.status, 1) << size;
    EXPECT_EQ(result.signal, 0) << size;
    EXPECT_EQ(result.stdout_text, "Fatal Error (12) : insufficient memory\n") << size;
  }
  // The same file with a limit that leaves room for a small one: the limit is what fails.
  ASSERT_EQ(::truncate(dir.file("huge.dbd").c_str(), 128), 0);
  auto small = run_program(kCatview, {"huge.dbd"}, {dir.path(), 256ull << 20});
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(small.stdout_text.rfind("Database Definition Display Utility\n\n", 0), 0u);
}

}  // namespace
