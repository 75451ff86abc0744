// The all-or-nothing site folder.
#include "docsite/folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace docsite {

namespace {

constexpr std::string_view kGeneratorMark = "<meta name=\"generator\" content=\"DDLTOOL doc\">";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::string_view kSetAsideEnd = ".old";

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool process_is_gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

}  // namespace

int FolderSystem::mkdir(const char* path, mode_t mode) {
  return ::mkdir(path, mode);
}
int FolderSystem::rmdir(const char* path) {
  return ::rmdir(path);
}
int FolderSystem::exchange(const char* first, const char* second) {
  return ::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
}

FolderSystem& real_folder_system() {
  static FolderSystem fs;
  return fs;
}

pid_t temporary_owner(std::string_view name, std::string_view stem) {
  if (name.substr(0, stem.size()) != stem) return 0;
  name.remove_prefix(stem.size());
  long pid = 0;
  auto [after, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || pid <= 0 || pid > INT_MAX) return 0;
  std::string_view end = name.substr(static_cast<std::size_t>(after - name.data()));
  if (end != kTemporaryEnd && end != kSetAsideEnd) return 0;
  return static_cast<pid_t>(pid);
}

int remove_tree(FolderSystem& fs, const std::string& path) {
  struct stat info {};
  if (fs.lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(info.st_mode)) return fs.unlink(path.c_str()) == 0 ? 0 : errno;
  std::vector<std::string> names;
  if (fs.list_directory(path.c_str(), names) != 0) return errno;
  for (const std::string& name : names)
    if (int error = remove_tree(fs, path + "/" + name)) return error;
  return fs.rmdir(path.c_str()) == 0 ? 0 : errno;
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
  temporary_ = parent_ + "/" + stem_ + std::to_string(::getpid()) + std::string(kTemporaryEnd);
  if (fs_.mkdir(temporary_.c_str(), 0700) != 0) {
    int error = errno;
    temporary_.clear();
    return error;
  }
  return 0;
}

// The target may be missing, an empty folder or an earlier site. A symbolic link to a folder
// stands for that folder.
int SiteFolder::check_target() {
  struct stat info {};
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
// target's names whose process no longer exists.
void SiteFolder::remove_stale_temporaries() {
  std::vector<std::string> names;
  if (fs_.list_directory(parent_.c_str(), names) != 0) return;
  for (const std::string& name : names) {
    pid_t owner = temporary_owner(name, stem_);
    if (owner > 0 && owner != ::getpid() && process_is_gone(owner))
      (void)remove_tree(fs_, parent_ + "/" + name);
  }
}

int SiteFolder::add_folder(std::string_view path) {
  std::string full = temporary_ + "/" + std::string(path);
  return fs_.mkdir(full.c_str(), 0777) == 0 ? 0 : errno;
}

int SiteFolder::add_file(std::string_view path, std::string_view bytes) {
  std::string full = temporary_ + "/" + std::string(path);
  int fd = fs_.open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

int SiteFolder::commit() {
  int fd = fs_.open(temporary_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  int error = fs_.fchmod(fd, 0777 & ~current_umask()) == 0 ? 0 : errno;
  (void)fs_.close(fd);
  if (error) return error;
  if (int swap_error = swap_into_place(replaces_)) return swap_error;
  abandon();  // the older site, where there was one
  return 0;
}

// A new target takes the temporary's name by a rename. An older one is swapped with the
// temporary in one step, so that the name always holds a whole site, and then removed; where
// the file system cannot swap, the older site is moved aside first and put back if the
// second rename fails.
int SiteFolder::swap_into_place(bool replaces) {
  if (!replaces) {
    if (fs_.rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
    temporary_.clear();
    return 0;
  }
  if (fs_.exchange(temporary_.c_str(), target_.c_str()) == 0) {
    // The temporary's name now holds the older site; abandon() removes it.
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  std::string aside =
      parent_ + "/" + stem_ + std::to_string(::getpid()) + std::string(kSetAsideEnd);
  if (fs_.rename(target_.c_str(), aside.c_str()) != 0) return errno;
  if (fs_.rename(temporary_.c_str(), target_.c_str()) != 0) {
    int error = errno;
    (void)fs_.rename(aside.c_str(), target_.c_str());
    return error;
  }
  temporary_ = aside;
  return 0;
}

void SiteFolder::abandon() {
  if (temporary_.empty()) return;
  (void)remove_tree(fs_, temporary_);
  temporary_.clear();
}

}  // namespace docsite
