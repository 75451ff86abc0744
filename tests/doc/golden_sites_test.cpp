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
#include <set>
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

// The schema copied by several workers, each a run of record numbers, is the one copied by
// one: a source of 2,600 records (three runs, the last one short) in which records own
// records of other runs, keyed and not, and every record and field has comments above and
// beside it. Compared through the sites written from each.
TEST(GoldenSites, SeveralWorkersDocumentTheSameSchema) {
  constexpr int kRecords = 2600;
  std::string source = "prefix runs;\n";
  for (int i = 0; i < kRecords; ++i) {
    std::string n = std::to_string(i);
    source += "/* Record " + n + ",\n   above. */\nstruct r" + n + " { /* beside " + n + " */\n";
    source += "  /* its key */\n  key long k" + n + "; /* the key of " + n + " */\n";
    source += "  char note[" + std::to_string(i % 7 + 1) + "];\n";
    if (i % 3 == 0)
      source += "  connect r" + std::to_string((i * 7 + 1031) % kRecords) + " key k" +
                std::to_string((i * 7 + 1031) % kRecords) + ";\n";
    if (i % 5 == 0) source += "  connect r" + std::to_string((i + 2) % kRecords) + ";\n";
    source += "};\n";
  }
  ddl::Analysis analysis = ddl::analyze(source);
  ASSERT_EQ(analysis.error_count, 0);
  ASSERT_GT(analysis.connections.size(), 1000u);
  MemorySink one, several;
  ASSERT_EQ(docsite::write_site(ddltool::documented_schema(analysis, 1), one), 0);
  ASSERT_EQ(docsite::write_site(ddltool::documented_schema(analysis, 5), several), 0);
  EXPECT_EQ(one.files.size(), several.files.size());
  EXPECT_TRUE(one.files == several.files);
  // Every record has its page, each under its own name (none left out at a run's edge).
  std::set<std::string> titled;
  for (const auto& [name, bytes] : several.files) {
    if (name.rfind("records/", 0) != 0) continue;
    std::size_t at = bytes.find("<title>");
    titled.insert(bytes.substr(at + 7, bytes.find(' ', at) - at - 7));
  }
  EXPECT_EQ(titled.size(), static_cast<std::size_t>(kRecords));
  for (int i = 0; i < kRecords; ++i)
    EXPECT_EQ(titled.count("r" + std::to_string(i)), 1u) << i;
  // The connections go owner by owner in record-number order across the runs.
  EXPECT_NE(
      several.files.at("connections.html")
          .find("<tr id=\"c0\"><td class=\"n\">0</td><td><a href=\"records/0/0.html\">r0</a>"),
      std::string::npos);
  EXPECT_NE(several.files.at("connections-2.html")
                .find("<tr id=\"c1000\"><td class=\"n\">1000</td><td><a href=\"records/1/"),
            std::string::npos);
  // The comments reached the pages: r999, last in name order, has the last record number.
  const std::string& last = several.files.at("records/2/2599.html");
  EXPECT_NE(last.find("<p>Record 999,\nabove.\nbeside 999</p>"), std::string::npos) << last;
  EXPECT_NE(last.find("the key of 999"), std::string::npos);
}

}  // namespace
