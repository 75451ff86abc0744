// Files too large for any definition: the built CATVIEW runs as a child process with a
// limited address space on sparse files of 4 GiB and more. It refuses each at once from its
// length, without the memory the file would take, and ends with status 1. The address
// sanitizer reserves far more address space than the limit, so the test is skipped in that
// build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/run_program.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::kCatview;
using testing_support::limited;
using testing_support::run_program;
using testing_support::TempDir;

TEST(OutOfMemory, FileLargerThanAnyDefinitionIsRefusedUnread) {
  SKIP_UNDER_ADDRESS_SANITIZER("the address sanitizer reserves more address space than the limit");
  TempDir dir;
  for (off_t size : {off_t{4} << 30, off_t{64} << 30, off_t{1} << 40}) {
    int fd = ::open(dir.file("huge.dbd").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    auto result = run_program(kCatview, {"huge.dbd"}, limited(dir.path(), 256ull << 20));
    EXPECT_EQ(result.status, 1) << size;
    EXPECT_EQ(result.signal, 0) << size;
    EXPECT_EQ(result.stdout_text, "Fatal Error : [huge.dbd] is larger than 6422558 bytes\n")
        << size;
  }
  // The same file with a limit that leaves room for a small one: the limit is what fails.
  ASSERT_EQ(::truncate(dir.file("huge.dbd").c_str(), 128), 0);
  auto small = run_program(kCatview, {"huge.dbd"}, limited(dir.path(), 256ull << 20));
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(small.stdout_text.rfind("Database Definition Display Utility\n\n", 0), 0u);
}

}  // namespace
