// Interrupted and concurrent runs. Whatever moment a SIGINT, SIGTERM or SIGHUP arrives, the
// directory holds the older pair or the complete new one and no temporary file; and runs that
// write the same pair at once leave a pair that one of them wrote. The first test stops a
// child at every call into the file system in turn; the others signal and race the built
// compiler.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "compiler/driver.h"
#include "io/console.h"
#include "io/file_io.h"
#include "tests/support/child.h"
#include "tests/support/compile.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::RunOptions;
using testing_support::TempDir;

const std::string kOldSource = "prefix old;\nstruct before { long stamp; };\n";
const std::string kNewSource =
    "prefix acct;\n"
    "struct charge { long amount; key long charge_no; };\n"
    "struct account { key char holder[20]; int branch; connect charge key charge_no; };\n";

struct Pair {
  std::string dbd, header;
  bool operator==(const Pair&) const = default;
};

Pair pair_in(const TempDir& dir, const std::string& base) {
  return {dir.read(base + ".dbd"), dir.read(base + ".h")};
}

// acct.ddl holding `source`, beside the pair an earlier run wrote.
void write_beside_older_pair(const TempDir& dir, const std::string& source, const Pair& older) {
  dir.write("acct.ddl", source);
  dir.write("acct.dbd", older.dbd);
  dir.write("acct.h", older.header);
}

// What an interrupted run must leave: the older pair or the newer one, and no other file.
Pair expect_one_whole_pair(const TempDir& dir, const Pair& older, const Pair& newer) {
  EXPECT_EQ(dir.listing(), "acct.dbd\nacct.ddl\nacct.h\n");
  Pair left = pair_in(dir, "acct");
  EXPECT_TRUE(left == older || left == newer) << "a mixed pair";
  return left;
}

// Compiles `source` alone in a fresh directory and returns the pair it writes.
Pair reference_pair(const std::string& source, const std::string& argument = "acct") {
  TempDir dir;
  dir.write(argument.find('.') == std::string::npos ? argument + ".ddl" : argument, source);
  auto run = testing_support::run_program(testing_support::kSchemac, {argument},
                                          {.working_dir = dir.path()});
  EXPECT_EQ(run.status, 0) << run.stdout_text;
  std::string base = argument.substr(0, argument.find('.'));
  return pair_in(dir, base);
}

// Passes every call to the real file system and raises a signal (SIGTERM unless told) in
// place of the call numbered `stop_at`.
class StoppingFileSystem : public io::FileSystem {
 public:
  explicit StoppingFileSystem(long stop_at, int signal_number = SIGTERM)
      : stop_at_(stop_at), signal_number_(signal_number) {}
  long calls = 0;

  int open(const char* p, int f, mode_t m) override { return step(), FileSystem::open(p, f, m); }
  ssize_t read(int fd, void* b, std::size_t n) override {
    return step(), FileSystem::read(fd, b, n);
  }
  ssize_t write(int fd, const void* b, std::size_t n) override {
    return step(), FileSystem::write(fd, b, n);
  }
  int close(int fd) override { return step(), FileSystem::close(fd); }
  int fstat(int fd, struct stat* i) override { return step(), FileSystem::fstat(fd, i); }
  int stat(const char* p, struct stat* i) override { return step(), FileSystem::stat(p, i); }
  int lstat(const char* p, struct stat* i) override { return step(), FileSystem::lstat(p, i); }
  int fchmod(int fd, mode_t m) override { return step(), FileSystem::fchmod(fd, m); }
  int fchown(int fd, uid_t u, gid_t g) override { return step(), FileSystem::fchown(fd, u, g); }
  int link(const char* a, const char* b) override { return step(), FileSystem::link(a, b); }
  int rename(const char* a, const char* b) override { return step(), FileSystem::rename(a, b); }
  int unlink(const char* p) override { return step(), FileSystem::unlink(p); }
  int flock(int fd, int op) override { return step(), FileSystem::flock(fd, op); }
  int list_directory(const char* p, std::vector<std::string>& n) override {
    return step(), FileSystem::list_directory(p, n);
  }

 private:
  void step() {
    if (calls++ == stop_at_) ::raise(signal_number_);
  }
  long stop_at_;
  int signal_number_;
};

