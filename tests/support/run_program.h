// Runs a built program as a child process in a given directory and captures what it prints
// on standard output and its exit status.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string stdout_text;
};

struct RunOptions {
  std::string working_dir = ".";
  // When nonzero, the child's address space is limited to this many bytes.
  unsigned long long address_space_limit = 0;
};

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options = {});

// Paths of the programs under test, fixed at build time.
inline const std::string kSchemac = SCHEMAC_PATH;
inline const std::string kCatview = CATVIEW_PATH;
inline const std::string kDbdtool = DBDTOOL_PATH;
inline const std::string kSourceRoot = SOURCE_ROOT;

}  // namespace testing_support
