// All-or-nothing output files, and the directory lock that serialises their commits.
#include "io/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "io/interrupt.h"

namespace io {

namespace {

std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Temporaries are named ".schemac-PID-N.tmp", and an older target set aside during a commit
// ".schemac-PID-N.tmp.old": short names that cannot clash with what the user keeps beside
// the target, and that tell which process made them.
constexpr std::string_view kTemporaryStem = ".schemac-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr std::string_view kSetAsideEnd = ".tmp.old";
// The lock of a directory that cannot be read, and the record of a commit under way.
constexpr std::string_view kLockFileName = ".schemac.lock";
constexpr std::string_view kJournalName = ".schemac.commit";

std::string temporary_name(const std::string& directory, unsigned attempt) {
  return directory + "/" + std::string(kTemporaryStem) + std::to_string(getpid()) + "-" +
         std::to_string(attempt) + std::string(kTemporaryEnd);
}

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

// Removes what runs killed outright (or stopped by a power cut) left in `directory`: its
// temporaries that no live run holds, and the older files set aside by commits that no
// journal still needs. Called only while the directory's lock is held, after the
// interrupted commits were finished; a failure changes nothing.
void remove_stale_temporaries(io::FileSystem& fs, const std::string& directory,
                              bool set_aside_too) {
  std::vector<std::string> names;
  if (fs.list_directory(directory.c_str(), names) != 0) return;
  int saved = errno;
  for (const std::string& name : names) {
    if (temporary_owner(name) == 0) continue;
    std::string path = directory + "/" + name;
    if (name.size() > kSetAsideEnd.size() &&
        name.compare(name.size() - kSetAsideEnd.size(), kSetAsideEnd.size(), kSetAsideEnd) == 0) {
      if (set_aside_too) (void)fs.unlink(path.c_str());
      continue;
    }
    (void)remove_if_abandoned(fs, path, EntryKind::file);
  }
  errno = saved;
}

namespace {

// A file system that cannot hold a mode or an owner (one without them, or one that refuses
// to change them) gives the file what it gives every file: that is no reason to fail a run.
bool modes_unsupported(int error) {
  return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM;
}

// Sets the mode of a file this run created; 0, or the error of a mode the file system could
// have held.
int set_mode(io::FileSystem& fs, int fd, mode_t mode) {
  if (fs.fchmod(fd, mode) == 0 || modes_unsupported(errno)) return 0;
  return errno;
}

int write_all(io::FileSystem& fs, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = fs.write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 && errno != 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

pid_t temporary_owner(std::string_view name) {
  if (name.substr(0, kTemporaryStem.size()) != kTemporaryStem) return 0;
  name.remove_prefix(kTemporaryStem.size());
  long pid = 0;
  auto [after_pid, pid_error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (pid_error != std::errc() || pid <= 0 || pid > INT_MAX) return 0;
  name.remove_prefix(static_cast<std::size_t>(after_pid - name.data()));
  if (name.empty() || name[0] != '-') return 0;
  name.remove_prefix(1);
  unsigned attempt = 0;
  auto [after_attempt, attempt_error] =
      std::from_chars(name.data(), name.data() + name.size(), attempt);
  if (attempt_error != std::errc() || after_attempt == name.data()) return 0;
  name.remove_prefix(static_cast<std::size_t>(after_attempt - name.data()));
  if (name != kTemporaryEnd && name != kSetAsideEnd) return 0;
  return static_cast<pid_t>(pid);
}

// Follows symbolic links from `path` to the file they finally name (which may not exist yet),
// so that replacing the target keeps the links.
std::string follow_links(io::FileSystem& fs, std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (fs.lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::string link(PATH_MAX, '\0');
    ssize_t length = fs.readlink(path.c_str(), link.data(), link.size());
    if (length <= 0) return path;
    link.resize(static_cast<std::size_t>(length));
    path = link[0] == '/' ? link : directory_of(path) + "/" + link;
  }
  return path;
}

namespace {

std::string last_name(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_identity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool same_output_file(io::FileSystem& fs, const std::string& first, const std::string& second) {
  int saved = errno;
  struct stat a {
  }, b{};
  bool first_exists = fs.stat(first.c_str(), &a) == 0;
  bool second_exists = fs.stat(second.c_str(), &b) == 0;
  bool same = false;
  if (first_exists && second_exists) {
    same = same_identity(a, b);
  } else if (!first_exists && !second_exists) {
    // Neither exists yet: the final targets are one name when they have the same last name in
    // one directory, however that directory is spelled.
    std::string one = follow_links(fs, first), other = follow_links(fs, second);
    if (last_name(one) == last_name(other)) {
      std::string here = directory_of(one), there = directory_of(other);
      if (fs.stat(here.c_str(), &a) == 0 && fs.stat(there.c_str(), &b) == 0)
        same = same_identity(a, b);
      else
        same = here == there;
    }
  }
  errno = saved;
  return same;
}

int OutputFile::open() {
  struct stat info {};
  bool exists = fs_.stat(path_.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return errno;
  if (exists && !S_ISREG(info.st_mode)) {
    directory_ = directory_of(path_);
    fd_ = fs_.open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    return fd_ < 0 ? errno : 0;
  }
  if (exists) {
    // A file the user may not write stays refused, as writing it in place would be.
    int probe = fs_.open(path_.c_str(), O_WRONLY, 0);
    if (probe < 0) return errno;
    fs_.close(probe);
  }
  // The replacement keeps the older file's mode and, where allowed, its owner; a new file
  // gets read and write for all, less the umask, as any program's new file does.
  replaces_ = exists;
  final_mode_ = exists ? info.st_mode & 07777 : 0666 & ~current_umask();
  owner_ = info.st_uid;
  group_ = info.st_gid;
  target_ = follow_links(fs_, path_);
  directory_ = directory_of(target_);
  if (sibling_ && sibling_->directory_ == directory_) next_attempt_ = sibling_->next_attempt_;
  return create_temporary();
}

// The temporary is readable by its owner only until the commit: another user must not read
// a private definition while it is written.
int OutputFile::create_temporary() {
  return temporary_.create([&](unsigned attempt) { return temporary_name(directory_, attempt); },
                           next_attempt_);
}

int OutputFile::write(std::string_view bytes) {
  return write_all(fs_, fd(), bytes);
}

int OutputFile::finish() {
  if (!temporary_.path().empty()) return 0;
  int fd = fd_;
  fd_ = -1;
  return fs_.close(fd) == 0 ? 0 : errno;
}

// The owner first: changing it clears a setgid bit, which the mode then sets again where the
// user may (the kernel drops it for a group the user is not in).
int OutputFile::close_with_final_mode() {
  int fd = temporary_.fd();
  if (replaces_) (void)fs_.fchown(fd, owner_, group_);
  int error = set_mode(fs_, fd, final_mode_);
  struct stat info {};
  if (fs_.fstat(fd, &info) == 0) inode_ = info.st_ino;
  int closed = temporary_.close();
  return error ? error : closed;
}

int OutputFile::prepare_commit(bool reversible) {
  if (temporary_.path().empty()) return 0;
  if (int error = close_with_final_mode()) return error;
  struct stat info {};
  had_older_ = fs_.lstat(target_.c_str(), &info) == 0;
  if (had_older_ && reversible) return keep_older();
  return 0;
}

int OutputFile::replace() {
  if (temporary_.path().empty()) return 0;
  if (fs_.rename(temporary_.path().c_str(), target_.c_str()) != 0) {
    int error = errno;
    settle();
    return error;
  }
  temporary_.release();
  committed_ = true;
  return 0;
}

// A second name keeps the older file while the target itself is replaced in one step. A hard
// link costs nothing; where links are refused (protected links, file systems without them)
// a copy of the bytes and mode does the same.
int OutputFile::keep_older() {
  std::string aside = temporary_.path() + ".old";
  if (fs_.link(target_.c_str(), aside.c_str()) == 0) {
    set_aside_ = aside;
    return 0;
  }
  if (int error = copy_older(aside)) {
    (void)fs_.unlink(aside.c_str());
    return error;
  }
  set_aside_ = aside;
  return 0;
}

int OutputFile::copy_older(const std::string& aside) {
  int from = fs_.open(target_.c_str(), O_RDONLY, 0);
  if (from < 0) return errno;
  int to = fs_.open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (to < 0) {
    int error = errno;
    fs_.close(from);
    return error;
  }
  int error = 0;
  char buffer[65536];
  for (;;) {
    ssize_t got = fs_.read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    error = write_all(fs_, to, {buffer, static_cast<std::size_t>(got)});
    if (error) break;
  }
  struct stat info {};
  if (!error && fs_.fstat(from, &info) == 0) error = set_mode(fs_, to, info.st_mode & 07777);
  fs_.close(from);
  if (fs_.close(to) != 0 && !error) error = errno;
  return error;
}

void OutputFile::restore() {
  if (!committed_) return;
  int saved = errno;
  if (!set_aside_.empty())
    (void)fs_.rename(set_aside_.c_str(), target_.c_str());
  else if (!had_older_)
    (void)fs_.unlink(target_.c_str());
  set_aside_.clear();
  committed_ = false;
  errno = saved;
}

void OutputFile::settle() {
  int saved = errno;
  if (!set_aside_.empty()) (void)fs_.unlink(set_aside_.c_str());
  set_aside_.clear();
  committed_ = false;
  errno = saved;
}

void OutputFile::abandon() {
  int saved = errno;
  if (fd_ >= 0) fs_.close(fd_);
  fd_ = -1;
  temporary_.remove();
  errno = saved;
}

DirectoryLock::DirectoryLock(io::FileSystem& fs, const std::string& directory, bool wait)
    : fs_(fs) {
  int saved = errno;
  int operation = LOCK_EX | (wait ? 0 : LOCK_NB);
  fd_ = fs_.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd_ >= 0) {
    if (!take(operation)) release();
  } else if (errno == EACCES) {
    lock_by_file(directory + "/" + std::string(kLockFileName), operation);
  }
  errno = saved;
}

bool DirectoryLock::take(int operation) {
  int result;
  do
    result = fs_.flock(fd_, operation);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

// A directory the user may write but not read cannot be opened to be locked: a file in it
// is locked instead. Each holder removes it when done, so a run that waited on a file that is
// gone by then makes and locks a new one; the lock holds once the locked file is still the
// one of that name.
void DirectoryLock::lock_by_file(const std::string& path, int operation) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fd_ = fs_.open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    if (!take(operation)) return release();
    struct stat locked {
    }, named{};
    if (fs_.fstat(fd_, &locked) == 0 && locked.st_nlink > 0 &&
        fs_.lstat(path.c_str(), &named) == 0 && named.st_ino == locked.st_ino &&
        named.st_dev == locked.st_dev) {
      lock_file_ = path;
      return;
    }
    release();
  }
}

void DirectoryLock::release() {
  if (!lock_file_.empty()) (void)fs_.unlink(lock_file_.c_str());
  lock_file_.clear();
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) fs_.close(fd_);
  fd_ = -1;
}

DirectoryLock::~DirectoryLock() {
  int saved = errno;
  release();
  errno = saved;
}

namespace {

// Journal fields are NUL-terminated, so any name fits; paths are absolute, as the run that
// settles a commit may work elsewhere.
constexpr std::string_view kJournalMagic = "schemac commit 1";

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string here(PATH_MAX, '\0');
  if (::getcwd(here.data(), here.size()) == nullptr) return {};
  here.resize(std::char_traits<char>::length(here.c_str()));
  return here + "/" + path;
}

struct JournalRecord {
  std::string first_target, first_temporary, first_aside;
  bool first_had_older = false;
  ino_t first_inode = 0;
  std::string second_target, second_temporary;
  ino_t second_inode = 0;
};

std::string encode(const JournalRecord& r) {
  std::string out;
  for (const std::string& field :
       {std::string(kJournalMagic), r.first_target, r.first_temporary, r.first_aside,
        std::string(r.first_had_older ? "1" : "0"), std::to_string(r.first_inode), r.second_target,
        r.second_temporary, std::to_string(r.second_inode)}) {
    out += field;
    out += '\0';
  }
  return out;
}

bool decode(std::string_view bytes, JournalRecord& r) {
  std::vector<std::string> fields;
  while (!bytes.empty()) {
    auto end = bytes.find('\0');
    if (end == std::string_view::npos) return false;
    fields.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  if (fields.size() != 9 || fields[0] != kJournalMagic) return false;
  r = {fields[1],
       fields[2],
       fields[3],
       fields[4] == "1",
       static_cast<ino_t>(std::strtoull(fields[5].c_str(), nullptr, 10)),
       fields[6],
       fields[7],
       static_cast<ino_t>(std::strtoull(fields[8].c_str(), nullptr, 10))};
  return true;
}

bool names_inode(io::FileSystem& fs, const std::string& path, ino_t inode) {
  struct stat info {};
  return inode != 0 && fs.lstat(path.c_str(), &info) == 0 && info.st_ino == inode;
}

int read_journal(io::FileSystem& fs, const std::string& path, std::string& bytes) {
  int fd = fs.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  char buffer[4096];
  for (ssize_t got; (got = fs.read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      fs.close(fd);
      return error;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  fs.close(fd);
  return 0;
}

// The journal of the commit under way: written before the first rename, removed after the
// second. Like the temporaries it is not synced to disk: it is there for a process killed in
// the middle, which leaves the file system's cache intact; syncing it cost about 20 ms a run.
class Journal {
 public:
  Journal(io::FileSystem& fs, const std::string& directory)
      : fs_(fs), path_(directory + "/" + std::string(kJournalName)) {}
  ~Journal() {
    if (written_) (void)fs_.unlink(path_.c_str());
  }
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  [[nodiscard]] int write(const JournalRecord& record) {
    int fd = fs_.open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    written_ = true;
    int error = write_all(fs_, fd, encode(record));
    if (fs_.close(fd) != 0 && !error) error = errno;
    return error;
  }

 private:
  io::FileSystem& fs_;
  std::string path_;
  bool written_ = false;
};

// Tidies a directory whose lock is held: an interrupted commit is settled first, so that
// no older file it set aside is taken for stale.
void tidy(io::FileSystem& fs, const std::string& directory) {
  int error = settle_interrupted_commit(fs, directory);
  remove_stale_temporaries(fs, directory, error == 0);
}

}  // namespace

int settle_interrupted_commit(io::FileSystem& fs, const std::string& directory) {
  int saved = errno;
  std::string path = directory + "/" + std::string(kJournalName), bytes;
  // No journal, nothing to settle; one that cannot be read stays, and so does every file it
  // may need.
  if (int error = read_journal(fs, path, bytes)) {
    errno = saved;
    return error == ENOENT ? 0 : error;
  }
  JournalRecord r;
  int error = 0;
  // A journal cut short was being written: nothing was renamed yet.
  if (decode(bytes, r) && names_inode(fs, r.first_target, r.first_inode) &&
      !names_inode(fs, r.second_target, r.second_inode)) {
    // The first file is in, the second not: put the second in when its temporary is whole
    // and there, or else put the older first file back.
    bool forward = names_inode(fs, r.second_temporary, r.second_inode) &&
                   fs.rename(r.second_temporary.c_str(), r.second_target.c_str()) == 0;
    if (!forward) {
      if (!r.first_aside.empty()) {
        if (fs.rename(r.first_aside.c_str(), r.first_target.c_str()) != 0) error = errno;
      } else if (!r.first_had_older) {
        if (fs.unlink(r.first_target.c_str()) != 0) error = errno;
      }
    }
  }
  if (!error) {
    if (!r.first_aside.empty()) (void)fs.unlink(r.first_aside.c_str());
    if (names_inode(fs, r.first_temporary, r.first_inode))
      (void)fs.unlink(r.first_temporary.c_str());
    if (names_inode(fs, r.second_temporary, r.second_inode))
      (void)fs.unlink(r.second_temporary.c_str());
    (void)fs.unlink(path.c_str());
  }
  errno = saved;
  return error;
}

CommitFailure commit_pair(io::FileSystem& fs, OutputFile& first, OutputFile& second) {
  DirectoryLock lock(fs, first.directory());
  io::HeldInterrupts held;
  if (lock.held()) tidy(fs, first.directory());
  if (second.directory() != first.directory()) {
    // Without waiting: two runs could each hold the other's directory.
    DirectoryLock other(fs, second.directory(), false);
    if (other.held()) tidy(fs, second.directory());
  }
  if (int error = first.prepare_commit(true)) return {error, false};
  if (int error = second.prepare_commit(false)) return {error, true};
  // Only a locked directory takes a journal: its name is the directory's one, and the lock
  // keeps it to one commit at a time. Outputs written in place need none.
  Journal journal(fs, first.directory());
  if (lock.held() && !first.temporary().empty() && !second.temporary().empty()) {
    JournalRecord record{absolute(first.target()),
                         absolute(first.temporary()),
                         absolute(first.set_aside()),
                         first.had_older(),
                         first.inode(),
                         absolute(second.target()),
                         absolute(second.temporary()),
                         second.inode()};
    if (first.set_aside().empty()) record.first_aside.clear();
    // A journal still there is one no run could settle: this commit goes on without its own.
    int error = journal.write(record);
    if (error && error != EEXIST) return {error, false};
  }
  if (int error = first.replace()) return {error, false};
  if (int error = second.replace()) {
    first.restore();
    return {error, true};
  }
  first.settle();
  second.settle();
  return {};
}

}  // namespace io
