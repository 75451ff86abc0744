// The interrupt handlers and the registry of temporary files they remove. The handler may run
// between any two instructions, so it reads the registry through lock-free atomic pointers
// and calls only unlink, signal and raise.
#include "io/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

// The compiler makes two temporaries and one set-aside file at the most.
std::atomic<const char*> g_paths[8];
static_assert(std::atomic<const char*>::is_always_lock_free);

extern "C" void remove_temporaries_and_end(int signal_number) {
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
}

int InterruptCleanup::add(const char* path) {
  for (int slot = 0; slot < static_cast<int>(std::size(g_paths)); ++slot) {
    const char* empty = nullptr;
    if (g_paths[slot].compare_exchange_strong(empty, path)) return slot;
  }
  return -1;
}

void InterruptCleanup::drop(int slot) {
  if (slot >= 0) g_paths[slot].store(nullptr);
}

HeldInterrupts::HeldInterrupts() {
  sigset_t set = ending_set();
  ::sigprocmask(SIG_BLOCK, &set, &earlier_);
}

HeldInterrupts::~HeldInterrupts() {
  ::sigprocmask(SIG_SETMASK, &earlier_, nullptr);
}

}  // namespace io
