// All-or-nothing output files.
#include "compiler/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace schemac {

namespace {

std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A short name that cannot clash with what the user keeps beside the target.
std::string temporary_name(const std::string& directory, unsigned attempt) {
  return directory + "/.schemac-" + std::to_string(getpid()) + "-" + std::to_string(attempt) +
         ".tmp";
}

}  // namespace

// Follows symbolic links from `path` to the file they finally name (which may not exist yet),
// so that replacing the target keeps the links.
std::string OutputFile::resolve_links(std::string path) const {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (fs_.lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string link(PATH_MAX, '\0');
    ssize_t length = fs_.readlink(path.c_str(), link.data(), link.size());
    if (length <= 0) return path;
    link.resize(static_cast<std::size_t>(length));
    path = link[0] == '/' ? link : directory_of(path) + "/" + link;
  }
  return path;
}

int OutputFile::open() {
  struct stat info {};
  bool exists = fs_.stat(path_.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists && !S_ISREG(info.st_mode)) {
    fd_ = fs_.open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return fd_ < 0 ? errno : 0;
  }
  if (exists) {
    // A file the user may not write stays refused, as writing it in place would be.
    int probe = fs_.open(path_.c_str(), O_WRONLY, 0);
    if (probe < 0) return errno;
    fs_.close(probe);
  }
  target_ = resolve_links(path_);
  std::string directory = directory_of(target_);
  for (unsigned attempt = 0;; ++attempt) {
    std::string name = temporary_name(directory, attempt);
    fd_ = fs_.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);  // the umask applies
    if (fd_ >= 0) {
      temporary_ = name;
      break;
    }
    if (errno != EEXIST || attempt == 100) return errno;
  }
  if (exists) {
    // The replacement keeps the old file's mode and, where allowed, its owner.
    if (fs_.fchmod(fd_, info.st_mode & 07777) != 0) return errno;
    (void)fs_.fchown(fd_, info.st_uid, info.st_gid);
  }
  return 0;
}

int OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = fs_.write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 && errno != 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int OutputFile::finish() {
  int fd = fd_;
  fd_ = -1;
  return fs_.close(fd) == 0 ? 0 : errno;
}

int OutputFile::commit() {
  if (temporary_.empty()) return 0;
  struct stat info {};
  had_older_ = fs_.lstat(target_.c_str(), &info) == 0;
  if (had_older_) {
    // A second name keeps the older file until the commit is final, while the target itself
    // is replaced in one step. Where hard links are not to be had, there is no way back.
    std::string aside = temporary_ + ".old";
    if (fs_.link(target_.c_str(), aside.c_str()) == 0) set_aside_ = aside;
  }
  if (fs_.rename(temporary_.c_str(), target_.c_str()) != 0) {
    int error = errno;
    settle();
    return error;
  }
  temporary_.clear();
  committed_ = true;
  return 0;
}

void OutputFile::restore() {
  if (!committed_) return;
  int saved = errno;
  if (!set_aside_.empty())
    fs_.rename(set_aside_.c_str(), target_.c_str());
  else if (!had_older_)
    fs_.unlink(target_.c_str());
  set_aside_.clear();
  committed_ = false;
  errno = saved;
}

void OutputFile::settle() {
  int saved = errno;
  if (!set_aside_.empty()) fs_.unlink(set_aside_.c_str());
  set_aside_.clear();
  committed_ = false;
  errno = saved;
}

void OutputFile::abandon() {
  int saved = errno;
  if (fd_ >= 0) fs_.close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) fs_.unlink(temporary_.c_str());
  temporary_.clear();
  errno = saved;
}

}  // namespace schemac
