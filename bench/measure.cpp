// Runs programs several times and reports their median wall times and their peak memory.
//
//   measure [--runs N] [--warmup W] [--out FILE] [--status S] [--cpu] [--before CMD]
//           -- PROGRAM ARGS...
//           [::: PROGRAM ARGS...]...
//
// Several commands, separated by ":::", are run in turns (first, second, ..., first, ...), so
// that a program and its floor see the same load on a shared machine. Standard output of each
// run goes to FILE (default /dev/null), standard error to /dev/null. Each run is timed from
// just before the fork to the end of the wait, so process start is included. Prints one line
// "MEDIAN_NS MIN_NS PEAK_KB" per command (the peak resident set of its largest run, from
// getrusage) and ends with status 0 when every run ended with status S (default 0; DBDTOOL
// diff ends with 1 for a breaking change); otherwise it names the failing command and its
// status and ends with status 1. With --cpu each line has a fourth number, the median
// processor time (user and system) of a run in nanoseconds. With --before, the shell command
// CMD runs before every run, not timed (to remove what the runs before left, say).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct Run {
  long long nanoseconds;
  long peak_kb;
  int status;
  long long cpu_nanoseconds;
};

long long nanoseconds_of(const timeval& t) {
  return static_cast<long long>(t.tv_sec) * 1000000000LL + static_cast<long long>(t.tv_usec) * 1000;
}

Run run_once(char** command, const char* out_path) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    int out = ::open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int null = ::open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execv(command[0], command);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      std::exit(1);
    }
  }
  auto end = std::chrono::steady_clock::now();
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count(),
          usage.ru_maxrss, code, nanoseconds_of(usage.ru_utime) + nanoseconds_of(usage.ru_stime)};
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: measure [--runs N] [--warmup W] [--out FILE] [--status S] [--cpu] "
               "[--before CMD] -- "
               "PROGRAM ARGS...\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5, warmup = 1, expected_status = 0;
  bool with_cpu = false;
  const char* out_path = "/dev/null";
  const char* before = nullptr;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--cpu") {
      with_cpu = true;
      continue;
    }
    if (i + 1 >= argc) usage();
    if (arg == "--runs")
      runs = std::atoi(argv[++i]);
    else if (arg == "--warmup")
      warmup = std::atoi(argv[++i]);
    else if (arg == "--out")
      out_path = argv[++i];
    else if (arg == "--status")
      expected_status = std::atoi(argv[++i]);
    else if (arg == "--before")
      before = argv[++i];
    else
      usage();
  }
  if (i + 1 >= argc || runs < 1 || warmup < 0) usage();

  // Split the rest at ":::" into NULL-terminated argument vectors.
  std::vector<char**> commands{argv + i + 1};
  for (int k = i + 1; k < argc; ++k) {
    if (std::string_view(argv[k]) != ":::") continue;
    argv[k] = nullptr;
    if (k + 1 >= argc) usage();
    commands.push_back(argv + k + 1);
  }

  std::vector<std::vector<long long>> times(commands.size()), cpu(commands.size());
  std::vector<long> peak_kb(commands.size(), 0);
  for (int n = 0; n < warmup + runs; ++n) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      if (before && std::system(before) != 0) {
        std::fprintf(stderr, "measure: %s failed\n", before);
        return 1;
      }
      Run run = run_once(commands[c], out_path);
      if (run.status != expected_status) {
        std::fprintf(stderr, "measure: %s ended with status %d\n", commands[c][0], run.status);
        return 1;
      }
      if (n < warmup) continue;
      times[c].push_back(run.nanoseconds);
      cpu[c].push_back(run.cpu_nanoseconds);
      peak_kb[c] = std::max(peak_kb[c], run.peak_kb);
    }
  }
  for (std::size_t c = 0; c < commands.size(); ++c) {
    std::sort(times[c].begin(), times[c].end());
    std::sort(cpu[c].begin(), cpu[c].end());
    std::printf("%lld %lld %ld", times[c][times[c].size() / 2], times[c].front(), peak_kb[c]);
    if (with_cpu) std::printf(" %lld", cpu[c][cpu[c].size() / 2]);
    std::printf("\n");
  }
  return 0;
}
