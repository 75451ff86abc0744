// Temporaries held locked by their run, files and folders alike: what happens when another
// run's clean-up takes a new entry in the moment between its making and its lock (it is left to
// the clean-up and the next name is made), when the file system has no locks (the entry is
// kept), when the new folder cannot be opened (nothing is left), and when every name is taken;
// and the clean-up itself, which takes only entries whose lock is free.
#include "io/held_temporary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/interrupt.h"
#include "tests/support/temp_dir.h"

namespace {

using io::EntryKind;
using testing_support::TempDir;

// What another run does to the first entry this run makes, just before this run's next step.
enum class Race {
  none,
  locked_first,      // a clean-up opens it and holds its lock before this run locks it
  removed_first,     // a clean-up locks and removes it before this run locks it
  gone_before_open,  // a clean-up removes the new folder before this run opens it
  no_locks,          // the file system refuses every lock (ENOLCK)
  open_refused,      // the new folder cannot be opened (EACCES)
};

class RacingFileSystem : public io::FileSystem {
 public:
  RacingFileSystem(Race race, EntryKind kind) : race_(race), kind_(kind) {}
  ~RacingFileSystem() override {
    if (cleanup_fd_ >= 0) ::close(cleanup_fd_);
  }

  int open(const char* path, int flags, mode_t mode) override {
    if (kind_ == EntryKind::folder && (flags & O_DIRECTORY) && first_open_) {
      first_open_ = false;
      if (race_ == Race::gone_before_open) ::rmdir(path);
      if (race_ == Race::open_refused) {
        errno = EACCES;
        return -1;
      }
    }
    return io::FileSystem::open(path, flags, mode);
  }
  int flock(int fd, int operation) override {
    if (race_ == Race::no_locks) {
      errno = ENOLCK;
      return -1;
    }
    if (first_lock_ && !taken_.empty()) {
      first_lock_ = false;
      if (race_ == Race::locked_first || race_ == Race::removed_first) {
        cleanup_fd_ = ::open(taken_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(cleanup_fd_, 0);
        EXPECT_EQ(::flock(cleanup_fd_, LOCK_EX | LOCK_NB), 0);
        if (race_ == Race::removed_first) {
          EXPECT_EQ(kind_ == EntryKind::file ? ::unlink(taken_.c_str()) : ::rmdir(taken_.c_str()),
                    0);
          ::close(cleanup_fd_);
          cleanup_fd_ = -1;
        }
      }
    }
    return io::FileSystem::flock(fd, operation);
  }

  std::string taken_;  // the first entry's name

 private:
  Race race_;
  EntryKind kind_;
  bool first_open_ = true;
  bool first_lock_ = true;
  int cleanup_fd_ = -1;  // the clean-up's hold on the entry it took
};

// Whether another run could take the entry's lock now (that is, whether its run is gone).
bool lock_is_free(const std::string& path) {
  int fd = io::lock_if_abandoned(io::real_file_system(), path, EntryKind::folder);
  if (fd < 0) fd = io::lock_if_abandoned(io::real_file_system(), path, EntryKind::file);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST(HeldTemporary, ARaceWithAnotherRunsCleanUpOrAFileSystemWithoutLocks) {
  struct Case {
    Race race;
    int error;         // what create returns
    const char* held;  // the entry this run holds afterwards ("" for none)
    bool first_left;   // whether the first name is still there (for the clean-up to remove)
  } cases[] = {
      {Race::none, 0, "t0", true},           {Race::locked_first, 0, "t1", true},
      {Race::removed_first, 0, "t1", false}, {Race::gone_before_open, 0, "t1", false},
      {Race::no_locks, 0, "t0", true},       {Race::open_refused, EACCES, "", false},
  };
  for (EntryKind kind : {EntryKind::file, EntryKind::folder}) {
    for (const Case& c : cases) {
      if (kind == EntryKind::file &&
          (c.race == Race::gone_before_open || c.race == Race::open_refused))
        continue;  // a file is made open: there is no later open to race with
      SCOPED_TRACE(testing::Message()
                   << (kind == EntryKind::file ? "file " : "folder ") << static_cast<int>(c.race));
      TempDir dir;
      RacingFileSystem fs(c.race, kind);
      fs.taken_ = dir.file("t0");
      {
        io::HeldTemporary temporary(fs, kind);
        unsigned next = 0;
        auto name = [&](unsigned n) { return dir.file("t" + std::to_string(n)); };
        EXPECT_EQ(temporary.create(name, next), c.error);
        EXPECT_EQ(temporary.path(), *c.held ? dir.file(c.held) : "");
        EXPECT_EQ(dir.exists("t0"), c.first_left);
        if (*c.held) {
          EXPECT_GE(temporary.fd(), 0);
          EXPECT_EQ(next, c.held[1] - '0' + 1u);
          EXPECT_TRUE(dir.exists(c.held));
          // Held: no clean-up may take it, unless the file system has no locks at all.
          EXPECT_EQ(lock_is_free(dir.file(c.held)), c.race == Race::no_locks);
          // The interrupt handler removes this run's entry, and never the one a clean-up took.
          io::InterruptCleanup::remove_registered();
          EXPECT_FALSE(dir.exists(c.held));
          EXPECT_EQ(dir.exists("t0"), c.first_left && std::string(c.held) != "t0");
        } else {
          EXPECT_EQ(temporary.fd(), -1);
          EXPECT_EQ(dir.listing(), "");
        }
      }
    }
  }
}

TEST(HeldTemporary, EveryNameTakenIsAFailureThatLeavesThemAlone) {
  for (EntryKind kind : {EntryKind::file, EntryKind::folder}) {
    TempDir dir;
    dir.write("taken", "someone else's");
    io::HeldTemporary temporary(io::real_file_system(), kind);
    unsigned next = 0;
    EXPECT_EQ(temporary.create([&](unsigned) { return dir.file("taken"); }, next), EEXIST);
    EXPECT_EQ(temporary.path(), "");
    EXPECT_EQ(dir.read("taken"), "someone else's");
  }
}

// The clean-up removes an entry whose lock is free and keeps one that a live run holds; the
// entry's own run, once it lets its lock go by closing, leaves the entry to be taken.
TEST(HeldTemporary, TheCleanUpTakesOnlyWhatNoLiveRunHolds) {
  for (EntryKind kind : {EntryKind::file, EntryKind::folder}) {
    TempDir dir;
    io::HeldTemporary live(io::real_file_system(), kind);
    unsigned next = 0;
    ASSERT_EQ(live.create([&](unsigned) { return dir.file("live"); }, next), 0);
    EXPECT_FALSE(io::remove_if_abandoned(io::real_file_system(), dir.file("live"), kind));
    EXPECT_TRUE(dir.exists("live"));
    ASSERT_EQ(live.close(), 0);
    EXPECT_TRUE(io::remove_if_abandoned(io::real_file_system(), dir.file("live"), kind));
    EXPECT_FALSE(dir.exists("live"));
    EXPECT_FALSE(io::remove_if_abandoned(io::real_file_system(), dir.file("live"), kind));
  }
}

}  // namespace
