// The directory lock where the directory cannot be opened to be locked (a directory the user
// may write but not read): a file in it is locked instead, while the lock lives, and removed
// after; a second holder is kept out; a lock file that a holder removed while this one waited
// on it is made again; and where no lock file can be made, there is no lock. The tests run as
// root, which may open any directory, so the file system here refuses to open directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/output_file.h"
#include "tests/support/temp_dir.h"

namespace {

class UnreadableDirectories : public io::FileSystem {
 public:
  int open(const char* path, int flags, mode_t mode) override {
    if (flags & O_DIRECTORY) {
      errno = EACCES;
      return -1;
    }
    return io::FileSystem::open(path, flags, mode);
  }
  // When set, the first lock taken finds its file already removed by the holder before it.
  std::string remove_before_first_lock;
  int flock(int fd, int operation) override {
    if (!remove_before_first_lock.empty()) {
      ::unlink(remove_before_first_lock.c_str());
      remove_before_first_lock.clear();
    }
    return io::FileSystem::flock(fd, operation);
  }
};

TEST(DirectoryLock, ThroughAFileInADirectoryThatCannotBeRead) {
  testing_support::TempDir dir;
  UnreadableDirectories fs;
  {
    io::DirectoryLock lock(fs, dir.path());
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(dir.listing(), ".schemac.lock\n");
    io::DirectoryLock second(fs, dir.path(), false);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(dir.listing(), ".schemac.lock\n") << "the second holder removed the first's file";
  }
  EXPECT_EQ(dir.listing(), "") << "the lock file is left behind";
  // Once the first is gone, the next one takes it.
  io::DirectoryLock again(fs, dir.path(), false);
  EXPECT_TRUE(again.held());
}

TEST(DirectoryLock, AFileRemovedWhileWaitingOnItIsMadeAgain) {
  testing_support::TempDir dir;
  UnreadableDirectories fs;
  fs.remove_before_first_lock = dir.file(".schemac.lock");
  {
    io::DirectoryLock lock(fs, dir.path());
    EXPECT_TRUE(lock.held());
    EXPECT_TRUE(dir.exists(".schemac.lock"));
  }
  EXPECT_EQ(dir.listing(), "");
}

TEST(DirectoryLock, NoLockWhereNoLockFileCanBeMade) {
  testing_support::TempDir dir;
  UnreadableDirectories fs;
  io::DirectoryLock lock(fs, dir.file("missing"));
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(dir.listing(), "");
}

}  // namespace
