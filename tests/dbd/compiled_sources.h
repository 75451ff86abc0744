// Definition files made by the compiler itself, for the checker and damage tests: a source is
// compiled in process in a fresh directory and the .dbd file it wrote is handed back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "compiler/driver.h"
#include "dbd/console.h"
#include "dbd/file_io.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace dbd_test {

// The four-line example: three records, two owners, one keyed connection; 502 bytes.
inline const std::string kWorkedExample =
    "prefix acct;\n"
    "struct charge { long amount; key long charge_no; };\n"
    "struct account { key char holder[20]; int branch; connect charge key charge_no; "
    "connect bill; };\n"
    "struct bill { long total; connect charge; };\n";

inline std::string library_source() {
  return testing_support::read_file(testing_support::kSourceRoot + "/examples/library.ddl");
}

// Compiles `source`; a source that does not compile fails the calling test and yields "".
inline std::string compile(const std::string& source) {
  testing_support::TempDir dir;
  dir.write("schema.ddl", source);
  io::Console console;
  int status = schemac::run_schemac({dir.file("schema")}, console, io::real_file_system());
  EXPECT_EQ(status, 0) << console.text();
  return status == 0 ? dir.read("schema.dbd") : std::string();
}

}  // namespace dbd_test
