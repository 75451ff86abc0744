// Fuzz target: the compiler on arbitrary source bytes, in process, with its files in memory.
// Whatever the bytes, the compiler must end with a status from 0 to 50 and never touch memory
// it does not own (the sanitizers watch that). Whenever it compiles a source without errors,
// the definition file it wrote must keep every rule of the format and the lister must list
// it, and DBDTOOL ddl must give a source that compiles to the same bytes; a failed
// compilation must write no output at all.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/driver.h"
#include "dbd/checker.h"
#include "lister/lister.h"
#include "tests/support/memory_fs.h"
#include "dbdtool/dbdtool.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& output) {
  std::fprintf(stderr, "compiler fuzz target: %s\n%s\n", what, output.c_str());
  std::abort();
}

// Compile, decompile, compile: DBDTOOL ddl's source must give the same file again.
void check_round_trip(const std::string& image) {
  io::Console decompiled;
  auto definition = dbdtool::read_definition(image, decompiled, "fuzz.dbd");
  if (!definition) fail("DBDTOOL cannot read a compiled file", decompiled.text());
  io::Console refusals;
  if (dbdtool::write_ddl(image, *definition, decompiled, refusals, "fuzz.dbd") != 0)
    fail("DBDTOOL ddl refused a compiled file", refusals.text());
  testing_support::MemoryFileSystem again;
  again.files["again.ddl"] = decompiled.text();
  io::Console console;
  if (schemac::run_schemac({"again"}, console, again) != 0)
    fail("the decompiled source does not compile", decompiled.text() + console.text());
  if (again.files["again.dbd"] != image)
    fail("the decompiled source compiles to other bytes", decompiled.text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_support::MemoryFileSystem fs;
  fs.files["fuzz.ddl"].assign(reinterpret_cast<const char*>(data), size);

  io::Console console;
  int status = schemac::run_schemac({"fuzz"}, console, fs);
  const std::string& output = console.text();
  if (status < 0 || status > 50) fail("exit status out of range", output);
  if (fs.open_count() != 0) fail("a file was left open", output);
  if (status != 0) {
    if (fs.files.size() != 1) fail("a failed compilation left a file behind", output);
    return 0;
  }

  auto dbd = fs.files.find("fuzz.dbd");
  if (dbd == fs.files.end() || !fs.files.count("fuzz.h"))
    fail("status 0 without both output files", output);
  if (fs.files.size() != 3) fail("a temporary file was left behind", output);

  std::vector<dbd::Violation> violations = dbd::check_definition(dbd->second);
  if (!violations.empty()) {
    std::string report = output;
    for (const auto& v : violations)
      report += v.text() + "\n";
    fail("the compiled definition file breaks the format's rules", report);
  }

  io::Console listing;
  if (catview::run_catview({"fuzz.dbd"}, listing, fs) != 0)
    fail("the lister refused a compiled file", listing.text());
  check_round_trip(dbd->second);
  return 0;
}
