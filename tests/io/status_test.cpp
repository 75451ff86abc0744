// A step's outcome as a value: success is empty and false, a failure keeps its error,
// operation and path, and reads the same way wherever it is printed.
#include "io/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(Status, SuccessIsFalseAndSaysNothing) {
  const io::Status done;
  EXPECT_FALSE(done);
  EXPECT_TRUE(done.ok());
  EXPECT_EQ(done.error(), 0);
  EXPECT_EQ(done.text(), "");
}

TEST(Status, AFailureReadsAsItsOperationPathAndReason) {
  struct Case {
    int error;
    const char* operation;
    const char* path;
    std::string text;
  };
  const Case cases[] = {
      {EACCES, "create", "out/a.dbd", std::string("create out/a.dbd: ") + std::strerror(EACCES)},
      {ENOSPC, "write", "dir with blanks/x",
       std::string("write dir with blanks/x: ") + std::strerror(ENOSPC)},
      {ENOMEM, "allocate", "", std::string("allocate: ") + std::strerror(ENOMEM)},
  };
  for (const Case& c : cases) {
    const io::Status failed(c.error, c.operation, c.path);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), c.error);
    EXPECT_STREQ(failed.operation(), c.operation);
    EXPECT_EQ(failed.path(), c.path);
    EXPECT_STREQ(failed.reason(), std::strerror(c.error));
    EXPECT_EQ(failed.text(), c.text);
  }
}

// errno is read before the path is copied: a long path (no small-string room) is allocated
// after the error is taken.
TEST(Status, FromErrnoTakesTheErrorOfTheCallJustMade) {
  const std::string long_path(300, 'p');
  errno = ENOENT;
  const io::Status failed = io::Status::from_errno("open", long_path);
  EXPECT_EQ(failed.error(), ENOENT);
  EXPECT_EQ(failed.path(), long_path);
  EXPECT_STREQ(failed.operation(), "open");
}

}  // namespace
