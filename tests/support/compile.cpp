// Running the compiler in process for the tests.
#include "tests/support/compile.h"

#include <gtest/gtest.h>

#include "compiler/driver.h"
#include "io/console.h"
#include "io/file_io.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// Read from the source tree afresh on each call.
std::string library_source() {
  return read_file(kSourceRoot + "/examples/library.ddl");
}

CompilerRun run_compiler(const std::string& argument) {
  io::Console console;
  CompilerRun run;
  // The console keeps everything the compiler printed, the banner included.
  run.status = schemac::run_schemac({argument}, console, io::real_file_system());
  run.printed = console.text();
  return run;
}

std::string compile(const std::string& source) {
  TempDir dir;
  dir.write("schema.ddl", source);
  // The path goes without ".ddl", and the compiler writes schema.dbd beside the source.
  CompilerRun run = run_compiler(dir.file("schema"));
  EXPECT_EQ(run.status, 0) << run.printed;
  // A failed compile has already failed the calling test through the expectation above, and yields
  // "".
  return run.status == 0 ? dir.read("schema.dbd") : std::string();
}

}  // namespace testing_support
