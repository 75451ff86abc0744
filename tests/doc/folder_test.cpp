// The site folder, written all or nothing on the real file system: a new target, an older
// site replaced, targets that are refused, and a failure at any step leaving the older site
// exactly as it was with nothing beside it.
#include "docsite/folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// Fails the n-th call of one kind (counted from 1) with `error`.
struct FailingFolders : docsite::FolderSystem {
  enum Call { none, mkdir_call, open_call, write_call, exchange_call, rename_call };
  Call fail_call = none;
  int fail_at = 0;
  int error = EIO;
  int seen[6] = {};
  bool exchange_unsupported = false;

  bool fails(Call call) {
    if (++seen[call] == fail_at && call == fail_call) {
      errno = error;
      return true;
    }
    return false;
  }
  int mkdir(const char* path, mode_t mode) override {
    return fails(mkdir_call) ? -1 : FolderSystem::mkdir(path, mode);
  }
  int open(const char* path, int flags, mode_t mode) override {
    return fails(open_call) ? -1 : FolderSystem::open(path, flags, mode);
  }
  ssize_t write(int fd, const void* buffer, std::size_t size) override {
    return fails(write_call) ? -1 : FolderSystem::write(fd, buffer, size);
  }
  int exchange(const char* a, const char* b) override {
    if (exchange_unsupported) {
      errno = EINVAL;
      return -1;
    }
    return fails(exchange_call) ? -1 : FolderSystem::exchange(a, b);
  }
  int rename(const char* from, const char* to) override {
    return fails(rename_call) ? -1 : FolderSystem::rename(from, to);
  }
};

// A small site: an index page that marks it as ours, a folder and a file in it.
[[nodiscard]] int write_small_site(docsite::FolderSystem& fs, const std::string& target,
                                   const std::string& text) {
  docsite::SiteFolder folder(fs, target);
  if (int error = folder.open()) return error;
  std::string index = "<!DOCTYPE html>\n<meta name=\"generator\" content=\"DDLTOOL doc\">\n" + text;
  if (int error = folder.add_file("index.html", index)) return error;
  if (int error = folder.add_folder("records")) return error;
  if (int error = folder.add_file("records/0.html", text)) return error;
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

TEST(SiteFolder, WritesANewSiteAndReplacesAnOlderOne) {
  for (bool exchange_unsupported : {false, true}) {
    SCOPED_TRACE(exchange_unsupported);
    TempDir dir;
    FailingFolders fs;
    fs.exchange_unsupported = exchange_unsupported;
    ASSERT_EQ(write_small_site(fs, dir.file("site"), "old"), 0);
    dir.write("site/records/extra.html", "from the older run");
    ASSERT_EQ(write_small_site(fs, dir.file("site/"), "new"), 0);
    EXPECT_EQ(dir.read("site/records/0.html"), "new");
    EXPECT_FALSE(dir.exists("site/records/extra.html"));
    EXPECT_EQ(listing(dir.path()), "site\nsite/index.html\nsite/records\nsite/records/0.html\n");
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("site").c_str(), &info), 0);
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0777 & ~mask);
  }
}

TEST(SiteFolder, AnEmptyFolderIsTakenOtherTargetsAreRefused) {
  TempDir dir;
  docsite::FolderSystem& fs = docsite::real_folder_system();
  ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0755), 0);
  EXPECT_EQ(write_small_site(fs, dir.file("empty"), "new"), 0);
  EXPECT_EQ(dir.read("empty/records/0.html"), "new");

  dir.write("file", "a plain file");
  EXPECT_EQ(write_small_site(fs, dir.file("file"), "new"), ENOTDIR);
  EXPECT_EQ(dir.read("file"), "a plain file");

  ASSERT_EQ(::mkdir(dir.file("mine").c_str(), 0755), 0);
  dir.write("mine/index.html", "<!DOCTYPE html><title>my own page</title>");
  EXPECT_EQ(write_small_site(fs, dir.file("mine"), "new"), ENOTEMPTY);
  EXPECT_EQ(dir.read("mine/index.html"), "<!DOCTYPE html><title>my own page</title>");
  EXPECT_EQ(listing(dir.path()),
            "empty\nempty/index.html\nempty/records\nempty/records/0.html\nfile\nmine\n"
            "mine/index.html\n");
}

TEST(SiteFolder, ALinkToASiteReplacesTheSiteItLeadsTo) {
  TempDir dir;
  docsite::FolderSystem& fs = docsite::real_folder_system();
  ASSERT_EQ(write_small_site(fs, dir.file("real"), "old"), 0);
  ASSERT_EQ(::symlink("real", dir.file("link").c_str()), 0);
  ASSERT_EQ(write_small_site(fs, dir.file("link"), "new"), 0);
  EXPECT_EQ(dir.read("real/records/0.html"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
}

TEST(SiteFolder, AFailureAtAnyStepKeepsTheOlderSite) {
  struct Case {
    FailingFolders::Call call;
    int at;
    bool exchange_unsupported;
  } cases[] = {
      {FailingFolders::mkdir_call, 1, false},     // the temporary folder
      {FailingFolders::mkdir_call, 2, false},     // records/
      {FailingFolders::open_call, 2, false},      // index.html (the first open reads the older)
      {FailingFolders::write_call, 2, false},     // records/0.html
      {FailingFolders::open_call, 4, false},      // the temporary folder, for its mode
      {FailingFolders::exchange_call, 1, false},  // the swap
      {FailingFolders::rename_call, 1, true},     // moving the older site aside
      {FailingFolders::rename_call, 2, true},     // the new one into place: the older goes back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.call << " " << c.at);
    TempDir dir;
    ASSERT_EQ(write_small_site(docsite::real_folder_system(), dir.file("site"), "old"), 0);
    std::string before = listing(dir.path());
    FailingFolders fs;
    fs.fail_call = c.call;
    fs.fail_at = c.at;
    fs.exchange_unsupported = c.exchange_unsupported;
    EXPECT_EQ(write_small_site(fs, dir.file("site"), "new"), EIO);
    EXPECT_EQ(listing(dir.path()), before);
    EXPECT_EQ(dir.read("site/records/0.html"), "old");
  }
}

TEST(SiteFolder, WhatAKilledRunLeftIsRemoved) {
  TempDir dir;
  // A pid that no process holds: past the largest the kernel hands out.
  const std::string stale = ".site.doc-2147483646.tmp";
  ASSERT_EQ(::mkdir(dir.file(stale).c_str(), 0700), 0);
  dir.write(stale + "/index.html", "half a site");
  const std::string other = ".other.doc-2147483646.tmp";  // another target's: kept
  ASSERT_EQ(::mkdir(dir.file(other).c_str(), 0700), 0);
  ASSERT_EQ(write_small_site(docsite::real_folder_system(), dir.file("site"), "new"), 0);
  EXPECT_FALSE(dir.exists(stale));
  EXPECT_TRUE(dir.exists(other));

  struct Case {
    const char* name;
    pid_t owner;
  } names[] = {{".site.doc-42.tmp", 42}, {".site.doc-42.old", 42}, {".site.doc-42", 0},
               {".site.doc-x.tmp", 0},   {".sites.doc-42.tmp", 0}, {".site.doc-0.tmp", 0},
               {"site.doc-42.tmp", 0}};
  for (const Case& c : names)
    EXPECT_EQ(docsite::temporary_owner(c.name, ".site.doc-"), c.owner) << c.name;
}

}  // namespace