// Compiles acct.ddl in `dir` in a child process that is sent `signal_number` at call
// `stop_at`; returns the child's wait status.
int compile_stopped_at(const TempDir& dir, long stop_at, int signal_number = SIGTERM) {
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGTERM, SIG_DFL);
    StoppingFileSystem fs(stop_at, signal_number);
    io::Console console;
    ::_exit(schemac::run_schemac({dir.file("acct")}, console, fs));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(Interrupts, SignalAtEveryCallLeavesOneWholePairAndNoTemporary) {
  const Pair older = reference_pair(kOldSource);
  const Pair newer = reference_pair(kNewSource);
  long total = 0;
  {
    TempDir dir;
    dir.write("acct.ddl", kNewSource);
    StoppingFileSystem counter(-1);
    io::Console console;
    ASSERT_EQ(schemac::run_schemac({dir.file("acct")}, console, counter), 0);
    total = counter.calls;
  }
  ASSERT_GT(total, 20);
  long first_new = -1;
  for (long stop_at = 0; stop_at < total; ++stop_at) {
    SCOPED_TRACE("SIGTERM at call " + std::to_string(stop_at));
    TempDir dir;
    write_beside_older_pair(dir, kNewSource, older);
    int status = compile_stopped_at(dir, stop_at);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    Pair left = expect_one_whole_pair(dir, older, newer);
    if (left == newer && first_new < 0) first_new = stop_at;
    if (first_new >= 0) {
      EXPECT_EQ(left, newer) << "the older pair came back after call " << first_new;
    }
  }
  // The signal ends the run before the commit early on, and waits for it at the end.
  EXPECT_GT(first_new, total / 2);
}

