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

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = static_cast<int>(std::size(kInterrupts));

// The compiler makes two temporaries and one set-aside file at the most.
std::atomic<const char*> g_paths[8];
static_assert(std::atomic<const char*>::is_always_lock_free);

struct sigaction g_earlier[kCount];
bool g_installed[kCount];

extern "C" void remove_temporaries_and_end(int signal_number) {
  InterruptCleanup::remove_registered();
  // Ends the process as the signal would have: it is delivered again, with the default
  // action, as soon as this handler returns.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kInterrupts)
    sigaddset(&set, s);
  return set;
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_end;
  action.sa_mask = interrupt_set();
  for (int i = 0; i < kCount; ++i) {
    g_installed[i] = false;
    if (::sigaction(kInterrupts[i], nullptr, &g_earlier[i]) != 0) continue;
    if (g_earlier[i].sa_handler == SIG_IGN) continue;
    g_installed[i] = ::sigaction(kInterrupts[i], &action, nullptr) == 0;
  }
}

InterruptCleanup::~InterruptCleanup() {
  for (int i = 0; i < kCount; ++i)
    if (g_installed[i]) ::sigaction(kInterrupts[i], &g_earlier[i], nullptr);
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
  sigset_t set = interrupt_set();
  ::sigprocmask(SIG_BLOCK, &set, &earlier_);
}

HeldInterrupts::~HeldInterrupts() {
  ::sigprocmask(SIG_SETMASK, &earlier_, nullptr);
}

}  // namespace io
