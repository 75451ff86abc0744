// Golden sites: each source below has its whole site under tests/doc/sites/NAME/, compared
// file by file and byte for byte with what the site writer makes of the source now. The
// browser test and the HTML checkers run on the same folders.
//
// Run with GOLDEN_UPDATE=1 to rewrite the folders from what the writer makes now; then read
// the diff before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "ddl/analysis.h"
#include "ddltool/doc.h"
#include "docsite/site.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

struct MemorySink : docsite::SiteSink {
  std::map<std::string, std::string> files;
  int add_folder(std::string_view) override { return 0; }
  int add_file(std::string_view path, std::string_view bytes) override {
    files.emplace(path, bytes);
    return 0;
  }
};

// What each site shows:
//   library   the bundled example: records without owners (branch, Audit), an owner of three
//             connections (member), keyed connections, arrays, unsigned types, comments
//             above and beside declarations, a record without fields (reading_list)
//   crowd     a record owning more than the diagram draws, one owned by three, a record
//             without fields or connections
//   escaping  names and comments holding markup, quotes, a script end, bytes that are not
//             UTF-8 and a control byte, in a source with CR LF line ends
//   empty     a prefix and no records
const struct {
  const char* name;
  const char* source;
} kSites[] = {
    {"library", "examples/library.ddl"},
    {"crowd", "tests/doc/sites/crowd.ddl"},
    {"escaping", "tests/doc/sites/escaping.ddl"},
    {"empty", "tests/doc/sites/empty.ddl"},
};

TEST(GoldenSites, EveryFileAsExpected) {
  const bool update = std::getenv("GOLDEN_UPDATE") != nullptr;
  for (const auto& site : kSites) {
    SCOPED_TRACE(site.name);
    ddl::Analysis analysis = ddl::analyze(read_file(std::string(SOURCE_ROOT) + "/" + site.source));
    ASSERT_EQ(analysis.error_count, 0);
    MemorySink sink;
    ASSERT_EQ(docsite::write_site(ddltool::documented_schema(analysis), sink), 0);
    fs::path root = fs::path(SOURCE_ROOT) / "tests/doc/sites" / site.name;
    if (update) {
      fs::remove_all(root);
      for (const auto& [name, bytes] : sink.files) {
        fs::create_directories((root / name).parent_path());
        write_file((root / name).string(), bytes);
      }
      continue;
    }
    std::map<std::string, std::string> expected = testing_support::files_below(root.string());
    ASSERT_FALSE(expected.empty()) << "no golden site at " << root;
    for (const auto& [name, bytes] : sink.files) {
      auto it = expected.find(name);
      if (it == expected.end()) {
        ADD_FAILURE() << name << " is written but not in the golden site";
        continue;
      }
      EXPECT_TRUE(it->second == bytes) << name << " differs from the golden site";
    }
    for (const auto& [name, bytes] : expected)
      EXPECT_EQ(sink.files.count(name), 1u) << name << " is in the golden site but not written";
  }
}

}  // namespace
