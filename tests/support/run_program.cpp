// Child processes for the end-to-end tests.
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

// Reads up to `lines` line feeds (all, when negative).
std::string read_lines(int fd, int lines) {
  std::string text;
  char byte;
  for (int seen = 0; (lines < 0 || seen < lines) && read(fd, &byte, 1) == 1;) {
    text += byte;
    seen += byte == '\n';
  }
  return text;
}

std::string read_all(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    // A result of 0 (every writer has closed) and -1 (an error) both end the read, so an error
    // looks like end of output.
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// In the child: puts `fd` in the place of `target`, or ends the child.
void redirect(int fd, int target) {
  // A failed open or dup2 ends the child with 127, the same status as a failed execv, so the
  // parent cannot tell these apart.
  if (fd < 0 || dup2(fd, target) < 0) _exit(127);
  // After dup2, only `target` keeps this pipe end open in the child.
  close(fd);
}

}  // namespace

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options) {
  // A child that ends before it has read all of its input must not end the test with it.
  signal(SIGPIPE, SIG_IGN);
  // in_pipe stays at -1 unless stdin_text is set, and its ends are only closed under that same
  // condition.
  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  if (options.stdin_text && pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  // argv points into `program` and `args`, which outlive both fork and execv; the const is cast
  // away only because execv takes char*.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Closing the only read end before fork means no process can read standard output, so the
  // child's first write there meets a broken pipe.
  if (options.stdout_reader_gone) close(out_pipe[0]);
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // An ignored SIGPIPE survives execv, so the child restores the default; a write to a pipe
    // without a reader then ends it by signal, as in a shell pipeline.
    signal(SIGPIPE, SIG_DFL);
    if (!options.stdout_reader_gone) close(out_pipe[0]);
    close(err_pipe[0]);
    // Changing directory first makes relative stdout_path and stdin_path resolve against
    // working_dir.
    if (chdir(options.working_dir.c_str()) != 0) _exit(127);
    if (options.stdout_path.empty())
      redirect(out_pipe[1], STDOUT_FILENO);
    else
      redirect(open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
               STDOUT_FILENO);
    redirect(err_pipe[1], STDERR_FILENO);
    if (options.stdin_text) {
      close(in_pipe[1]);
      redirect(in_pipe[0], STDIN_FILENO);
    } else {
      redirect(open(options.stdin_path.c_str(), O_RDONLY), STDIN_FILENO);
    }
    if (options.address_space_limit) {
      struct rlimit limit = {options.address_space_limit, options.address_space_limit};
      // A failure here is not checked; the program then runs without the limit.
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent drops its write ends; otherwise read_all would never see end of file, since the
  // parent itself would still count as a writer.
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::thread feeder;
  if (options.stdin_text) {
    close(in_pipe[0]);
    // Input is fed on its own thread so that a child that prints a lot before reading cannot stall
    // both sides. With SIGPIPE ignored, a child that stops reading makes write fail, and the
    // feeder gives up. Closing fd tells the child its input has ended.
    feeder = std::thread([fd = in_pipe[1], text = options.stdin_text] {
      for (std::size_t done = 0; done < text->size();) {
        ssize_t put = write(fd, text->data() + done, text->size() - done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
      }
      close(fd);
    });
  }
  ProgramResult result;
  // Standard error is read on its own thread, so that neither pipe can fill and stall the
  // child while the other is read.
  std::thread errors([&] { result.stderr_text = read_all(err_pipe[0]); });
  if (!options.stdout_reader_gone) {
    // When only some lines are read, the read end is closed right after, so later writes by the
    // child meet a broken pipe.
    result.stdout_text = options.stdout_lines_read < 0
                             ? read_all(out_pipe[0])
                             : read_lines(out_pipe[0], options.stdout_lines_read);
    close(out_pipe[0]);
  }
  errors.join();
  if (feeder.joinable()) feeder.join();
  close(err_pipe[0]);
  int wait_status = 0;
  // Both threads are joined before waiting, so all output has been taken in by then.
  waitpid(child, &wait_status, 0);
  // status stays -1 and signal 0 unless the matching case applies.
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  return result;
}

std::string run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& environment) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int master = -1;
  // The child gets the pseudo-terminal's other end as its standard input, output and error, and
  // master is the parent's end.
  pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  // A failure is returned as text in place of output instead of being thrown.
  if (child < 0) return "forkpty failed";
  if (child == 0) {
    termios mode{};
    ::tcgetattr(STDOUT_FILENO, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(STDOUT_FILENO, TCSANOW, &mode);
    // putenv keeps the pointers, which stay valid because the child's copy of `environment` is
    // never freed before execv.
    for (const std::string& setting : environment)
      ::putenv(const_cast<char*>(setting.c_str()));
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    // Reading ends after ten seconds with nothing to read, or when poll fails.
    if (::poll(&ready, 1, 10000) <= 0) break;
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    text.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  return text;
}

int run_in_child_with_room(unsigned long long room, const std::function<bool()>& body) {
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    long pages = 0;
    // The first number in /proc/self/statm is the program's total size in pages. With 5000 pages
    // of 4096 bytes and room 1048576, the limit is 21528576.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld", &pages) != 1) std::exit(100);
    std::fclose(statm);
    rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
    struct rlimit both = {limit, limit};
    if (setrlimit(RLIMIT_AS, &both) != 0) std::exit(100);
    std::exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Ending by signal (for example, a crash in body) gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
