// Fuzz target: DBDTOOL's commands on arbitrary file bytes. check, annotate, json and dot
// must agree with the checker on whether the file is sound (status 0) or not (status 1),
// diff against the bundled worked example must end 0 or 1 for a sound file and 2 for an
// unsound one; ddl, header and lint must refuse an unsound file (1) and end 0 or 1 for a
// sound one, and a source that ddl prints must compile to the very same bytes; nothing may
// read outside the bytes (the sanitizers watch that), and every file must be closed again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "compiler/driver.h"
#include "dbd/checker.h"
#include "dbd/dbd_format.h"
#include "tests/support/memory_fs.h"
#include "dbdtool/dbdtool.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& output) {
  std::fprintf(stderr, "dbdtool fuzz target: %s\n%s\n", what, output.c_str());
  std::abort();
}

// A sound definition to compare against: one record "r" with one int field "f".
std::string reference() {
  dbd::DbdHeader header;
  header.banner = dbd::make_banner();
  header.record_count = 1;
  header.field_count = 1;
  header.prefix = {'r'};
  dbd::DbdRecord record;
  record.field_total = 1;
  record.length = 2;
  record.name = dbd::make_name("r");
  dbd::DbdField field;
  field.type = dbd::TYPE_INT;
  field.length = 2;
  field.dimension = 1;
  field.name = dbd::make_name("f");
  std::string image(dbd::HEADER_SIZE + dbd::RECORD_SIZE + dbd::FIELD_SIZE, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(image.data());
  dbd::encode(header, out);
  dbd::encode(record, out + dbd::HEADER_SIZE);
  dbd::encode(field, out + dbd::HEADER_SIZE + dbd::RECORD_SIZE);
  return image;
}

// The source ddl printed must give the same file: whatever ddl accepts, SCHEMAC writes.
void check_source_compiles_back(const std::string& source, const std::string& bytes) {
  testing_support::MemoryFileSystem again;
  again.files["again.ddl"] = source;
  io::Console console;
  if (schemac::run_schemac({"again"}, console, again) != 0)
    fail("the source ddl printed does not compile", source + console.text());
  if (again.files["again.dbd"] != bytes) fail("the source ddl printed gives other bytes", source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const int verdict = dbd::check_definition(bytes).empty() ? 0 : 1;

  testing_support::MemoryFileSystem fs;
  fs.files["fuzz.dbd"] = bytes;
  fs.files["ref.dbd"] = reference();
  for (const char* command : {"check", "annotate", "json", "dot"}) {
    io::Console console, errors;
    int status = dbdtool::run_dbdtool({command, "fuzz.dbd"}, console, errors, fs);
    if (status != verdict) fail(command, console.text() + errors.text());
    if (fs.open_count() != 0) fail("a file was left open", console.text());
  }
  for (const char* command : {"ddl", "header", "lint"}) {
    io::Console console, errors;
    int status = dbdtool::run_dbdtool({command, "fuzz.dbd"}, console, errors, fs);
    if (verdict == 0 ? status > 1 : status != 1) fail(command, console.text() + errors.text());
    if (fs.open_count() != 0) fail("a file was left open", console.text());
    // A refusal prints no result; a result holds no refusal.
    if (status == 1 && command != std::string_view("lint") && !console.text().empty())
      fail("a refusal printed a result", console.text());
    if (std::string_view(command) == "ddl" && status == 0)
      check_source_compiles_back(console.text(), bytes);
  }
  io::Console console, errors;
  int status = dbdtool::run_dbdtool({"diff", "ref.dbd", "fuzz.dbd"}, console, errors, fs);
  if (verdict == 0 ? status > 1 : status != 2) fail("diff", console.text() + errors.text());
  return 0;
}
