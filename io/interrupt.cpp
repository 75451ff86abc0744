// The interrupt handlers and the registry of temporary files and folders they remove. The
// handler may run between any two instructions, so it reads the registry through lock-free
// atomic pointers and makes only system calls (unlink and the folder walk, signal, raise).
#include "io/interrupt.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace io {

namespace {

// Every signal whose default action ends the process and that a handler can catch (SIGKILL
// and SIGSTOP cannot be). The real-time signals, which end it too, are added at run time:
// their range is only known then.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The handled signals, and for each whether its handler was installed and what it replaced.
struct Handled {
  int signal_number;
  bool installed;
  struct sigaction earlier;
};
constexpr int kMostSignals = 128;
Handled g_handled[kMostSignals];
int g_handled_count = 0;

// The compiler makes two temporaries and one set-aside file at the most; the documentation
// writer one folder.
std::atomic<const char*> g_paths[8];
std::atomic<const char*> g_folders[2];
static_assert(std::atomic<const char*>::is_always_lock_free);
std::atomic<bool> g_ending{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// Times a folder is emptied again when it is found to hold new entries at its removal: a
// thread may have made one file while the handler emptied the folder, and stops after it.
constexpr int kMostEmptyings = 8;

int take_slot(std::atomic<const char*>* slots, std::size_t count, const char* path) {
  for (std::size_t slot = 0; slot < count; ++slot) {
    const char* empty = nullptr;
    if (slots[slot].compare_exchange_strong(empty, path)) return static_cast<int>(slot);
  }
  return -1;
}

// The entries of a folder as getdents64 returns them (not declared by the C library).
struct FolderEntry {
  std::uint64_t inode;
  std::int64_t next;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

int remove_below(int dirfd, const char* name, int depth);

// Removes everything in the open folder `fd`. Entries are removed as they are read; the
// folder is read again from its start until a pass finds nothing, so that no file system's
// way of reading a changing folder can leave one behind.
int empty_folder(int fd, int depth) {
  alignas(FolderEntry) char buffer[4096];
  for (;;) {
    bool removed = false;
    for (;;) {
      long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      // A folder that another thread has removed meanwhile reads as ENOENT: nothing is left.
      if (got < 0) return errno == ENOENT ? 0 : errno;
      if (got == 0) break;
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const FolderEntry*>(buffer + at);
        at += entry->length;
        if (is_dot_or_dot_dot(entry->name)) continue;
        int error = 0;
        if (entry->type == DT_DIR)
          error = remove_below(fd, entry->name, depth + 1);
        else if (::unlinkat(fd, entry->name, 0) != 0)
          // A type the file system does not report may still be a folder.
          error = errno == EISDIR && entry->type == DT_UNKNOWN
                      ? remove_below(fd, entry->name, depth + 1)
                      : (errno == ENOENT ? 0 : errno);
        if (error) return error;
        removed = true;
      }
    }
    if (!removed) return 0;
    if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
  }
}

// Removes the folder `name` in `dirfd` with everything in it.
int remove_below(int dirfd, const char* name, int depth) {
  if (depth > kMostFolderDepth) return ELOOP;
  int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  int error = 0;
  for (int emptying = 1;; ++emptying) {
    error = empty_folder(fd, depth);
    if (error || ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) break;
    error = errno;  // new entries since the folder was read (ENOTEMPTY or EEXIST): again
    bool again = (error == ENOTEMPTY || error == EEXIST) && emptying < kMostEmptyings;
    if (!again || ::lseek(fd, 0, SEEK_SET) != 0) break;
  }
  ::close(fd);
  return error;
}

extern "C" void remove_temporaries_and_end(int signal_number) {
  g_ending.store(true);
  InterruptCleanup::remove_registered();
  // Ends the process as the signal would have: it is delivered again, with the default
  // action, as soon as this handler returns.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals)
    sigaddset(&set, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
    sigaddset(&set, s);
  return set;
}

bool is_default(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_end;
  action.sa_mask = ending_set();
  g_handled_count = 0;
  for (int s = 1; s < kMostSignals && s < NSIG; ++s) {
    if (!sigismember(&action.sa_mask, s)) continue;
    Handled& handled = g_handled[g_handled_count++];
    handled = {s, false, {}};
    // Only a signal left to its default action: one the process ignores stays ignored (a
    // background job keeps ignoring Ctrl-C), and one with a handler of its own keeps it.
    if (::sigaction(s, nullptr, &handled.earlier) != 0 || !is_default(handled.earlier)) continue;
    handled.installed = ::sigaction(s, &action, nullptr) == 0;
  }
}

InterruptCleanup::~InterruptCleanup() {
  for (int i = 0; i < g_handled_count; ++i)
    if (g_handled[i].installed)
      ::sigaction(g_handled[i].signal_number, &g_handled[i].earlier, nullptr);
}

void InterruptCleanup::remove_registered() {
  for (auto& path : g_paths)
    if (const char* p = path.load()) ::unlink(p);
  for (auto& path : g_folders)
    if (const char* p = path.load()) (void)remove_tree(AT_FDCWD, p);
}

bool InterruptCleanup::ending() {
  return g_ending.load(std::memory_order_relaxed);
}

int InterruptCleanup::add(const char* path) {
  return take_slot(g_paths, std::size(g_paths), path);
}

void InterruptCleanup::drop(int slot) {
  if (slot >= 0) g_paths[slot].store(nullptr);
}

int InterruptCleanup::add_folder(const char* path) {
  return take_slot(g_folders, std::size(g_folders), path);
}

void InterruptCleanup::drop_folder(int slot) {
  if (slot >= 0) g_folders[slot].store(nullptr);
}

int remove_tree(int dirfd, const char* name) {
  if (::unlinkat(dirfd, name, 0) == 0) return 0;
  if (errno == ENOENT) return 0;
  // Linux says EISDIR for a folder; other systems may say EPERM.
  if (errno != EISDIR && errno != EPERM) return errno;
  return remove_below(dirfd, name, 0);
}

HeldInterrupts::HeldInterrupts() {
  sigset_t set = ending_set();
  ::sigprocmask(SIG_BLOCK, &set, &earlier_);
}

HeldInterrupts::~HeldInterrupts() {
  ::sigprocmask(SIG_SETMASK, &earlier_, nullptr);
}

}  // namespace io
