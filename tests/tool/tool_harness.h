// Shared helpers of the DBDTOOL tests: compiling a source with the real compiler into a
// definition image, running DBDTOOL in process on files in a temporary directory, and the
// three-record example whose bytes the tests damage.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbd/console.h"
#include "dbd/file_io.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tool/dbdtool.h"

namespace tool_test {

// Three records, three connections, one of them keyed, five fields.
inline const char* const kWorkedExample =
    "prefix acct;\n"
    "struct charge { long amount; key long charge_no; };\n"
    "struct account { key char holder[20]; int branch; connect charge key charge_no; "
    "connect bill; };\n"
    "struct bill { long total; connect charge; };\n";

// Compiles `source` with SCHEMAC and returns the .dbd bytes; fails the test if it does not
// compile.
inline std::string compile(const std::string& source) {
  testing_support::TempDir dir;
  dir.write("schema.ddl", source);
  auto result = testing_support::run_program(testing_support::kSchemac, {"schema"},
                                             {.working_dir = dir.path()});
  EXPECT_EQ(result.status, 0) << result.stdout_text;
  if (result.status != 0 || !dir.exists("schema.dbd")) return {};
  return dir.read("schema.dbd");
}

inline const std::string& worked_example() {
  static const std::string image = compile(kWorkedExample);
  return image;
}

inline const std::string& library_example() {
  static const std::string image =
      compile(testing_support::read_file(testing_support::kSourceRoot + "/examples/library.ddl"));
  return image;
}

struct Outcome {
  int status = -1;
  std::string text;
};

// Runs DBDTOOL in this process with `args`, through `fs` (the real file system by default).
inline Outcome run_tool(const std::vector<std::string>& args,
                        io::FileSystem& fs = io::real_file_system()) {
  io::Console console;
  Outcome outcome;
  outcome.status = dbdtool::run_dbdtool(args, console, fs);
  outcome.text = console.text();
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
