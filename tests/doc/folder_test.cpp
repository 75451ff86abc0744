// The site folder, written all or nothing on the real file system: a new target, an older
// site replaced, targets that are refused, a failure at any step leaving the older site
// exactly as it was with nothing beside it, a run killed at any step leaving one whole site
// (and an interrupted one nothing else), and the clean-up that tells a killed run's folder from
// a live one's by its lock.
#include "docsite/folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "io/interrupt.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Fails the n-th call of one kind (counted from 1) with `error`.
struct FailingFolders : io::FileSystem {
  enum Call {
    none,
    mkdir_call,
    mkdirat_call,
    openat_call,
    write_call,
    fchmod_call,
    exchange_call,
    rename_call,
    kinds
  };
  Call fail_call = none;
  int fail_at = 0;
  int error = EIO;
  int seen[kinds] = {};
  bool exchange_unsupported = false;

  bool fails(Call call) {
    if (++seen[call] == fail_at && call == fail_call) {
      errno = error;
      return true;
    }
    return false;
  }
  int mkdir(const char* path, mode_t mode) override {
    return fails(mkdir_call) ? -1 : FileSystem::mkdir(path, mode);
  }
  int mkdirat(int dirfd, const char* name, mode_t mode) override {
    return fails(mkdirat_call) ? -1 : FileSystem::mkdirat(dirfd, name, mode);
  }
  int openat(int dirfd, const char* name, int flags, mode_t mode) override {
    return fails(openat_call) ? -1 : FileSystem::openat(dirfd, name, flags, mode);
  }
  ssize_t write(int fd, const void* buffer, std::size_t size) override {
    return fails(write_call) ? -1 : FileSystem::write(fd, buffer, size);
  }
  int fchmod(int fd, mode_t mode) override {
    return fails(fchmod_call) ? -1 : FileSystem::fchmod(fd, mode);
  }
  int exchange(const char* a, const char* b) override {
    if (exchange_unsupported) {
      errno = EINVAL;
      return -1;
    }
    return fails(exchange_call) ? -1 : FileSystem::exchange(a, b);
  }
  int rename(const char* from, const char* to) override {
    return fails(rename_call) ? -1 : FileSystem::rename(from, to);
  }
};

// A small site: an index page that marks it as ours, the folders of a record page and the
// page. With `shared_page`, also a page that every such site holds unchanged.
io::Status write_small_site(io::FileSystem& fs, const std::string& target, const std::string& text,
                            bool shared_page = false) {
  docsite::SiteFolder folder(fs, target);
  if (io::Status failed = folder.open()) return failed;
  std::string index = "<!DOCTYPE html>\n<meta name=\"generator\" content=\"DDLTOOL doc\">\n" + text;
  if (io::Status failed = folder.add_file("index.html", index)) return failed;
  if (io::Status failed = folder.add_folder("records")) return failed;
  if (io::Status failed = folder.add_folder("records/0")) return failed;
  if (io::Status failed = folder.add_file("records/0/0.html", text)) return failed;
  if (shared_page)
    if (io::Status failed = folder.add_file("style.css", "the same in every site")) return failed;
  return folder.commit();
}

std::string listing(const std::string& path) {
  std::string out;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    names.push_back(std::filesystem::relative(entry.path(), path).string());
  std::sort(names.begin(), names.end());
  for (const auto& name : names)
    out += name + "\n";
  return out;
}

// The names in a folder (not below it), sorted.
std::string names_in(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& name : names)
    out += name + "\n";
  return out;
}