// SIGKILL at every call of a compile, the commit's included: the run leaves what it leaves,
// and the next run into the directory (here one that writes another pair) finishes or undoes
// the interrupted commit, so that a whole pair and nothing else remains.
TEST(Interrupts, KillAtEveryCallIsSettledByTheNextRun) {
  const Pair older = reference_pair(kOldSource);
  const Pair newer = reference_pair(kNewSource);
  long total = 0;
  {
    TempDir dir;
    write_beside_older_pair(dir, kNewSource, older);
    StoppingFileSystem counter(-1);
    io::Console console;
    ASSERT_EQ(schemac::run_schemac({dir.file("acct")}, console, counter), 0);
    total = counter.calls;
  }
  int mixed_before_settling = 0;
  for (long kill_at = 0; kill_at < total; ++kill_at) {
    SCOPED_TRACE("SIGKILL at call " + std::to_string(kill_at));
    TempDir dir;
    write_beside_older_pair(dir, kNewSource, older);
    int status = compile_stopped_at(dir, kill_at, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    Pair left = pair_in(dir, "acct");
    mixed_before_settling += !(left == older || left == newer);
    dir.write("other.ddl", kOldSource);
    auto next = testing_support::run_program(testing_support::kSchemac, {"other"},
                                             {.working_dir = dir.path()});
    EXPECT_EQ(next.status, 0) << next.stdout_text;
    EXPECT_EQ(dir.listing(), "acct.dbd\nacct.ddl\nacct.h\nother.dbd\nother.ddl\nother.h\n");
    left = pair_in(dir, "acct");
    EXPECT_TRUE(left == older || left == newer) << "a mixed pair";
  }
  // Some kill fell between the two renames, where only the next run can mend the pair.
  EXPECT_GT(mixed_before_settling, 0);
}

// A source of about 2 MB: long enough that signals arrive while it is parsed, written and
// committed.
std::string large_source(const char* prefix, int records) {
  std::string source = std::string("prefix ") + prefix + ";\n";
  char line[160];
  for (int n = 0; n < records; ++n) {
    std::snprintf(line, sizeof line,
                  "struct record_number_%06d { key long identifier; char name[24]; connect "
                  "record_number_%06d; };\n",
                  n, (n + 1) % records);
    source += line;
  }
  return source;
}

// Starts the built compiler in `directory`; `file_size_limit`, when set, is the largest file
// it may write (the shell's "ulimit -f").
pid_t start_schemac(const std::string& directory, const std::string& argument,
                    rlim_t file_size_limit = RLIM_INFINITY) {
  pid_t child = testing_support::fork_without_core_dump();
  if (child == 0) {
    struct rlimit file_size = {file_size_limit, file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &file_size);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDIN_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::execl(testing_support::kSchemac.c_str(), testing_support::kSchemac.c_str(), argument.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

TEST(Interrupts, RealSignalsAtRandomMomentsLeaveOneWholePairAndNoTemporary) {
  const std::string source = large_source("big", 25000);
  ASSERT_GT(source.size(), 2'000'000u);
  const Pair older = reference_pair(kOldSource);
  auto started = std::chrono::steady_clock::now();
  const Pair newer = reference_pair(source);
  auto one_run = std::chrono::steady_clock::now() - started;

  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM};
  int finished = 0, stopped = 0;
  const int rounds = 12;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    write_beside_older_pair(dir, source, older);
    // The moments spread over the whole run.
    auto delay = one_run * round / rounds;
    pid_t child = start_schemac(dir.path(), "acct");
    std::this_thread::sleep_for(delay);
    int signal_number = signals[round % std::size(signals)];
    ::kill(child, signal_number);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      ++finished;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
      ++stopped;
    }
    expect_one_whole_pair(dir, older, newer);
  }
  EXPECT_GT(stopped, 0);
  std::printf("%d runs stopped by a signal, %d finished first\n", stopped, finished);
}

int wait_for(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// A file size limit below the new .dbd: the write that crosses it raises SIGXFSZ, which ends
// the run as any ending signal does, without its temporaries.
TEST(Interrupts, FileSizeLimitEndsTheRunWithoutItsTemporaries) {
  const std::string source = large_source("big", 2000);
  const Pair older = reference_pair(kOldSource);
  TempDir dir;
  write_beside_older_pair(dir, source, older);
  int status = wait_for(start_schemac(dir.path(), "acct", 64 * 1024));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(dir.listing(), "acct.dbd\nacct.ddl\nacct.h\n");
  EXPECT_EQ(pair_in(dir, "acct"), older);
}

// The .h is a FIFO whose reader quits before the header, larger than the pipe holds, is
// through: the write fails (SIGPIPE does not end the compiler), the run says so, and the
// older .dbd stays with no temporary beside it.
TEST(Interrupts, OutputFifoWhoseReaderQuitsFailsTheWrite) {
  const std::string source = large_source("big", 2000);
  const Pair older = reference_pair(kOldSource);
  TempDir dir;
  dir.write("acct.ddl", source);
  dir.write("acct.dbd", older.dbd);
  ASSERT_EQ(::mkfifo(dir.file("acct.h").c_str(), 0644), 0);
  RunOptions options{.working_dir = dir.path()};
  testing_support::ProgramResult result;
  std::thread run(
      [&] { result = testing_support::run_program(testing_support::kSchemac, {"acct"}, options); });
  // The reader takes a little of the header and goes.
  int reader = ::open(dir.file("acct.h").c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  char some[100];
  EXPECT_GT(::read(reader, some, sizeof some), 0);
  ::close(reader);
  run.join();
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.stdout_text,
            testing_support::kBanner + "Fatal error (32) : writing header output file\n");
  EXPECT_EQ(dir.listing(), "acct.dbd\nacct.ddl\nacct.h\n");
  EXPECT_EQ(dir.read("acct.dbd"), older.dbd);
}

// A run in another PID namespace (a container sharing the directory) sees no process of the
// number in a live run's temporary; it must still leave that temporary alone. Run A waits on
// its .h, a FIFO with no reader yet, while its .dbd temporary exists; run B, in a new PID
// namespace, writes another pair into the directory meanwhile. A then finishes.
TEST(ParallelRuns, RunInAnotherPidNamespaceLeavesALiveRunsTemporaries) {
  if (testing_support::run_program("/usr/bin/unshare", {"--pid", "--fork", "true"}).status != 0)
    GTEST_SKIP() << "cannot make a PID namespace here (unshare --pid needs root or user "
                    "namespaces)";
  TempDir dir;
  dir.write("acct.ddl", kNewSource);
  dir.write("other.ddl", kOldSource);
  ASSERT_EQ(::mkfifo(dir.file("acct.h").c_str(), 0644), 0);
  testing_support::ProgramResult first;
  std::thread run_a([&] {
    first = testing_support::run_program(testing_support::kSchemac, {"acct"},
                                         {.working_dir = dir.path()});
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (dir.listing().find(".tmp") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::string temporaries = dir.listing();
  auto other = testing_support::run_program("/usr/bin/unshare",
                                            {"--pid", "--fork", testing_support::kSchemac, "other"},
                                            {.working_dir = dir.path()});
  EXPECT_EQ(other.status, 0) << other.stdout_text;
  EXPECT_NE(temporaries.find(".tmp"), std::string::npos);
  // Run A may go on: its header goes into the FIFO.
  std::string header = testing_support::read_file(dir.file("acct.h"));
  run_a.join();
  EXPECT_EQ(first.status, 0) << first.stdout_text;
  EXPECT_EQ(header, reference_pair(kNewSource).header);
  EXPECT_EQ(dir.read("acct.dbd"), reference_pair(kNewSource).dbd);
  EXPECT_EQ(dir.listing(), "acct.dbd\nacct.ddl\nacct.h\nother.dbd\nother.ddl\nother.h\n");
}

// Two to eight runs at once write the pair x.dbd and x.h from sources x.s0 to x.s7, each a
// different schema. Every round must end with the pair of one of them.
TEST(ParallelRuns, RunsWritingOnePairLeaveThePairOfOneRun) {
  std::vector<std::string> sources;
  std::vector<Pair> pairs;
  for (int i = 0; i < 8; ++i) {
    std::string prefix = "p" + std::to_string(i);
    sources.push_back(large_source(prefix.c_str(), 300));
    pairs.push_back(reference_pair(sources.back(), "x.s" + std::to_string(i)));
  }
  int rounds = 0;
  for (int runs = 2; runs <= 8; ++runs) {
    for (int round = 0; round < 3; ++round, ++rounds) {
      SCOPED_TRACE(std::to_string(runs) + " runs, round " + std::to_string(round));
      TempDir dir;
      std::vector<pid_t> children;
      for (int i = 0; i < runs; ++i)
        dir.write("x.s" + std::to_string(i), sources[static_cast<std::size_t>(i)]);
      for (int i = 0; i < runs; ++i)
        children.push_back(start_schemac(dir.path(), "x.s" + std::to_string(i)));
      for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      }
      Pair left = pair_in(dir, "x");
      int from = -1;
      for (int i = 0; i < runs; ++i)
        if (left == pairs[static_cast<std::size_t>(i)]) from = i;
      EXPECT_GE(from, 0) << "the .dbd and the .h come from different runs";
      std::string names;
      for (int i = 0; i < runs; ++i)
        names += "x.s" + std::to_string(i) + "\n";
      EXPECT_EQ(dir.listing(), "x.dbd\nx.h\n" + names);
    }
  }
  EXPECT_EQ(rounds, 21);
}

// Pauses for `pause` after the .dbd has replaced its older file, before the .h follows, and
// says so by creating `paused` (when given).
class SlowCommit : public io::FileSystem {
 public:
  SlowCommit(std::chrono::milliseconds pause, std::string paused)
      : pause_(pause), paused_(std::move(paused)) {}
  int rename(const char* from, const char* to) override {
    int result = io::FileSystem::rename(from, to);
    std::string target = to;
    if (target.size() > 4 && target.compare(target.size() - 4, 4, ".dbd") == 0) {
      if (!paused_.empty()) testing_support::write_file(paused_, "between the renames");
      std::this_thread::sleep_for(pause_);
    }
    return result;
  }

 private:
  std::chrono::milliseconds pause_;
  std::string paused_;
};

// Compiles in a child process, as user nobody when `as_nobody` and this is root.
pid_t compile_in_child(const std::string& argument, std::chrono::milliseconds pause,
                       const std::string& paused, bool as_nobody) {
  pid_t child = ::fork();
  if (child == 0) {
    struct passwd* nobody = ::getpwnam("nobody");
    if (as_nobody && ::geteuid() == 0 &&
        (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
         ::setuid(nobody->pw_uid) != 0))
      ::_exit(100);
    SlowCommit fs(pause, paused);
    io::Console console;
    ::_exit(schemac::run_schemac({argument}, console, fs));
  }
  return child;
}

bool wait_for_file(const std::string& path) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (::access(path.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Run A pauses between its two renames; run B starts then and commits at once. Unless B waits
// for A's commit, B's .dbd is followed by A's .h. Also in a directory its user may write but
// not read (chmod 300), which cannot be opened to be locked: the run locks a file there.
TEST(ParallelRuns, ASecondRunWaitsForTheFirstRunsCommit) {
  for (bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable ? "a directory its user cannot read" : "a readable directory");
    TempDir dir, signals;
    const std::string box = dir.file("box");
    ASSERT_EQ(::mkdir(box.c_str(), 0700), 0);
    const std::string sources[] = {large_source("a", 20), large_source("b", 30)};
    testing_support::write_file(box + "/x.s0", sources[0]);
    testing_support::write_file(box + "/x.s1", sources[1]);
    const Pair second = reference_pair(sources[1], "x.s1");
    if (unreadable) {
      if (::geteuid() == 0) {
        struct passwd* nobody = ::getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "running as root and there is no user nobody to drop to";
        ::chmod(dir.path().c_str(), 0711);
        for (const char* name : {"", "/x.s0", "/x.s1"})
          ASSERT_EQ(::chown((box + name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      }
      ASSERT_EQ(::chmod(box.c_str(), 0300), 0);
    }
    ::chmod(signals.path().c_str(), 0777);  // the first run says there that it paused
    const std::string paused = signals.file("paused");
    pid_t first =
        compile_in_child(box + "/x.s0", std::chrono::milliseconds(600), paused, unreadable);
    ASSERT_TRUE(wait_for_file(paused)) << "the first run never reached its commit";
    pid_t later = compile_in_child(box + "/x.s1", std::chrono::milliseconds(0), "", unreadable);
    for (pid_t child : {first, later}) {
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::chmod(box.c_str(), 0700);
    Pair left{testing_support::read_file(box + "/x.dbd"), testing_support::read_file(box + "/x.h")};
    EXPECT_TRUE(left == second) << "the .dbd and the .h come from different runs";
    std::string names;
    for (auto& entry : std::filesystem::directory_iterator(box))
      names += entry.path().filename().string() + " ";
    EXPECT_EQ(names.size(), std::string("x.dbd x.h x.s0 x.s1 ").size()) << names;
  }
}

}  // namespace
