// The compiler run in process for the tests: what SCHEMAC prints first on every run, the two
// example sources, one run on a path and one compile() of a source text.
#pragma once

#include <string>

namespace testing_support {

// These strings are built at start-up in an order that nothing ties to other files' globals,
// so a global elsewhere must not be built from them; build such strings in a function.

// The program's first lines, as its users see them.
inline const std::string kBanner =
    "Data Definition Language Parser, Version 1.03\n"
    "Compiles a data definition into a database definition file and a C header\n\n";

// The four-line example: three records, two owners, one keyed connection; 502 bytes.
inline const std::string kWorkedExample =
    "prefix acct;\n"
    "struct charge { long amount; key long charge_no; };\n"
    "struct account { key char holder[20]; int branch; connect charge key charge_no; "
    "connect bill; };\n"
    "struct bill { long total; connect charge; };\n";

// The bundled example, examples/library.ddl.
std::string library_source();

struct CompilerRun {
  int status = -1;
  std::string printed;  // everything the compiler printed, its banner included
};

// Runs the compiler in process on `argument` (a path, with or without ".ddl"), on the real
// file system.
CompilerRun run_compiler(const std::string& argument);

// Compiles `source` in a fresh directory and hands back the .dbd file it wrote. A source that
// does not compile fails the calling test and yields "".
std::string compile(const std::string& source);

}  // namespace testing_support
