// The files of the site's own folder, one row each: what the file is called, how its rows are
// cut into parts, whether every page's navigation links it, and what writes it. The writer of
// the site makes every row's files and the navigation lists the rows that have a label, so a
// new page is a row here and the function that writes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "docsite/markdown.h"
#include "docsite/pages.h"
#include "docsite/site.h"

namespace docsite {

struct SitePage {
  std::string_view file;  // the file of its first part
  // Its further parts are STEM-N and its extension (N from 2), `per_part` rows each, as many
  // as rows(schema) needs (at least one, unless `none_when_empty`); a page without a stem has
  // one part.
  std::string_view stem;
  std::size_t per_part;
  std::size_t (*rows)(const SiteView&);
  std::string_view nav_label;   // its link in the navigation of every page; empty for none
  std::string_view nav_anchor;  // where that link lands in the file
  void (*write)(std::string& out, const SiteView& site, std::size_t part);
  std::string_view extension = ".html";  // of its further parts
  bool none_when_empty = false;          // no file at all when it has no rows
  // Whether the site has the page (and its link); null for a page that every site has.
  bool (*present)(const SiteView&) = nullptr;
};

// The rows of a list page.
inline std::size_t record_rows(const SiteView& site) {
  return site.schema.records.size();
}
inline std::size_t connection_rows(const SiteView& site) {
  return site.schema.connections.size();
}

// The lists, named so that their pages link their own parts.
inline constexpr SitePage kRecordList = {"index.html", "list",     kRecordsPerPart, record_rows,
                                         "Records",    "#records", record_list_page};
inline constexpr SitePage kConnectionList = {"connections.html", "connections", kConnectionsPerPart,
                                             connection_rows,    "Connections", {},
                                             connections_page};

// The source, a part per kSourceLinesPerPart lines, each line with its anchor (#LN).
inline constexpr SitePage kSourcePage = {
    "source.html", "source", kSourceLinesPerPart, source_line_count, "Source", {}, source_page};

// The overview, a drawing per part (overview.html, then overview-N.html).
inline constexpr SitePage kOverviewPage = {
    "overview.html", "overview", 1, drawing_count, "Overview", {}, overview_page};

// What changed since an older version, breaking changes first; only in a site that compares.
inline std::size_t change_rows(const SiteView& site) {
  return site.schema.comparison ? site.schema.comparison->changes.size() : 0;
}
inline bool compares(const SiteView& site) {
  return site.schema.comparison.has_value();
}
inline constexpr SitePage kChangesPage = {"changes.html", "changes", kChangesPerPart, change_rows,
                                          "Changes",      {},        changes_page,    ".html",
                                          false,          compares};

// In the order they are written and linked.
inline constexpr SitePage kSitePages[] = {
    {"style.css", {}, 0, nullptr, {}, {}, style_sheet},
    {"search.js", {}, 0, nullptr, {}, {}, search_script},
    {"search-index.js", {}, 0, nullptr, {}, {}, search_index},
    kRecordList,
    kOverviewPage,
    kConnectionList,
    kSourcePage,
    kChangesPage,
};

// The Markdown form of the site: the record list (index.md, then list-N.md), the connections,
// and the overview's drawings as SVG files that the index and the record pages show.
inline constexpr SitePage kMarkdownRecordList = {
    "index.md", "list", kRecordsPerPart, record_rows, {}, {}, markdown_record_list, ".md"};
inline constexpr SitePage kMarkdownConnectionList = {
    "connections.md",     "connections", kConnectionsPerPart, connection_rows, {}, {},
    markdown_connections, ".md"};
inline constexpr SitePage kMarkdownDrawing = {
    "overview.svg", "overview", 1, drawing_count, {}, {}, markdown_drawing, ".svg", true};
inline constexpr SitePage kMarkdownPages[] = {
    kMarkdownRecordList,
    kMarkdownConnectionList,
    kMarkdownDrawing,
};

// A page cut into parts has a stem and a size; a page in one part has neither. The function
// pointers (a writer on every row, a count of rows on parted ones) are checked by the site's
// tests instead: a build with the undefined-behaviour sanitizer keeps null checks on function
// addresses, so it cannot compare them with null in a constant expression.
constexpr bool well_formed(const SitePage& page) {
  const bool parted = !page.stem.empty();
  return parted == (page.per_part > 0) && (page.nav_label.empty() ? page.nav_anchor.empty() : true);
}
constexpr bool well_formed_table() {
  for (const SitePage& page : kSitePages)
    if (!well_formed(page) || page.extension != ".html") return false;
  for (const SitePage& page : kMarkdownPages)
    if (!well_formed(page) || !page.nav_label.empty() || page.stem.empty()) return false;
  return true;
}
static_assert(well_formed_table(),
              "every row of kSitePages is a page in one part or in parts, every row of "
              "kMarkdownPages one in parts without a link in a navigation");

// Whether the site has the page.
inline bool page_present(const SitePage& page, const SiteView& site) {
  return page.present == nullptr || page.present(site);
}

// How many parts the page has for the site.
inline std::size_t page_parts(const SitePage& page, const SiteView& site) {
  if (page.stem.empty()) return 1;
  const std::size_t rows = page.rows(site);
  return rows == 0 && page.none_when_empty ? 0 : part_count(rows, page.per_part);
}

}  // namespace docsite
