// The site as Markdown files, written to memory from schemas built by hand: which files exist
// at every size, that every table keeps its columns and every link and image its file whatever
// the names hold, and that the drawings are the overview's own.
#include "docsite/markdown.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "docsite/site.h"

namespace {

// With several writers add_file is called from as many threads at once: the map takes turns.
struct MemorySink : docsite::SiteSink {
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;
  std::unique_ptr<std::mutex> turn = std::make_unique<std::mutex>();  // the sink stays movable
  io::Status add_folder(std::string_view path) override {
    folders.emplace_back(path);
    return {};
  }
  io::Status add_file(std::string_view path, std::string_view bytes) override {
    std::lock_guard<std::mutex> hold(*turn);
    EXPECT_TRUE(files.emplace(path, bytes).second) << "written twice: " << path;
    return {};
  }
};

MemorySink markdown_site(const docsite::Schema& schema, unsigned writers = 1) {
  MemorySink sink;
  EXPECT_EQ(docsite::write_site(schema, sink, writers, docsite::SiteFormat::markdown).error(), 0);
  return sink;
}

// Records "r00000" ... with one field each, every record after the first owned by record 0.
docsite::Schema star(std::size_t records) {
  docsite::Schema schema;
  schema.prefix = "big";
  for (std::size_t i = 0; i < records; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "r%05zu", i);
    schema.records.push_back({name, 4, "", {{"id", "long", 1, 0, 4, true, ""}}});
    if (i > 0) schema.connections.push_back({0, static_cast<std::uint32_t>(i), 0});
  }
  return schema;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The cells of a table row: split at the pipes that no backslash escapes.
std::size_t cell_count(const std::string& row) {
  std::size_t pipes = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\\') {
      ++i;
      continue;
    }
    if (row[i] == '|') ++pipes;
  }
  return pipes - 1;
}

// Every run of table rows in `page` has as many cells in each row as in its head.
void expect_tables_keep_their_columns(const std::string& name, const std::string& page) {
  std::size_t columns = 0;
  for (const std::string& line : lines_of(page)) {
    if (line.empty() || line[0] != '|') {
      columns = 0;
      continue;
    }
    if (columns == 0) {
      columns = cell_count(line);
      continue;
    }
    EXPECT_EQ(cell_count(line), columns) << name << ": " << line;
  }
}

// The targets of the links and images in `page`: "](TARGET)" after a bracket no backslash
// escapes.
std::vector<std::string> link_targets(const std::string& page) {
  std::vector<std::string> targets;
  for (std::size_t at = page.find("]("); at != std::string::npos; at = page.find("](", at + 2)) {
    if (at > 0 && page[at - 1] == '\\') continue;
    const std::size_t end = page.find(')', at + 2);
    targets.push_back(page.substr(at + 2, end - at - 2));
  }
  return targets;
}

// A path relative to the folder of `from`, made relative to the site's folder.
std::string resolve(const std::string& from, std::string target) {
  std::string folder = from.substr(0, from.rfind('/') + 1);
  if (from.find('/') == std::string::npos) folder.clear();
  while (target.rfind("../", 0) == 0) {
    target.erase(0, 3);
    folder.pop_back();
    folder.erase(folder.rfind('/') + 1);
  }
  return folder + target;
}

