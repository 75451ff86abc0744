// The all-or-nothing site folder. Files are created relative to their open folder, so that
// the kernel looks up one name per file, not the whole path.
#include "docsite/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "docsite/markdown.h"
#include "docsite/workers.h"
#include "io/held_temporary.h"
#include "io/interrupt.h"

namespace docsite {

namespace {

constexpr std::string_view kGeneratorMark = "<meta name=\"generator\" content=\"DDLTOOL doc\">";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::string_view kSetAsideEnd = ".old";
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Times a new site's rename is tried when other runs for the same target keep taking the name
// first.
constexpr int kMostRenames = 4;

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

io::Status SiteFolder::open() {
  target_ = without_trailing_slashes(target_);
  auto slash = target_.rfind('/');
  parent_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
  std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {EINVAL, "name", target_};
  stem_ = "." + name + ".doc-";
  if (io::Status failed = check_target()) return failed;
  remove_stale_temporaries();
  return create_temporary();
}

// The target may be missing, an empty folder or an earlier site. A symbolic link to a folder
// stands for that folder.
io::Status SiteFolder::check_target() {
  struct stat info {};
  replaces_ = false;
  refused_.clear();
  if (fs_.lstat(target_.c_str(), &info) != 0)
    return errno == ENOENT ? io::Status() : io::Status::from_errno("look at", target_);
  if (S_ISLNK(info.st_mode)) {
    char* resolved = ::realpath(target_.c_str(), nullptr);
    if (!resolved) return io::Status::from_errno("follow", target_);
    std::string real = resolved;
    std::free(resolved);
    target_ = real;
    auto slash = target_.rfind('/');
    parent_ = slash == 0 ? "/" : target_.substr(0, slash);
    stem_ = "." + target_.substr(slash + 1) + ".doc-";
    if (fs_.lstat(target_.c_str(), &info) != 0) return io::Status::from_errno("look at", target_);
  }
  if (!S_ISDIR(info.st_mode)) return {ENOTDIR, "look at", target_};
  std::vector<std::string> names;
  if (fs_.list_directory(target_.c_str(), names) != 0)
    return io::Status::from_errno("list", target_);
  if (!names.empty())
    if (io::Status failed = inspect_older_site()) return failed;
  replaces_ = true;
  return {};
}

namespace {

// The index page of each form of site, and what its head says when this program wrote it.
const struct {
  std::string_view file;
  std::string_view mark;
} kIndexMarks[] = {
    {"index.html", kGeneratorMark},
    {"index.md", kMarkdownMark},
};

}  // namespace

// Whether the folder's index page (of either form) was written by this program, as its head
// says.
bool SiteFolder::marked_as_site(const std::string& folder) {
  for (const auto& index : kIndexMarks) {
    int fd = fs_.open((folder + "/" + std::string(index.file)).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) continue;
    char head[512];
    ssize_t got = fs_.read(fd, head, sizeof head);
    (void)fs_.close(fd);
    if (got > 0 && std::string_view(head, static_cast<std::size_t>(got)).find(index.mark) !=
                       std::string_view::npos)
      return true;
  }
  return false;
}

namespace {

// The index page that stands in the way when a folder is not marked as a site: the first of
// either form that it holds, or nothing.
std::string unmarked_index(io::FileSystem& fs, const std::string& folder) {
  for (const auto& index : kIndexMarks) {
    struct stat info {};
    if (fs.lstat((folder + "/" + std::string(index.file)).c_str(), &info) == 0)
      return std::string(index.file);
  }
  return {};
}

}  // namespace

// What the walk of an older site found: the first entry (in the order of their paths) that a
// site does not have, the kept file, and the first folder whose entries this process cannot
// remove.
struct SiteFolder::Findings {
  std::string foreign;
  std::string kept;
  std::string fixed;
  std::string first;  // the first entry of the target's own folder, whatever it is
};

// The target holds an earlier site when its index page says so and every entry below it is
// one that a site has. Nothing is changed either way: the first entry that stands in the way
// is named in refused_, the kept file before anything else, then what a site does not have,
// then what cannot be removed.
io::Status SiteFolder::inspect_older_site() {
  Findings found;
  if (::faccessat(AT_FDCWD, target_.c_str(), W_OK | X_OK, AT_EACCESS) != 0) found.fixed = ".";
  if (io::Status failed = inspect_folder(target_, std::string(), 0, found)) return failed;
  if (found.foreign.empty() && !marked_as_site(target_)) {
    found.foreign = unmarked_index(fs_, target_);
    if (found.foreign.empty()) found.foreign = found.first;
  }
  const std::pair<const std::string&, int> refusals[] = {
      {found.kept, EEXIST}, {found.foreign, ENOTEMPTY}, {found.fixed, EACCES}};
  for (const auto& [path, error] : refusals) {
    if (path.empty()) continue;
    refused_ = path;
    return {error, "replace", path == "." ? target_ : target_ + "/" + path};
  }
  return {};
}

// Walks the folder `folder` (the target, or one of its folders `path` from it) and each folder
// in it that a site has.
io::Status SiteFolder::inspect_folder(const std::string& folder, const std::string& path, int depth,
                                      Findings& found) {
  if (depth > io::kMostFolderDepth) return {ELOOP, "list", folder};
  int fd = fs_.open(folder.c_str(), kFolderFlags, 0);
  if (fd < 0) return io::Status::from_errno("open", folder);
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    io::Status failed = io::Status::from_errno("list", folder);
    (void)fs_.close(fd);
    return failed;
  }
  std::vector<std::string> folders;
  std::string entry_path = path.empty() ? std::string() : path + "/";
  const std::size_t prefix = entry_path.size();
  errno = 0;
  while (const struct dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    entry_path.resize(prefix);
    entry_path += name;
    if (path.empty() && (found.first.empty() || entry_path < found.first)) found.first = entry_path;
    unsigned char type = entry->d_type;
    struct stat info {};
    if (type == DT_UNKNOWN && ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
    if (type == DT_REG && kept_.known && entry->d_ino == kept_.inode &&
        ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && kept_.same_as(info))
      found.kept = entry_path;
    const SiteEntry expected = names_(entry_path);
    if (expected == SiteEntry::folder && type == DT_DIR) {
      if (found.fixed.empty() && ::faccessat(fd, name, W_OK | X_OK, AT_EACCESS) != 0)
        found.fixed = entry_path;
      folders.push_back(entry_path);
    } else if (!(expected == SiteEntry::file && type == DT_REG) &&
               (found.foreign.empty() || entry_path < found.foreign)) {
      found.foreign = entry_path;
    }
    errno = 0;
  }
  const int error = errno;
  ::closedir(listing);
  if (error) return {error, "list", folder};
  for (const std::string& below : folders)
    if (io::Status failed = inspect_folder(target_ + "/" + below, below, depth + 1, found))
      return failed;
  return {};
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
io::Status SiteFolder::create_temporary() {
  const std::string base = parent_ + "/" + stem_ + std::to_string(::getpid());
  unsigned first = 0;
  auto name = [&](unsigned attempt) {
    return base + (attempt > 0 ? "-" + std::to_string(attempt) : std::string()) +
           std::string(kTemporaryEnd);
  };
  // create() counts past each name it tries: the one that failed is the last counted.
  if (int error = temporary_.create(name, first))
    return {error, "create", name(first > 0 ? first - 1 : 0)};
  return {};
}

// The folders added, then the temporary one (whose descriptor it closes itself).
void SiteFolder::close_folders() {
  for (const auto& [path, fd] : folders_)
    (void)fs_.close(fd);
  folders_.clear();
  (void)temporary_.close();
}

io::Status SiteFolder::add_folder(std::string_view path) {
  std::string name(path);
  if (fs_.mkdirat(temporary_.fd(), name.c_str(), 0777) != 0)
    return failure_in_temporary("create", path);
  int fd = fs_.openat(temporary_.fd(), name.c_str(), kFolderFlags, 0);
  if (fd < 0) return failure_in_temporary("open", path);
  folders_.emplace(std::move(name), fd);
  return {};
}

io::Status SiteFolder::add_file(std::string_view path, std::string_view bytes) {
  if (io::InterruptCleanup::ending()) return {EINTR, "create", in_temporary(path)};
  const std::string_view site_path = path;
  int folder = temporary_.fd();
  std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) {
    auto open = folders_.find(path.substr(0, slash));
    if (open != folders_.end()) {
      folder = open->second;
      path.remove_prefix(slash + 1);
    }
  }
  char name[PATH_MAX];
  if (path.size() >= sizeof name) return {ENAMETOOLONG, "create", in_temporary(site_path)};
  std::memcpy(name, path.data(), path.size());
  name[path.size()] = '\0';
  int fd = fs_.openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return failure_in_temporary("create", site_path);
  while (!bytes.empty()) {
    ssize_t wrote = fs_.write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : ENOSPC;
      (void)fs_.close(fd);
      return {error, "write", in_temporary(site_path)};
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (fs_.close(fd) != 0) return failure_in_temporary("close", site_path);
  return {};
}

// Where a path of the site stands while it is written.
std::string SiteFolder::in_temporary(std::string_view path) const {
  std::string whole = temporary_.path();
  whole += '/';
  whole += path;
  return whole;
}

// The failure of the call that has just set errno, on a path of the site.
io::Status SiteFolder::failure_in_temporary(const char* operation, std::string_view path) const {
  const int error = errno;
  return {error, operation, in_temporary(path)};
}

io::Status SiteFolder::commit() {
  if (fs_.fchmod(temporary_.fd(), 0777 & ~current_umask()) != 0)
    return io::Status::from_errno("change the mode of", temporary_.path());
  if (io::Status failed = swap_into_place()) return failed;
  remove_older_records();
  // The older site, where there was one. open() found it removable; what stands in the way
  // now (a folder made read-only since, a mount) is said, not hidden.
  io::Status removal;
  if (!temporary_.path().empty()) {
    if (int error = io::remove_tree(AT_FDCWD, temporary_.path().c_str())) {
      left_behind_ = temporary_.path();
      removal = {error, "remove", left_behind_};
    }
  }
  abandon();
  return removal;
}

// A new target takes the temporary's name by a rename. An older one is swapped with the
// temporary in one step, so that the name always holds a whole site, and then removed; where
// the file system cannot swap, the older site is moved aside first and put back if the
// second rename fails. The older site is locked from here until it is removed, so that no
// other run's clean-up takes it meanwhile; the new one needs no lock once it has the name.
io::Status SiteFolder::swap_into_place() {
  // The names change together with what the interrupt handler removes.
  io::HeldInterrupts held;
  // What open() found may have changed while the site was written: a user may have put a
  // file in the folder, or another run for the same target its site in the free name (which
  // is then replaced as any earlier site). The folder is looked at again just before it goes.
  if (replaces_)
    if (io::Status failed = check_target()) return failed;
  for (int attempt = 0; !replaces_; ++attempt) {
    if (fs_.rename(temporary_.path().c_str(), target_.c_str()) == 0) {
      close_folders();
      temporary_.release();
      return {};
    }
    if ((errno != ENOTEMPTY && errno != EEXIST) || attempt == kMostRenames)
      return io::Status::from_errno("rename to", target_);
    if (io::Status failed = check_target()) return failed;
  }
  older_fd_ = fs_.open(target_.c_str(), kFolderFlags, 0);
  if (older_fd_ >= 0) (void)fs_.flock(older_fd_, LOCK_EX | LOCK_NB);
  if (fs_.exchange(temporary_.path().c_str(), target_.c_str()) == 0) {
    // The temporary's name now holds the older site: abandon() and the handler remove it.
    close_folders();
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return io::Status::from_errno("exchange with", target_);
  const std::string& temporary = temporary_.path();
  std::string aside =
      temporary.substr(0, temporary.size() - kTemporaryEnd.size()) + std::string(kSetAsideEnd);
  if (fs_.rename(target_.c_str(), aside.c_str()) != 0)
    return io::Status::from_errno("set aside", target_);
  if (fs_.rename(temporary.c_str(), target_.c_str()) != 0) {
    io::Status failed = io::Status::from_errno("rename to", target_);
    (void)fs_.rename(aside.c_str(), target_.c_str());
    return failed;
  }
  close_folders();
  temporary_.renamed(aside);
  return {};
}

// The older site's folders of record pages, removed by the workers at once (abandon() then
// removes the rest). An older site of one folder of pages is left to abandon() whole.
void SiteFolder::remove_older_records() {
  if (workers_ < 2 || temporary_.path().empty()) return;
  std::string records = temporary_.path() + "/records";
  std::vector<std::string> names;
  if (fs_.list_directory(records.c_str(), names) != 0 || names.size() < 2) return;
  int fd = fs_.open(records.c_str(), kFolderFlags, 0);
  if (fd < 0) return;
  // A folder that cannot be removed here is left to abandon(), which tells its error.
  (void)for_each_index(workers_, names.size(), [&](std::size_t i, const Failure&) {
    (void)io::remove_tree(fd, names[i].c_str());
    return io::Status();
  });
  (void)fs_.close(fd);
}

void SiteFolder::abandon() {
  temporary_.remove();
  close_folders();
  if (older_fd_ >= 0) (void)fs_.close(older_fd_);
  older_fd_ = -1;
}

}  // namespace docsite