TEST(SiteFolder, WritesANewSiteAndReplacesAnOlderOne) {
  for (bool exchange_unsupported : {false, true}) {
    SCOPED_TRACE(exchange_unsupported);
    TempDir dir;
    FailingFolders fs;
    fs.exchange_unsupported = exchange_unsupported;
    ASSERT_EQ(write_small_site(fs, dir.file("site"), "old").error(), 0);
    // Pages an older site had and the new one has not.
    dir.write("site/records/0/7.html", "from the older run");
    std::filesystem::create_directory(dir.file("site/records/1"));
    dir.write("site/records/1/1000.html", "from the older run");
    dir.write("site/list-2.html", "from the older run");
    ASSERT_EQ(write_small_site(fs, dir.file("site/"), "new").error(), 0);
    EXPECT_EQ(dir.read("site/records/0/0.html"), "new");
    EXPECT_EQ(listing(dir.path()),
              "site\nsite/index.html\nsite/records\nsite/records/0\nsite/records/0/0.html\n");
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("site").c_str(), &info), 0);
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0777 & ~mask);
  }
}

TEST(SiteFolder, AnEmptyFolderIsTakenOtherTargetsAreRefused) {
  TempDir dir;
  io::FileSystem& fs = io::real_file_system();
  ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0755), 0);
  EXPECT_EQ(write_small_site(fs, dir.file("empty"), "new").error(), 0);
  EXPECT_EQ(dir.read("empty/records/0/0.html"), "new");

  dir.write("file", "a plain file");
  EXPECT_EQ(write_small_site(fs, dir.file("file"), "new").error(), ENOTDIR);
  EXPECT_EQ(dir.read("file"), "a plain file");

  ASSERT_EQ(::mkdir(dir.file("mine").c_str(), 0755), 0);
  dir.write("mine/index.html", "<!DOCTYPE html><title>my own page</title>");
  EXPECT_EQ(write_small_site(fs, dir.file("mine"), "new").error(), ENOTEMPTY);
  EXPECT_EQ(dir.read("mine/index.html"), "<!DOCTYPE html><title>my own page</title>");
  EXPECT_EQ(listing(dir.path()),
            "empty\nempty/index.html\nempty/records\nempty/records/0\nempty/records/0/0.html\n"
            "file\nmine\nmine/index.html\n");
}

// What open() made of a target, and the entry it named.
struct Opened {
  int error;
  std::string refused;
};

Opened open_site(const std::string& target, const io::FileIdentity& kept = {}) {
  docsite::SiteFolder folder(io::real_file_system(), target);
  folder.keep(kept);
  const io::Status opened = folder.open();
  return {opened.error(), folder.refused()};
}

io::FileIdentity identity_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {true, info.st_dev, info.st_ino};
}

