// Runs a built program as a child process in a given directory and captures what it prints
// on standard output and standard error, and its exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int status = -1;          // exit status, or -1 when the child did not exit normally
  int signal = 0;           // the signal that ended it, if one did
  std::string stdout_text;  // empty when standard output went to `stdout_path`
  std::string stderr_text;
};

struct RunOptions {
  std::string working_dir = ".";
  // When nonzero, the child's address space is limited to this many bytes.
  unsigned long long address_space_limit = 0;
  // Standard input comes from this file (a pipe's or FIFO's name works too).
  std::string stdin_path = "/dev/null";
  // When set, standard input is a pipe fed with these bytes instead.
  const std::string* stdin_text = nullptr;
  // When set, standard output goes to this file (opened for writing) instead of being kept.
  std::string stdout_path = {};
  // When set, standard output is a pipe whose reader has already gone.
  bool stdout_reader_gone = false;
  // When set, the reader of standard output quits after this many lines, as "| head" does.
  int stdout_lines_read = -1;
};

// Options for a run in `directory` with the address space limited to `bytes`.
inline RunOptions limited(const std::string& directory, unsigned long long bytes) {
  RunOptions options;
  options.working_dir = directory;
  options.address_space_limit = bytes;
  return options;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options = {});

// Runs a program with its standard output and standard error on a pseudo-terminal in raw mode
// (no line-end translation), with `environment` ("NAME=value") added to its own, and returns
// everything it printed there.
std::string run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& environment = {});

// Runs `body` in a child process whose address space is limited to what it already uses
// plus `room` bytes, and returns 0 when `body` returned true, 1 when it returned false, or
// 100 when the limit could not be set. The child ends with exit(), not _exit(), so that a
// coverage build writes its counts.
int run_in_child_with_room(unsigned long long room, const std::function<bool()>& body);

// Paths of the programs under test, fixed at build time.
inline const std::string kSchemac = SCHEMAC_PATH;
inline const std::string kCatview = CATVIEW_PATH;
inline const std::string kDbdtool = DBDTOOL_PATH;
inline const std::string kDdltool = DDLTOOL_PATH;
inline const std::string kSourceRoot = SOURCE_ROOT;

}  // namespace testing_support
