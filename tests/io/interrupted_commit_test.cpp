// Settling a commit that a run left half done: the run is ended between the two renames (its
// first output is in, its second not), then what it left is changed as the world might change
// it, and the next settle must leave one whole pair. When the second output's temporary is
// gone, the older first output comes back (or, without one, the new first output goes); when
// the journal cannot be read, it stays, and so does the older first output it may need.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "io/output_file.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Ends the process, as a kill would, when the second output is about to be renamed into
// place; optionally fails every read of the journal.
class FaultyFileSystem : public io::FileSystem {
 public:
  std::string end_before_renaming_to;
  bool fail_journal_reads = false;

  int open(const char* path, int flags, mode_t mode) override {
    int fd = io::FileSystem::open(path, flags, mode);
    std::string_view name(path);
    if (fd >= 0 && name.ends_with("/.schemac.commit")) journal_fd_ = fd;
    return fd;
  }
  ssize_t read(int fd, void* buffer, std::size_t size) override {
    if (fail_journal_reads && fd == journal_fd_) {
      errno = EIO;
      return -1;
    }
    return io::FileSystem::read(fd, buffer, size);
  }
  int rename(const char* from, const char* to) override {
    if (!end_before_renaming_to.empty() && end_before_renaming_to == to) ::_exit(0);
    return io::FileSystem::rename(from, to);
  }

 private:
  int journal_fd_ = -1;
};

// Writes the pair NAME.dbd and NAME.h in a child process that ends between the two renames.
void commit_cut_short(const TempDir& dir, const std::string& dbd, const std::string& h) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FaultyFileSystem fs;
    fs.end_before_renaming_to = dir.file("a.h");
    io::OutputFile first(fs, dir.file("a.dbd"));
    io::OutputFile second(fs, dir.file("a.h"), &first);
    if (first.open() || first.write(dbd) || first.finish() || second.open() || second.write(h) ||
        second.finish())
      ::_exit(2);
    (void)io::commit_pair(fs, first, second);
    ::_exit(3);  // the second rename did not come
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The names of the run's leftovers: its temporary (".tmp") and set-aside (".tmp.old") files.
std::string leftover(const TempDir& dir, const std::string& end) {
  std::string listing = dir.listing(), found;
  for (std::size_t at = 0, eol; at < listing.size(); at = eol + 1) {
    eol = listing.find('\n', at);
    std::string name = listing.substr(at, eol - at);
    if (name.starts_with(".schemac-") && name.ends_with(end)) found = name;
  }
  return found;
}

TEST(InterruptedCommit, WithoutTheSecondTemporaryTheOlderFirstComesBack) {
  for (bool older : {true, false}) {
    SCOPED_TRACE(older ? "an older pair" : "no older pair");
    TempDir dir;
    if (older) {
      dir.write("a.dbd", "older definition");
      dir.write("a.h", "older header");
    }
    commit_cut_short(dir, "newer definition", "newer header");
    EXPECT_TRUE(dir.exists(".schemac.commit"));
    EXPECT_EQ(dir.read("a.dbd"), "newer definition");
    std::string second_temporary = leftover(dir, ".tmp");
    ASSERT_FALSE(second_temporary.empty()) << dir.listing();
    ASSERT_EQ(::unlink(dir.file(second_temporary).c_str()), 0);

    EXPECT_EQ(io::settle_interrupted_commit(io::real_file_system(), dir.path()), 0);
    if (older) {
      EXPECT_EQ(dir.listing(), "a.dbd\na.h\n");
      EXPECT_EQ(dir.read("a.dbd"), "older definition");
      EXPECT_EQ(dir.read("a.h"), "older header");
    } else {
      EXPECT_EQ(dir.listing(), "");
    }
  }
}

TEST(InterruptedCommit, AJournalThatCannotBeReadStaysWithTheOlderFileItMayNeed) {
  TempDir dir;
  dir.write("a.dbd", "older definition");
  dir.write("a.h", "older header");
  commit_cut_short(dir, "newer definition", "newer header");
  const std::string set_aside = leftover(dir, ".tmp.old");
  ASSERT_FALSE(set_aside.empty()) << dir.listing();
  ASSERT_EQ(::unlink(dir.file(leftover(dir, ".tmp")).c_str()), 0);

  // The journal says to put the older definition back; while it cannot be read, nothing it
  // needs may go, not even by a run that commits another pair into the directory.
  FaultyFileSystem unreadable;
  unreadable.fail_journal_reads = true;
  EXPECT_EQ(io::settle_interrupted_commit(unreadable, dir.path()), EIO);
  {
    io::OutputFile first(unreadable, dir.file("b.dbd"));
    io::OutputFile second(unreadable, dir.file("b.h"), &first);
    ASSERT_EQ(first.open() || first.write("b") || first.finish() || second.open() ||
                  second.write("b") || second.finish(),
              0);
    EXPECT_EQ(io::commit_pair(unreadable, first, second).error, 0);
  }
  EXPECT_TRUE(dir.exists(set_aside));
  EXPECT_TRUE(dir.exists(".schemac.commit"));

  // Once it can be read, the older pair comes back whole.
  EXPECT_EQ(io::settle_interrupted_commit(io::real_file_system(), dir.path()), 0);
  EXPECT_EQ(dir.listing(), "a.dbd\na.h\nb.dbd\nb.h\n");
  EXPECT_EQ(dir.read("a.dbd"), "older definition");
  EXPECT_EQ(dir.read("a.h"), "older header");
}

}  // namespace
