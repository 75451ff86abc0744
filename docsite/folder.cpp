// The all-or-nothing site folder. Files are created relative to their open folder, so that
// the kernel looks up one name per file, not the whole path.
#include "docsite/folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/held_temporary.h"
#include "io/interrupt.h"

namespace docsite {

namespace {

constexpr std::string_view kGeneratorMark = "<meta name=\"generator\" content=\"DDLTOOL doc\">";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::string_view kSetAsideEnd = ".old";
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The page whose time says when the site was made (a build compares it with the source's).
constexpr std::string_view kIndexPage = "index.html";
// Pages in a row that the older site does not hold before it is no longer asked: a schema
// whose records were renumbered changes nearly every page.
constexpr unsigned kMostMissesInARow = 64;

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// "STEM" then a number, optionally "-" and another, then `end`.
bool is_named(std::string_view name, std::string_view stem, std::string_view end) {
  if (name.size() <= stem.size() + end.size() || name.substr(0, stem.size()) != stem ||
      name.substr(name.size() - end.size()) != end)
    return false;
  std::string_view numbers = name.substr(stem.size(), name.size() - stem.size() - end.size());
  auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos) return digits(numbers);
  return digits(numbers.substr(0, dash)) && digits(numbers.substr(dash + 1));
}

}  // namespace

bool is_temporary(std::string_view name, std::string_view stem) {
  return is_named(name, stem, kTemporaryEnd);
}

bool is_set_aside(std::string_view name, std::string_view stem) {
  return is_named(name, stem, kSetAsideEnd);
}

int SiteFolder::open() {
  target_ = without_trailing_slashes(target_);
  auto slash = target_.rfind('/');
  parent_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
  std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return EINVAL;
  stem_ = "." + name + ".doc-";
  if (int error = check_target()) return error;
  remove_stale_temporaries();
  if (int error = create_temporary()) return error;
  // What a new file in the temporary folder gets: its group is the folder's where the folder
  // passes its group on.
  struct stat info {};
  if (fs_.fstat(folders_.front().fd, &info) != 0) return errno;
  file_mode_ = 0666 & ~current_umask();
  file_group_ = (info.st_mode & S_ISGID) != 0 ? info.st_gid : ::getegid();
  if (replaces_) open_older();
  return 0;
}

void SiteFolder::open_older() {
  older_fd_ = fs_.open(target_.c_str(), kFolderFlags, 0);
  folders_.front().older_fd = older_fd_;
}

// The target may be missing, an empty folder or an earlier site. A symbolic link to a folder
// stands for that folder.
int SiteFolder::check_target() {
  struct stat info {};
  replaces_ = false;
  if (fs_.lstat(target_.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(info.st_mode)) {
    char* resolved = ::realpath(target_.c_str(), nullptr);
    if (!resolved) return errno;
    std::string real = resolved;
    std::free(resolved);
    target_ = real;
    auto slash = target_.rfind('/');
    parent_ = slash == 0 ? "/" : target_.substr(0, slash);
    stem_ = "." + target_.substr(slash + 1) + ".doc-";
    if (fs_.lstat(target_.c_str(), &info) != 0) return errno;
  }
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  std::vector<std::string> names;
  if (fs_.list_directory(target_.c_str(), names) != 0) return errno;
  if (!names.empty() && !holds_earlier_site(target_)) return ENOTEMPTY;
  replaces_ = true;
  return 0;
}

// An earlier site: its index page was written by this program, as its head says.
bool SiteFolder::holds_earlier_site(const std::string& folder) {
  int fd = fs_.open((folder + "/index.html").c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  char head[512];
  ssize_t got = fs_.read(fd, head, sizeof head);
  (void)fs_.close(fd);
  return got > 0 && std::string_view(head, static_cast<std::size_t>(got)).find(kGeneratorMark) !=
                        std::string_view::npos;
}

// What runs that were killed (or a power cut) left beside the target: only folders of this
// target's names whose lock no live run holds. An older site that such a run had set aside
// before its new one took the name goes back in place when the name is empty; otherwise it is
// removed like the rest.
void SiteFolder::remove_stale_temporaries() {
  std::vector<std::string> names;
  if (fs_.list_directory(parent_.c_str(), names) != 0) return;
  for (const std::string& name : names) {
    bool set_aside = is_set_aside(name, stem_);
    if (!set_aside && !is_temporary(name, stem_)) continue;
    std::string path = parent_ + "/" + name;
    int fd = io::lock_if_abandoned(fs_, path, io::EntryKind::folder);
    if (fd < 0) continue;
    struct stat info {};
    bool restored = set_aside && fs_.lstat(target_.c_str(), &info) != 0 && errno == ENOENT &&
                    fs_.rename(path.c_str(), target_.c_str()) == 0;
    if (restored)
      replaces_ = true;
    else
      (void)io::remove_tree(AT_FDCWD, path.c_str());
    (void)fs_.close(fd);
  }
}

// The temporary folder is readable by its owner only until the commit.
int SiteFolder::create_temporary() {
  const std::string base = parent_ + "/" + stem_ + std::to_string(::getpid());
  unsigned first = 0;
  auto name = [&](unsigned attempt) {
    return base + (attempt > 0 ? "-" + std::to_string(attempt) : std::string()) +
           std::string(kTemporaryEnd);
  };
  if (int error = temporary_.create(name, first)) return error;
  folders_.push_back({std::string(), temporary_.fd(), -1});
  return 0;
}

// The first folder is the temporary one, whose descriptor it closes itself.
void SiteFolder::close_folders() {
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (i > 0) (void)fs_.close(folders_[i].fd);
    int older = folders_[i].older_fd;
    if (older >= 0 && older != older_fd_) (void)fs_.close(older);
  }
  folders_.clear();
  (void)temporary_.close();
}

int SiteFolder::add_folder(std::string_view path) {
  name_.assign(path);
  if (fs_.mkdirat(folders_.front().fd, name_.c_str(), 0777) != 0) return errno;
  int fd = fs_.openat(folders_.front().fd, name_.c_str(), kFolderFlags, 0);
  if (fd < 0) return errno;
  int older = older_fd_ >= 0 ? fs_.openat(older_fd_, name_.c_str(), kFolderFlags, 0) : -1;
  folders_.push_back({name_, fd, older});
  return 0;
}

int SiteFolder::add_file(std::string_view path, std::string_view bytes) {
  const OpenFolder* folder = &folders_.front();
  std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) {
    for (const OpenFolder& open : folders_) {
      if (open.path != path.substr(0, slash)) continue;
      folder = &open;
      path.remove_prefix(slash + 1);
      break;
    }
  }
  name_.assign(path);
  if (link_from_older(*folder, bytes)) return 0;
  int fd = fs_.openat(folder->fd, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  while (!bytes.empty()) {
    ssize_t wrote = fs_.write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      int error = wrote < 0 ? errno : ENOSPC;
      (void)fs_.close(fd);
      return error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return fs_.close(fd) == 0 ? 0 : errno;
}

// Links the older site's file of the same name into the new folder when it holds `bytes`.
bool SiteFolder::link_from_older(const OpenFolder& folder, std::string_view bytes) {
  if (folder.older_fd < 0 || older_misses_ >= kMostMissesInARow) return false;
  if (&folder == &folders_.front() && name_ == kIndexPage) return false;
  if (older_holds(folder.older_fd, bytes) &&
      fs_.linkat(folder.older_fd, name_.c_str(), folder.fd, name_.c_str()) == 0) {
    older_misses_ = 0;
    return true;
  }
  ++older_misses_;
  return false;
}

// Whether the older site's file of the current name holds `bytes` and is a plain file of this
// user's with the group and mode that a new one would get, named nowhere else (another name
// would see the new site's page change with it).
bool SiteFolder::older_holds(int older, std::string_view bytes) {
  int fd = fs_.openat(older, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return false;
  std::size_t want = bytes.size() + 1;  // a longer file reads one byte more
  if (older_capacity_ < want) {
    older_capacity_ = 2 * want;
    older_bytes_ = std::make_unique_for_overwrite<char[]>(older_capacity_);
  }
  std::size_t got = 0;
  while (got < want) {
    ssize_t read = fs_.read(fd, older_bytes_.get() + got, want - got);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  struct stat info {};
  bool same = got == bytes.size() && std::memcmp(older_bytes_.get(), bytes.data(), got) == 0 &&
              fs_.fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
              info.st_uid == ::geteuid() && info.st_gid == file_group_ &&
              (info.st_mode & 07777) == file_mode_;
  (void)fs_.close(fd);
  return same;
}

int SiteFolder::commit() {
  if (fs_.fchmod(folders_.front().fd, 0777 & ~current_umask()) != 0) return errno;
  if (int error = swap_into_place()) return error;
  abandon();  // the older site, where there was one
  return 0;
}

// A new target takes the temporary's name by a rename. An older one is swapped with the
// temporary in one step, so that the name always holds a whole site, and then removed; where
// the file system cannot swap, the older site is moved aside first and put back if the
// second rename fails. The older site is locked from here until it is removed, so that no
// other run's clean-up takes it meanwhile; the new one needs no lock once it has the name.
int SiteFolder::swap_into_place() {
  // The names change together with what the interrupt handler removes.
  io::HeldInterrupts held;
  if (!replaces_) {
    if (fs_.rename(temporary_.path().c_str(), target_.c_str()) != 0) return errno;
    close_folders();
    temporary_.release();
    return 0;
  }
  if (older_fd_ < 0) open_older();
  if (older_fd_ >= 0) (void)fs_.flock(older_fd_, LOCK_EX | LOCK_NB);
  if (fs_.exchange(temporary_.path().c_str(), target_.c_str()) == 0) {
    // The temporary's name now holds the older site: abandon() and the handler remove it.
    close_folders();
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  const std::string& temporary = temporary_.path();
  std::string aside =
      temporary.substr(0, temporary.size() - kTemporaryEnd.size()) + std::string(kSetAsideEnd);
  if (fs_.rename(target_.c_str(), aside.c_str()) != 0) return errno;
  if (fs_.rename(temporary.c_str(), target_.c_str()) != 0) {
    int error = errno;
    (void)fs_.rename(aside.c_str(), target_.c_str());
    return error;
  }
  close_folders();
  temporary_.renamed(aside);
  return 0;
}

void SiteFolder::abandon() {
  temporary_.remove();
  close_folders();
  if (older_fd_ >= 0) (void)fs_.close(older_fd_);
  older_fd_ = -1;
}

}  // namespace docsite
