// The pages of the site, each made whole as a string, and what they share: the owners and
// members of every record, and the part of a list that a row falls in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/model.h"

namespace docsite {

// Connection numbers grouped by record: those of record r are entries [start[r], start[r + 1])
// of `numbers`, in ascending order. Two arrays for all records rather than one per record.
struct ConnectionsByRecord {
  std::vector<std::uint32_t> start;  // one per record and one more
  std::vector<std::uint32_t> numbers;
  std::span<const std::uint32_t> operator[](std::uint32_t record) const {
    return std::span<const std::uint32_t>(numbers).subspan(start[record],
                                                           start[record + 1] - start[record]);
  }
};

// The connections that touch each record, by connection number: owners_of[r] those in which
// r is the member (in ascending owner number), members_of[r] those in which r owns (in the
// order of its connect statements).
struct Neighbours {
  ConnectionsByRecord owners_of;
  ConnectionsByRecord members_of;
};
Neighbours find_neighbours(const Schema& schema);

// How many parts a list of `rows` rows has (at least one, so an empty list has its page).
std::size_t part_count(std::size_t rows, std::size_t per_part);
// The file of part `part` (0-based): `first` for part 0, then `stem`-2`extension` and on.
std::string part_file(std::string_view first, std::string_view stem, std::size_t part,
                      std::string_view extension = ".html");
void append_part_file(std::string& out, std::string_view first, std::string_view stem,
                      std::size_t part, std::string_view extension = ".html");
// The file and anchor of connection `number`, from the folder of the index.
void append_connection_href(std::string& out, std::uint32_t number);

struct Overview;

// What the pages are made from.
struct SiteView {
  const Schema& schema;
  const Neighbours& neighbours;
  const Overview& overview;
};

// The pages and scripts, each appended to `out` (which the site reuses from page to page, so
// that a page is assembled without allocating). The schema holds clean text (clean_text) in
// every name and comment. Those of the site's own folder take the part to write (0 for a page
// in one part), so that each is a row of the page table (page_table.h).
void record_list_page(std::string& out, const SiteView& site, std::size_t part);
void connections_page(std::string& out, const SiteView& site, std::size_t part);
void search_index(std::string& out, const SiteView& site, std::size_t part);
void style_sheet(std::string& out, const SiteView& site, std::size_t part);
void search_script(std::string& out, const SiteView& site, std::size_t part);
void source_page(std::string& out, const SiteView& site, std::size_t part);
void record_page(std::string& out, const SiteView& site, std::uint32_t number);
void overview_page(std::string& out, const SiteView& site, std::size_t part);
void changes_page(std::string& out, const SiteView& site, std::size_t part);
// Where a diagram is shown: inside an HTML page, styled by the site's stylesheet and linking
// the HTML record pages, or as an SVG file of its own beside Markdown pages, which carries its
// own styles (a page shows it as an image) and links the Markdown record pages.
enum class DiagramHome { html_page, svg_file };
// Drawing `drawing` of the overview: an SVG element whose boxes link their record pages
// through `to_records`.
void overview_diagram(std::string& out, const SiteView& site, std::size_t drawing,
                      std::string_view to_records, DiagramHome home = DiagramHome::html_page);
// The neighbourhood diagram of a record page: an SVG element.
void neighbourhood_diagram(std::string& out, const Schema& schema, const Neighbours& neighbours,
                           std::uint32_t number, DiagramHome home = DiagramHome::html_page);

// The stylesheet and the search script, the same for every schema: assets/style.css and
// assets/search.js, made part of the library as it is built.
extern const std::string_view kStyleSheet;
extern const std::string_view kSearchScript;
// The styles a diagram of its own file carries (assets/diagram.css).
extern const std::string_view kDiagramStyle;

// What every page holds around its main element: the head (the title, then the schema's
// prefix), the stylesheet, the search scripts where `with_search`, and the header with the
// navigation to the pages the site has; `root` leads from the page to the site's folder ("" or
// "../../").
void page_start(std::string& out, const SiteView& site, std::string_view title,
                std::string_view root, bool with_search);
void page_end(std::string& out);

// The link to line `line` (from 1) of the source page, from the site's folder.
void append_source_href(std::string& out, std::uint32_t line);
std::size_t source_line_count(const SiteView& site);
std::size_t drawing_count(const SiteView& site);
// The link to the overview's drawing `drawing` (from 0), from the site's folder.
void append_drawing_href(std::string& out, std::size_t drawing);

// What changed since the older version, where the site compares with one (changes.cpp): the
// breaking changes first and the changes of each record found by its number.
void order_changes(Comparison& comparison, std::size_t records);
// The section of a record page with the record's changes; nothing where the site does not
// compare.
void append_record_changes(std::string& out, const SiteView& site, std::uint32_t number);
// The mark beside a record in the list of records ("added", "changed"), after a blank;
// nothing for a record without changes.
void append_change_mark(std::string& out, const SiteView& site, std::uint32_t number);
// The line of the index that leads to the changes page; nothing where the site does not
// compare.
void append_changes_summary(std::string& out, const SiteView& site);

// Small writers the pages share.
void append_number(std::string& out, std::uint64_t value);
// A link to a record's page, by its name; `to_records` leads from the page at hand to the
// records folder.
void append_record_link(std::string& out, std::string_view to_records, const Schema& schema,
                        std::uint32_t number, std::string_view anchor = {});
// The path of a record's page (FOLDER/N.html) after `to_records`, the way from the page at
// hand to the records folder ("records/" from the site's folder, "../" from a record page).
// `extension` is the record pages' (".html", or ".md" beside Markdown pages).
void append_record_href(std::string& out, std::string_view to_records, std::uint32_t number,
                        std::string_view extension = ".html");

// How many owners or members a row of a record list names before it says how many more.
constexpr std::size_t kNamesPerCell = 3;
// The word after a count: singular for one, plural otherwise (none, or many).
inline std::string_view noun(std::size_t n, std::string_view one, std::string_view many) {
  return n == 1 ? one : many;
}
// Whether drawing `d` continues the entry of drawing `d - 1` in the map of the overview: the
// same large group, or small groups after small groups.
bool continues_entry(const Overview& overview, std::size_t d);

// The navigation between the parts of a list, each labelled by `label(part)`; nothing when the
// list has one part.
template <typename Label>
void append_parts_nav(std::string& out, std::string_view what, std::size_t parts,
                      std::size_t current, std::string_view first, std::string_view stem,
                      Label label) {
  if (parts < 2) return;
  out += "<nav class=\"parts\" aria-label=\"Parts of the ";
  out += what;
  out += "\"><ol>\n";
  for (std::size_t part = 0; part < parts; ++part) {
    out += "<li>";
    if (part == current) {
      out += "<b aria-current=\"page\">";
      label(part);
      out += "</b>";
    } else {
      out += "<a href=\"";
      append_part_file(out, first, stem, part);
      out += "\">";
      label(part);
      out += "</a>";
    }
    out += "</li>\n";
  }
  out += "</ol></nav>\n";
}

}  // namespace docsite
