// Shared helpers of the DBDTOOL tests: the compiled examples whose bytes the tests damage,
// and running DBDTOOL in process on files in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/console.h"
#include "io/file_io.h"
#include "tests/support/compile.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "dbdtool/dbdtool.h"

namespace tool_test {

using testing_support::compile;

inline const std::string& worked_example() {
  static const std::string image = compile(testing_support::kWorkedExample);
  return image;
}

inline const std::string& library_example() {
  static const std::string image = compile(testing_support::library_source());
  return image;
}

struct Outcome {
  int status = -1;
  std::string text;    // standard output: the result
  std::string errors;  // standard error: refusals, load failures, usage errors
};

// Runs DBDTOOL in this process with `args`, through `fs` (the real file system by default).
inline Outcome run_tool(const std::vector<std::string>& args,
                        io::FileSystem& fs = io::real_file_system()) {
  io::Console console, errors;
  Outcome outcome;
  outcome.status = dbdtool::run_dbdtool(args, console, errors, fs);
  outcome.text = console.text();
  outcome.errors = errors.text();
  return outcome;
}

// Writes `image` to a file in `dir` and runs one command on it.
inline Outcome run_on(const testing_support::TempDir& dir, const std::string& command,
                      const std::string& image) {
  dir.write("input.dbd", image);
  return run_tool({command, dir.file("input.dbd")});
}

inline void put_u16(std::string& image, std::size_t at, unsigned value) {
  image.at(at) = static_cast<char>(value & 0xFF);
  image.at(at + 1) = static_cast<char>((value >> 8) & 0xFF);
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace tool_test