TEST(MarkdownSite, FilesAtEverySize) {
  struct Case {
    std::size_t records;
    std::size_t list_parts, connection_parts, drawings;
  } cases[] = {{0, 1, 1, 0}, {1, 1, 1, 1}, {501, 2, 1, 21}, {1002, 3, 2, 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    MemorySink site = markdown_site(star(c.records));
    // A page and a drawing per record, the lists in parts, a file per drawing.
    EXPECT_EQ(site.files.size(), c.list_parts + c.connection_parts + c.drawings + 2 * c.records);
    EXPECT_EQ(site.files.count("index.md"), 1u);
    EXPECT_EQ(site.files.count("connections.md"), 1u);
    EXPECT_EQ(site.files.count("overview.svg"), c.drawings > 0 ? 1u : 0u);
    EXPECT_EQ(site.files.count("overview-" + std::to_string(c.drawings + 1) + ".svg"), 0u);
    EXPECT_EQ(site.files.count("list-" + std::to_string(c.list_parts) + ".md"),
              c.list_parts > 1 ? 1u : 0u);
    if (c.records > 0) {
      const std::string last = std::to_string(c.records - 1);
      const std::string folder = "records/" + std::to_string((c.records - 1) / 1000) + "/";
      EXPECT_EQ(site.files.count(folder + last + ".md"), 1u);
      EXPECT_EQ(site.files.count(folder + last + ".svg"), 1u);
    }
    EXPECT_EQ(site.files.at("index.md").rfind(docsite::kMarkdownMark, 0), 0u)
        << "the index opens with the mark that tells an earlier site";
    // An earlier site of this form is known by its names, as one of the other form is.
    for (const auto& [path, bytes] : site.files)
      EXPECT_EQ(docsite::site_entry(path), docsite::SiteEntry::file) << path;
    for (const std::string& path : site.folders)
      EXPECT_EQ(docsite::site_entry(path), docsite::SiteEntry::folder) << path;
    // Every link and image lands on a file of the site, and every table keeps its columns.
    for (const auto& [path, bytes] : site.files) {
      if (!path.ends_with(".md")) continue;
      expect_tables_keep_their_columns(path, bytes);
      for (const std::string& target : link_targets(bytes))
        EXPECT_EQ(site.files.count(resolve(path, target)), 1u) << path << " links " << target;
    }
  }
}

// Names and comments that hold Markdown and HTML: every table keeps its columns, no raw tag
// or unescaped link reaches a page, and a description's lines start no block.
TEST(MarkdownSite, NamesAndCommentsAreText) {
  docsite::Schema schema;
  schema.prefix = "p|*x*";
  schema.description = "# Not a heading\n- nor a list\n<script>alert(1)</script>";
  schema.records.push_back({"a|b[c](d.md)",
                            8,
                            "1. first | of all\n\n**note**",
                            {{"k|ey", "long", 1, 0, 4, true, "line one\nline | two <b>"},
                             {"<img src=x>", "char", 4, 4, 4, false, "`tick` & ~strike~"}}});
  schema.records.push_back({"*own<er>*", 0, "", {}});
  schema.connections.push_back({1, 0, 0});
  MemorySink site = markdown_site(schema);
  for (const auto& [path, bytes] : site.files) {
    if (!path.ends_with(".md")) continue;
    SCOPED_TRACE(path);
    expect_tables_keep_their_columns(path, bytes);
    // Every '<' is escaped, but the index's opening mark.
    std::string text = bytes;
    if (path == "index.md") text.erase(0, docsite::kMarkdownMark.size());
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
      EXPECT_EQ(text[at - 1], '\\') << text.substr(at, 20);
    for (const std::string& target : link_targets(bytes))
      EXPECT_EQ(site.files.count(resolve(path, target)), 1u) << target;
  }
  const std::string& index = site.files.at("index.md");
  EXPECT_NE(index.find("\\# Not a heading\n\\- nor a list\n\\<script\\>alert(1)\\</script\\>\n"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("| 0 | [a\\|b\\[c\\](d.md)](records/0/0.md) | 8 | 2 | [\\*own\\<er\\>\\*]"
                       "(records/0/1.md) |  | 1\\. first \\| of all |\n"),
            std::string::npos)
      << index;
  const std::string& page = site.files.at("records/0/0.md");
  EXPECT_NE(
      page.find("| 0 | k\\|ey | long |  | 0 | 4 | key |  | line one line \\| two \\<b\\> |\n"),
      std::string::npos)
      << page;
  EXPECT_NE(
      page.find("- [\\*own\\<er\\>\\*](../0/1.md) through [connection 0](../../connections.md), "
                "keyed on k\\|ey\n"),
      std::string::npos)
      << page;
  // The drawings are SVG text: the names escaped as markup.
  EXPECT_NE(site.files.at("records/0/0.svg").find("a|b[c](d.md)</text>"), std::string::npos);
  EXPECT_NE(site.files.at("overview.svg").find("*own&lt;er&gt;*</text>"), std::string::npos);
  EXPECT_NE(site.files.at("overview.svg").find(">k|ey</text>"), std::string::npos)
      << "the key field's label";
}

// The drawings beside the pages are the HTML site's own, linking the Markdown pages and
// carrying their styles; several writers make the same files as one.
TEST(MarkdownSite, DrawingsAreTheOverviewsOwn) {
  const docsite::Schema schema = star(60);
  MemorySink html;
  ASSERT_EQ(docsite::write_site(schema, html).error(), 0);
  MemorySink markdown = markdown_site(schema);
  for (const auto& [svg, page] : {std::pair{"overview-2.svg", "overview-2.html"},
                                  std::pair{"records/0/0.svg", "records/0/0.html"}}) {
    SCOPED_TRACE(svg);
    const std::string& own = markdown.files.at(svg);
    std::string drawn = html.files.at(page);
    drawn = drawn.substr(drawn.find("<svg"), drawn.find("</svg>\n") + 7 - drawn.find("<svg"));
    // Take out what differs by design: the styles after the opening tag, the pages' extension.
    std::string expected = drawn;
    for (std::size_t at; (at = expected.find(".html\"")) != std::string::npos;)
      expected.replace(at, 5, ".md");
    std::string got = own;
    const std::size_t style = got.find("<style>"), style_end = got.find("</style>\n");
    ASSERT_NE(style, std::string::npos);
    got.erase(style, style_end + 9 - style);
    if (std::string(svg) == "records/0/0.svg") {
      // The box for the rest leads to the page that lists them, not to an anchor of its own.
      ASSERT_NE(expected.find("\"#members\""), std::string::npos);
      expected.replace(expected.find("\"#members\""), 10, "\"../0/0.md\"");
    }
    EXPECT_EQ(got, expected);
  }
  EXPECT_TRUE(markdown_site(schema, 4).files == markdown.files);
}

}  // namespace
