// Fuzz target: libdbd on arbitrary bytes. Opening must accept exactly the images the checker
// (DBDTOOL check's rules) finds sound, refuse the rest with the checker's first finding, list
// the checker's findings through dbd_check_memory, and, once open, walk everything the
// library offers exactly as the decoded model reads it, borrowed and copied, in the caller's
// storage and from the allocator; nothing may read outside the bytes (the sanitizers watch
// that, and the image is a heap block of its exact size).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dbd.h"
#include "dbd/checker.h"
#include "dbd/definition.h"
#include "tests/support/dbd_walk.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "libdbd fuzz target: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> exact(data, data + size);
  const std::string_view image(exact.data(), exact.size());
  const std::vector<dbd::Violation> findings = dbd::check_definition(image, 8);
  const bool sound = findings.empty();

  std::vector<dbd_diagnostic> listed(8);
  std::size_t found = 0;
  const dbd_status checked =
      dbd_check_memory(exact.data(), exact.size(), listed.data(), listed.size(), &found);
  if (checked != (sound ? DBD_OK : DBD_INVALID) || found != findings.size())
    fail("dbd_check_memory differs from the checker", std::to_string(found));
  for (std::size_t i = 0; i < found; ++i)
    if (listed[i].text != findings[i].text()) fail("a finding reads otherwise", listed[i].text);

  const dbd::DecodedDefinition decoded = dbd::decode_definition(image);
  const std::string model = sound ? testing_support::walk_model(*decoded.definition) : "";
  for (unsigned flags : {DBD_BORROW, DBD_COPY}) {
    dbd_definition* d = nullptr;
    dbd_diagnostic diagnostic;
    const dbd_status status = dbd_open_memory(exact.data(), exact.size(), flags, &d, &diagnostic);
    if ((status == DBD_OK) != sound)
      fail("the verdict differs from the checker's", diagnostic.text);
    if (!sound) {
      if (d != nullptr || diagnostic.text != decoded.fault->text())
        fail("the refusal is not the checker's first finding", diagnostic.text);
      continue;
    }
    if (testing_support::walk_library(d) != model)
      fail("the walk differs from the decoded model", testing_support::walk_library(d));
    dbd_close(d);

    std::vector<unsigned char> storage(dbd_storage_size(exact.data(), exact.size(), flags) + 1);
    if (dbd_open_memory_in(exact.data(), exact.size(), flags, storage.data() + 1,
                           storage.size() - 1, &d, &diagnostic) != DBD_OK)
      fail("the caller's storage was not enough", diagnostic.text);
    if (testing_support::walk_library(d) != model) fail("the walk in storage differs", "");
    // Indexes past the ends give empty entries.
    const std::uint16_t past = dbd_record_count(d);
    if (dbd_record_at(d, past).name.length || dbd_field_at(d, 0, 0xFFFF).name.length ||
        dbd_connection_at(d, dbd_connection_count(d)).owner)
      fail("an entry past the end is not empty", "");
  }
  return 0;
}
