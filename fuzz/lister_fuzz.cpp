// Fuzz target: the lister and the definition file checker on arbitrary file bytes. The
// lister must either list the file (status 0) or refuse it with one "Fatal Error" line
// (status 1), and neither it nor the checker may read outside the bytes (the sanitizers
// watch that). A file the checker finds fully in order must always be listed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dbd/checker.h"
#include "lister/lister.h"
#include "tests/support/memory_fs.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& output) {
  std::fprintf(stderr, "lister fuzz target: %s\n%s\n", what, output.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Copied so that a read past the end lands outside an allocation of exactly this size.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bool readable = !dbd::check_readable(bytes).has_value();
  bool sound = dbd::check_definition(bytes).empty();
  if (sound && !readable) fail("the checker accepts what it finds unreadable", "");

  testing_support::MemoryFileSystem fs;
  fs.files["fuzz.dbd"] = bytes;
  io::Console console;
  int status = catview::run_catview({"fuzz.dbd"}, console, fs);
  const std::string& output = console.text();
  if (fs.open_count() != 0) fail("the file was left open", output);
  if (status == 0) {
    if (!readable) fail("listed a file that is not readable", output);
    if (output.rfind("Database Definition Display Utility\n\n", 0) != 0)
      fail("the report does not begin with its title", output);
  } else if (status == 1) {
    if (readable) fail("refused a readable file", output);
    if (output.rfind("Fatal Error", 0) != 0 || output.find('\n') + 1 != output.size())
      fail("a refusal is not one fatal line", output);
  } else {
    fail("exit status neither 0 nor 1", output);
  }
  return 0;
}
