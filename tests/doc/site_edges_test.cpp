// The site's pages on what the other site tests leave out: a description in paragraphs, a
// name too long for its diagram box on both sides of the limit, and a sink that fails at any
// file, after which nothing more is written and its error is the result.
#include <gtest/gtest.h>

#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "docsite/page_table.h"
#include "docsite/site.h"

namespace {

// Takes files until the one numbered `fail_at` (from 0), which fails with ENOSPC.
struct FailingSink : docsite::SiteSink {
  std::size_t fail_at = SIZE_MAX;
  std::vector<std::string> paths;
  std::vector<std::string> pages;
  io::Status add_folder(std::string_view) override { return {}; }
  io::Status add_file(std::string_view path, std::string_view bytes) override {
    if (paths.size() == fail_at) return {ENOSPC, "write", std::string(path)};
    paths.emplace_back(path);
    pages.emplace_back(bytes);
    return {};
  }
  std::string page(const std::string& path) const {
    for (std::size_t i = 0; i < paths.size(); ++i)
      if (paths[i] == path) return pages[i];
    ADD_FAILURE() << "no page " << path;
    return {};
  }
};

docsite::Schema two_records(std::string first_name, std::string description) {
  docsite::Schema schema;
  schema.prefix = "p";
  schema.records.push_back(
      {std::move(first_name), 4, std::move(description), {{"id", "long", 1, 0, 4, true, ""}}});
  schema.records.push_back({"b", 2, "", {{"n", "int", 1, 0, 2, false, ""}}});
  schema.connections.push_back({0, 1, std::nullopt});
  return schema;
}

TEST(SiteEdges, DescriptionInParagraphs) {
  FailingSink sink;
  ASSERT_EQ(
      docsite::write_site(two_records("a", "One line\nand the next\n \t\n\nAnother <one>"), sink)
          .error(),
      0);
  std::string page = sink.page("records/0/0.html");
  EXPECT_NE(page.find("<p>One line\nand the next</p>\n<p>Another &lt;one&gt;</p>\n"),
            std::string::npos)
      << page;
}

TEST(SiteEdges, NamesTooLongForTheirBoxAreFittedToIt) {
  for (std::size_t length : {28u, 29u}) {
    SCOPED_TRACE(length);
    FailingSink sink;
    ASSERT_EQ(docsite::write_site(two_records(std::string(length, 'n'), ""), sink).error(), 0);
    std::string page = sink.page("records/0/1.html");  // b's page: its owner's box
    bool fitted = page.find("lengthAdjust=\"spacingAndGlyphs\"") != std::string::npos;
    EXPECT_EQ(fitted, length > 28) << page;
  }
}

TEST(SiteEdges, AFailingFileEndsTheSiteWithItsError) {
  FailingSink whole;
  const docsite::Schema schema = two_records("a", "");
  ASSERT_EQ(docsite::write_site(schema, whole).error(), 0);
  ASSERT_GT(whole.paths.size(), 5u);
  for (std::size_t at = 0; at < whole.paths.size(); ++at) {
    SCOPED_TRACE(whole.paths[at]);
    FailingSink sink;
    sink.fail_at = at;
    EXPECT_EQ(docsite::write_site(schema, sink).error(), ENOSPC);
    EXPECT_EQ(sink.paths, std::vector<std::string>(whole.paths.begin(), whole.paths.begin() + at));
  }
}

}  // namespace

// Every row of the page table has a writer, and a count of rows exactly when it is cut into
// parts (the table's static_assert checks the rest).
TEST(SiteEdges, EveryPageRowHasItsFunctions) {
  for (const auto pages : {std::span<const docsite::SitePage>(docsite::kSitePages),
                           std::span<const docsite::SitePage>(docsite::kMarkdownPages)})
    for (const docsite::SitePage& page : pages) {
      SCOPED_TRACE(std::string(page.file));
      EXPECT_NE(page.write, nullptr);
      EXPECT_EQ(page.rows != nullptr, !page.stem.empty());
    }
}