// An earlier site with anything in it that no site has, or with the file being read, is left
// exactly as it is, and the first such entry (by its path) is named: what a user adds to a
// published site, a source kept beside its site, a page in a folder where no site puts it, an
// entry of a site's name but of another kind.
TEST(SiteFolder, AnEarlierSiteWithAnythingElseInItIsRefused) {
  struct Case {
    std::vector<std::string> files;    // added to the earlier site
    std::vector<std::string> folders;  // likewise, before the files
    std::string link;                  // a symbolic link of that name, to the index page
    std::string kept;                  // the file being read, when there is one
    int error;
    std::string refused;
  } cases[] = {
      {{"CNAME"}, {}, "", "", ENOTEMPTY, "CNAME"},
      {{".nojekyll"}, {}, "", "", ENOTEMPTY, ".nojekyll"},
      {{"images/logo.png"}, {"images"}, "", "", ENOTEMPTY, "images"},
      {{"records/0/notes.txt"}, {}, "", "", ENOTEMPTY, "records/0/notes.txt"},
      {{"records/0/1000.html"}, {}, "", "", ENOTEMPTY, "records/0/1000.html"},
      {{"records/7/0.html"}, {"records/7"}, "", "", ENOTEMPTY, "records/7/0.html"},
      {{}, {"style.css"}, "", "", ENOTEMPTY, "style.css"},
      {{}, {}, "list-2.html", "", ENOTEMPTY, "list-2.html"},
      {{"zz", "records/0/x", "CNAME"}, {}, "", "", ENOTEMPTY, "CNAME"},
      // The source beside its site, and a source that is one of the site's pages.
      {{"shop.ddl", "CNAME"}, {}, "", "shop.ddl", EEXIST, "shop.ddl"},
      {{}, {}, "", "records/0/0.html", EEXIST, "records/0/0.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    TempDir dir;
    ASSERT_EQ(write_small_site(io::real_file_system(), dir.file("site"), "old").error(), 0);
    for (const std::string& folder : c.folders)
      ASSERT_TRUE(std::filesystem::create_directory(dir.file("site/" + folder)));
    for (const std::string& file : c.files)
      dir.write("site/" + file, "a user's");
    if (!c.link.empty()) {
      ASSERT_EQ(::symlink("index.html", dir.file("site/" + c.link).c_str()), 0);
    }
    const std::string before = listing(dir.path());
    io::FileIdentity kept;
    if (!c.kept.empty()) kept = identity_of(dir.file("site/" + c.kept));
    Opened opened = open_site(dir.file("site"), kept);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_EQ(opened.refused, c.refused);
    EXPECT_EQ(listing(dir.path()), before);
    EXPECT_EQ(dir.read("site/records/0/0.html"), "old");
  }

  // Without the index page that marks it, a folder of a site's names is no site: its index
  // page is named, or its first entry where it has none.
  TempDir dir;
  ASSERT_EQ(write_small_site(io::real_file_system(), dir.file("site"), "old").error(), 0);
  dir.write("site/index.html", "<!DOCTYPE html><title>my own page</title>");
  EXPECT_EQ(open_site(dir.file("site")).refused, "index.html");
  ASSERT_EQ(::unlink(dir.file("site/index.html").c_str()), 0);
  EXPECT_EQ(open_site(dir.file("site")).refused, "records");
  EXPECT_EQ(dir.read("site/records/0/0.html"), "old");
}

// An earlier site that its user cannot empty (the site or a folder in it made read-only) is
// refused before anything changes, naming that folder, rather than swapped out and left
// hidden beside the new one: at open(), and again at the commit when it was made read-only
// while the new site was written.
TEST(SiteFolder, AnEarlierSiteThatCannotBeRemovedIsRefused) {
  for (bool at_commit : {false, true}) {
    for (const char* fixed : {".", "records", "records/0"}) {
      SCOPED_TRACE(testing::Message() << fixed << (at_commit ? " at the commit" : " at open"));
      TempDir dir;
      ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
      const std::string site = dir.file("site");
      std::string said = testing_support::as_an_ordinary_user([&] {
        if (write_small_site(io::real_file_system(), site, "old")) return std::string("none");
        auto make_read_only = [&] { return ::chmod((site + "/" + fixed).c_str(), 0555) == 0; };
        if (!at_commit && !make_read_only()) return std::string("no chmod");
        docsite::SiteFolder folder(io::real_file_system(), site);
        int error = folder.open().error();
        if (at_commit) {
          if (error != 0 || folder.add_folder("records") || folder.add_folder("records/0") ||
              folder.add_file("records/0/0.html", "new") || !make_read_only())
            return std::string("not written");
          error = folder.commit().error();
        }
        folder.abandon();
        return std::to_string(error) + " " + folder.refused() + "\n" + names_in(dir.path());
      });
      if (said == "no user") GTEST_SKIP() << "running as root and there is no user nobody";
      EXPECT_EQ(said, std::to_string(EACCES) + " " + fixed + "\nsite\n");
      EXPECT_EQ(dir.read("site/records/0/0.html"), "old");
    }
  }
}

TEST(SiteFolder, ALinkToASiteReplacesTheSiteItLeadsTo) {
  TempDir dir;
  io::FileSystem& fs = io::real_file_system();
  ASSERT_EQ(write_small_site(fs, dir.file("real"), "old").error(), 0);
  ASSERT_EQ(::symlink("real", dir.file("link").c_str()), 0);
  ASSERT_EQ(write_small_site(fs, dir.file("link"), "new").error(), 0);
  EXPECT_EQ(dir.read("real/records/0/0.html"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
}

// The failure names what was being done and where (TMP standing for the temporary folder's
// name).
TEST(SiteFolder, AFailureAtAnyStepKeepsTheOlderSite) {
  struct Case {
    FailingFolders::Call call;
    int at;
    bool exchange_unsupported;
    const char* operation;
    const char* path;  // from the test's folder
  } cases[] = {
      {FailingFolders::mkdir_call, 1, false, "create", "TMP"},
      {FailingFolders::mkdirat_call, 1, false, "create", "TMP/records"},
      {FailingFolders::openat_call, 1, false, "create", "TMP/index.html"},
      {FailingFolders::openat_call, 2, false, "open", "TMP/records"},  // to add files to it
      {FailingFolders::write_call, 2, false, "write", "TMP/records/0/0.html"},
      {FailingFolders::fchmod_call, 1, false, "change the mode of", "TMP"},  // the final mode
      {FailingFolders::exchange_call, 1, false, "exchange with", "site"},    // the swap
      {FailingFolders::rename_call, 1, true, "set aside", "site"},           // the older site
      // The new one into place: the older goes back.
      {FailingFolders::rename_call, 2, true, "rename to", "site"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.call << " " << c.at);
    TempDir dir;
    ASSERT_EQ(write_small_site(io::real_file_system(), dir.file("site"), "old").error(), 0);
    std::string before = listing(dir.path());
    FailingFolders fs;
    fs.fail_call = c.call;
    fs.fail_at = c.at;
    fs.exchange_unsupported = c.exchange_unsupported;
    const io::Status failed = write_small_site(fs, dir.file("site"), "new");
    EXPECT_EQ(failed.error(), EIO);
    EXPECT_STREQ(failed.operation(), c.operation);
    std::string path = c.path;
    if (path.compare(0, 3, "TMP") == 0)
      path.replace(0, 3, ".site.doc-" + std::to_string(::getpid()) + ".tmp");
    EXPECT_EQ(failed.path(), dir.file(path));
    EXPECT_EQ(failed.text(),
              failed.operation() + (" " + dir.file(path)) + ": " + std::strerror(EIO));
    EXPECT_EQ(listing(dir.path()), before);
    EXPECT_EQ(dir.read("site/records/0/0.html"), "old");
  }
}

// Another run's site takes the name between this run's open() (which found it free) and its
// rename: this run replaces that site as an earlier one, and nothing is left beside it.
struct RacedRename : io::FileSystem {
  std::string target;
  bool raced = false;
  int rename(const char* from, const char* to) override {
    if (!raced && to == target) {
      raced = true;
      EXPECT_EQ(write_small_site(io::real_file_system(), target, "the other run's").error(), 0);
    }
    return FileSystem::rename(from, to);
  }
};

TEST(SiteFolder, AnotherRunsSiteThatTookTheNameFirstIsReplaced) {
  for (bool other_is_a_site : {true, false}) {
    SCOPED_TRACE(other_is_a_site);
    TempDir dir;
    RacedRename fs;
    fs.target = dir.file("site");
    if (!other_is_a_site) {
      // What took the name is no site: refused, as at open(), and the temporary is removed.
      fs.raced = true;
      ASSERT_TRUE(std::filesystem::create_directory(fs.target));
      docsite::SiteFolder folder(fs, fs.target);
      ASSERT_EQ(folder.open().error(), 0);
      dir.write("site/CNAME", "a user's");
      EXPECT_EQ(folder.add_file("index.html", "half").error(), 0);
      EXPECT_EQ(folder.commit().error(), ENOTEMPTY);
      EXPECT_EQ(folder.refused(), "CNAME");
      folder.abandon();
      EXPECT_EQ(listing(dir.path()), "site\nsite/CNAME\n");
      continue;
    }
    ASSERT_EQ(write_small_site(fs, fs.target, "new").error(), 0);
    EXPECT_TRUE(fs.raced);
    EXPECT_EQ(dir.read("site/records/0/0.html"), "new");
    EXPECT_EQ(names_in(dir.path()), "site\n");
  }
}

// What killed runs left: every folder of this target's names whose lock is free goes (even
// when a live process has the number in its name: another PID namespace may have made it);
// one that a live run holds locked stays (even when no process has its number); another
// target's stay.
TEST(SiteFolder, WhatAKilledRunLeftIsRemovedAndALiveRunsIsKept) {
  TempDir dir;
  struct Left {
    const char* name;
    bool locked;
    bool removed;
  } left[] = {
      {".site.doc-2147483646.tmp", false, true},  // no process has the number
      {".site.doc-1.tmp", false, true},           // process 1 lives, but holds no lock
      {".site.doc-1-3.tmp", false, true},         // a later attempt's name
      {".site.doc-2147483646.old", false, true},  // an older site set aside; the target exists
      {".site.doc-2147483646-2.tmp", true, false},
      {".site.doc-1.old", true, false},
      {".other.doc-2147483646.tmp", false, false},  // another target's
      {".site.doc-x.tmp", false, false},            // no name of ours
  };
  ASSERT_EQ(write_small_site(io::real_file_system(), dir.file("site"), "old").error(), 0);
  std::vector<int> locks;
  for (const Left& l : left) {
    ASSERT_EQ(::mkdir(dir.file(l.name).c_str(), 0700), 0);
    dir.write(std::string(l.name) + "/index.html", "half a site");
    if (!l.locked) continue;
    int fd = ::open(dir.file(l.name).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    locks.push_back(fd);
  }
  ASSERT_EQ(write_small_site(io::real_file_system(), dir.file("site"), "new").error(), 0);
  for (const Left& l : left)
    EXPECT_EQ(dir.exists(l.name), !l.removed) << l.name;
  EXPECT_EQ(dir.read("site/records/0/0.html"), "new");
  for (int fd : locks)
    ::close(fd);

  struct Name {
    const char* name;
    bool temporary, set_aside;
  } names[] = {{".site.doc-42.tmp", true, false},   {".site.doc-42-7.tmp", true, false},
               {".site.doc-42.old", false, true},   {".site.doc-42-7.old", false, true},
               {".site.doc-42", false, false},      {".site.doc-x.tmp", false, false},
               {".site.doc-.tmp", false, false},    {".site.doc-42-.tmp", false, false},
               {".sites.doc-42.tmp", false, false}, {"site.doc-42.tmp", false, false}};
  for (const Name& n : names) {
    EXPECT_EQ(docsite::is_temporary(n.name, ".site.doc-"), n.temporary) << n.name;
    EXPECT_EQ(docsite::is_set_aside(n.name, ".site.doc-"), n.set_aside) << n.name;
  }
}

// Ends the process with `signal_number` just before its `at`-th call to the file system.
struct KillingFolders : FailingFolders {
  int at = 0;
  int signal_number = SIGKILL;
  int calls = 0;

  void step() {
    if (++calls == at) ::raise(signal_number);
  }
  int open(const char* path, int flags, mode_t mode) override {
    step();
    return FailingFolders::open(path, flags, mode);
  }
  ssize_t read(int fd, void* buffer, std::size_t size) override {
    step();
    return FailingFolders::read(fd, buffer, size);
  }
  int close(int fd) override {
    step();
    return FailingFolders::close(fd);
  }
  int lstat(const char* path, struct stat* info) override {
    step();
    return FailingFolders::lstat(path, info);
  }
  int fstat(int fd, struct stat* info) override {
    step();
    return FailingFolders::fstat(fd, info);
  }
  int flock(int fd, int operation) override {
    step();
    return FailingFolders::flock(fd, operation);
  }
  int list_directory(const char* path, std::vector<std::string>& names) override {
    step();
    return FailingFolders::list_directory(path, names);
  }
  int mkdir(const char* path, mode_t mode) override {
    step();
    return FailingFolders::mkdir(path, mode);
  }
  int mkdirat(int dirfd, const char* name, mode_t mode) override {
    step();
    return FailingFolders::mkdirat(dirfd, name, mode);
  }
  int openat(int dirfd, const char* name, int flags, mode_t mode) override {
    step();
    return FailingFolders::openat(dirfd, name, flags, mode);
  }
  ssize_t write(int fd, const void* buffer, std::size_t size) override {
    step();
    return FailingFolders::write(fd, buffer, size);
  }
  int fchmod(int fd, mode_t mode) override {
    step();
    return FailingFolders::fchmod(fd, mode);
  }
  int exchange(const char* a, const char* b) override {
    step();
    return FailingFolders::exchange(a, b);
  }
  int rename(const char* from, const char* to) override {
    step();
    return FailingFolders::rename(from, to);
  }
};

// A run ended by a signal just before each of its calls to the file system in turn (each
// page written, the swap, the older site's removal), where the folders can be swapped and where
// they cannot: the target holds the older site or the new one, whole; an interrupt the
// program handles leaves nothing else; what SIGKILL leaves, the next run (even one that
// fails) takes away, putting back an older site that was set aside. Every signal the program
// handles takes the same path (io's tests send each of them); SIGINT stands for them here.
TEST(SiteFolder, ARunKilledAtAnyStepLeavesOneWholeSite) {
  TempDir reference;
  ASSERT_EQ(write_small_site(io::real_file_system(), reference.file("old"), "old", true).error(),
            0);
  ASSERT_EQ(write_small_site(io::real_file_system(), reference.file("new"), "new", true).error(),
            0);
  const auto old_site = testing_support::files_below(reference.file("old")),
             new_site = testing_support::files_below(reference.file("new"));
  for (int signal_number : {SIGKILL, SIGINT}) {
    for (bool exchange_unsupported : {false, true}) {
      bool finished = false;
      for (int at = 1; !finished && at < 200; ++at) {
        SCOPED_TRACE(testing::Message() << strsignal(signal_number) << ", exchange "
                                        << !exchange_unsupported << ", call " << at);
        TempDir dir;
        const std::string site = dir.file("site");
        ASSERT_EQ(write_small_site(io::real_file_system(), site, "old", true).error(), 0);
        pid_t child = testing_support::fork_without_core_dump();
        if (child == 0) {
          io::InterruptCleanup cleanup;
          KillingFolders fs;
          fs.at = at;
          fs.signal_number = signal_number;
          fs.exchange_unsupported = exchange_unsupported;
          ::_exit(write_small_site(fs, site, "new", true).ok() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
          EXPECT_EQ(WEXITSTATUS(status), 0);
          finished = true;
        } else {
          EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        }
        auto whole = [&] {
          auto files = testing_support::files_below(site);
          return files == old_site || files == new_site;
        };
        if (signal_number != SIGKILL || finished) {
          EXPECT_EQ(names_in(dir.path()), "site\n");
          EXPECT_TRUE(whole());
        }
        FailingFolders failing;
        failing.fail_call = FailingFolders::write_call;
        failing.fail_at = 1;
        EXPECT_EQ(write_small_site(failing, site, "next", true).error(), EIO);
        EXPECT_EQ(names_in(dir.path()), "site\n");
        EXPECT_TRUE(whole());
        ASSERT_EQ(write_small_site(io::real_file_system(), site, "next", true).error(), 0);
        EXPECT_EQ(names_in(dir.path()), "site\n");
        EXPECT_EQ(dir.read("site/records/0/0.html"), "next");
      }
      EXPECT_TRUE(finished) << "the run never got to its end";
    }
  }
}

}  // namespace
