// Golden sites: each source below has its site under tests/doc/sites/NAME/, compared byte for
// byte with what the site writer makes of the source now, in a form where a change shared by
// every page is one change:
//   - an HTML page is held as its title element and its main element's content;
//   - what the pages hold around that (head, header, navigation) is held once per kind of
//     page in NAME/frames.golden, with the title and the main content cut out, and every page's
//     frame must be one of them;
//   - the stylesheet and the search script, the same for every site, are the files under
//     docsite/assets/ that the library embeds, and every site must hold them unchanged;
//   - any other file (the search index) is held whole.
// The browser test and the HTML checkers run on sites that DDLTOOL writes from the same
// sources.
//
// Run with GOLDEN_UPDATE=1 to rewrite the folders from what the writer makes now; then read
// the diff before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbd/compare.h"
#include "ddl/analysis.h"
#include "ddltool/changes.h"
#include "ddltool/doc.h"
#include "docsite/site.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

struct MemorySink : docsite::SiteSink {
  std::map<std::string, std::string> files;
  io::Status add_folder(std::string_view) override { return {}; }
  io::Status add_file(std::string_view path, std::string_view bytes) override {
    files.emplace(path, bytes);
    return {};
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
//   changes   compared with an older version: every kind of change, breaking and compatible
//             (the prefix, records added before and after the others, removed, renamed and
//             renumbered; fields renamed, resized, retyped both ways, made a key, added,
//             removed and reordered; connections added, removed, reordered and rekeyed)
// and as Markdown files (whole, the drawings beside them):
//   library-md, escaping-md  the same sources
const struct {
  const char* name;
  const char* source;
  docsite::SiteFormat format = docsite::SiteFormat::html;
  const char* older = nullptr;  // the older version it is compared with, if any
} kSites[] = {
    {"library", "examples/library.ddl"},
    {"crowd", "tests/doc/sites/crowd.ddl"},
    {"escaping", "tests/doc/sites/escaping.ddl"},
    {"empty", "tests/doc/sites/empty.ddl"},
    {"library-md", "examples/library.ddl", docsite::SiteFormat::markdown},
    {"escaping-md", "tests/doc/sites/escaping.ddl", docsite::SiteFormat::markdown},
    {"changes", "tests/doc/sites/changes.ddl", docsite::SiteFormat::html,
     "tests/doc/sites/changes-old.ddl"},
};

// A page split into its frame, with the title's text and the main content cut out, and what
// was cut: the title element and the main content. Empty parts when it is not a page of ours.
struct SplitPage {
  std::string frame;
  std::string held;  // the title element, a line feed, the main element's content
};

constexpr std::string_view kMainStart = "<main>\n";
constexpr std::string_view kMainEnd = "</main>\n</body>\n</html>\n";
constexpr std::string_view kCut = "\u2702";  // where the frame had the title or main content

SplitPage split_page(const std::string& page) {
  std::size_t title = page.find("<title>"), title_end = page.find("</title>");
  std::size_t main = page.find(kMainStart);
  if (title == std::string::npos || title_end == std::string::npos || main == std::string::npos ||
      page.size() < kMainEnd.size() ||
      page.compare(page.size() - kMainEnd.size(), kMainEnd.size(), kMainEnd) != 0)
    return {};
  title += 7;
  main += kMainStart.size();
  std::size_t main_end = page.size() - kMainEnd.size();
  SplitPage split;
  split.frame = page.substr(0, title) + std::string(kCut) +
                page.substr(title_end, main - title_end) + std::string(kCut) +
                std::string(kMainEnd);
  split.held = "<title>" + page.substr(title, title_end - title) + "</title>\n" +
               page.substr(main, main_end - main);
  return split;
}

constexpr std::string_view kFrameSeparator = "\n\u2702\u2702\u2702\n";
const char* const kAssets[] = {"style.css", "search.js"};

bool is_html(const std::string& name) {
  return name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0;
}

// The site as it is held: every file in its held form, and the frames in the order first met.
std::map<std::string, std::string> held_form(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> held;
  std::vector<std::string> frames;
  for (const auto& [name, bytes] : files) {
    if (std::find(std::begin(kAssets), std::end(kAssets), name) != std::end(kAssets)) continue;
    if (!is_html(name)) {
      held[name] = bytes;
      continue;
    }
    SplitPage split = split_page(bytes);
    EXPECT_FALSE(split.frame.empty()) << name << " is not a whole page";
    held[name] = split.held;
    if (std::find(frames.begin(), frames.end(), split.frame) == frames.end())
      frames.push_back(split.frame);
  }
  std::string joined;
  for (const std::string& frame : frames)
    joined += (joined.empty() ? "" : std::string(kFrameSeparator)) + frame;
  held["frames.golden"] = joined;
  return held;
}

TEST(GoldenSites, EveryFileAsExpected) {
  const bool update = std::getenv("GOLDEN_UPDATE") != nullptr;
  for (const auto& site : kSites) {
    SCOPED_TRACE(site.name);
    ddl::Analysis analysis = ddl::analyze(read_file(std::string(SOURCE_ROOT) + "/" + site.source));
    ASSERT_EQ(analysis.error_count, 0);
    docsite::Schema schema = ddltool::documented_schema(analysis);
    schema.source_name = fs::path(site.source).filename().string();
    if (site.older) {
      ddl::Analysis older = ddl::analyze(read_file(std::string(SOURCE_ROOT) + "/" + site.older));
      ASSERT_EQ(older.error_count, 0);
      schema.comparison = ddltool::site_comparison(
          dbd::compare(ddltool::compiled_definition(older), ddltool::compiled_definition(analysis)),
          fs::path(site.older).filename().string());
    }
    MemorySink sink;
    ASSERT_EQ(docsite::write_site(std::move(schema), sink, 1, site.format).error(), 0);
    // The shared assets are the files the library was built from, byte for byte.
    for (const char* asset : kAssets) {
      if (site.format != docsite::SiteFormat::html) break;
      ASSERT_EQ(sink.files.count(asset), 1u) << asset;
      EXPECT_TRUE(sink.files.at(asset) ==
                  read_file(std::string(SOURCE_ROOT) + "/docsite/assets/" + asset))
          << asset << " differs from docsite/assets/" << asset;
    }
    std::map<std::string, std::string> written =
        site.format == docsite::SiteFormat::html ? held_form(sink.files) : sink.files;
    fs::path root = fs::path(SOURCE_ROOT) / "tests/doc/sites" / site.name;
    if (update) {
      fs::remove_all(root);
      for (const auto& [name, bytes] : written) {
        fs::create_directories((root / name).parent_path());
        write_file((root / name).string(), bytes);
      }
      continue;
    }
    std::map<std::string, std::string> expected = testing_support::files_below(root.string());
    ASSERT_FALSE(expected.empty()) << "no golden site at " << root;
    for (const auto& [name, bytes] : written) {
      auto it = expected.find(name);
      if (it == expected.end()) {
        ADD_FAILURE() << name << " is written but not in the golden site";
        continue;
      }
      EXPECT_TRUE(it->second == bytes) << name << " differs from the golden site";
    }
    for (const auto& [name, bytes] : expected)
      EXPECT_EQ(written.count(name), 1u) << name << " is in the golden site but not written";
  }
}

// The held form loses nothing that a page holds: a page cut into its frame and its held part
// is put back whole, and a page that differs anywhere (head, navigation, main, end) differs in
// its held form.
TEST(GoldenSites, HeldFormKeepsEveryByte) {
  const std::string page =
      "<!DOCTYPE html>\n<head><title>T \u2014 schema p</title></head>\n<nav>n</nav>\n<main>\n"
      "<h1>x</h1>\n</main>\n</body>\n</html>\n";
  SplitPage split = split_page(page);
  ASSERT_FALSE(split.frame.empty());
  EXPECT_EQ(split.held, "<title>T \u2014 schema p</title>\n<h1>x</h1>\n");
  std::string rebuilt = split.frame;
  rebuilt.replace(rebuilt.find(kCut), kCut.size(), "T \u2014 schema p");
  rebuilt.replace(rebuilt.find(kCut), kCut.size(), "<h1>x</h1>\n");
  EXPECT_EQ(rebuilt, page);
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"<nav>n", "<nav>m"}, {"<h1>x", "<h1>y"}, {"DOCTYPE", "doctype"}, {" p<", " q<"}}) {
    std::string changed = page;
    changed.replace(changed.find(from), from.size(), to);
    SplitPage other = split_page(changed);
    EXPECT_TRUE(other.frame != split.frame || other.held != split.held) << from;
  }
  EXPECT_TRUE(split_page("<title>t</title><main>\nno end").frame.empty());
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
  ASSERT_EQ(docsite::write_site(ddltool::documented_schema(analysis, 1), one).error(), 0);
  ASSERT_EQ(docsite::write_site(ddltool::documented_schema(analysis, 5), several).error(), 0);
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
