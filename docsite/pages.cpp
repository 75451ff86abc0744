// The HTML pages: the record list in parts (the first part is the index), the connections in
// parts, and one page per record. Every page stands alone: its own head, the shared
// stylesheet, no script but the search on the index, nothing loaded from elsewhere.
#include "docsite/pages.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <vector>

#include "docsite/overview.h"
#include "docsite/page_table.h"
#include "docsite/site.h"
#include "docsite/text.h"

namespace docsite {

using namespace std::string_view_literals;

// Writes everything a page needs before its content: the head, the header with the home link and
// the navigation. `root` leads from the page's folder to the site's folder and is put before every
// site-wide link: "" for the pages of the site's folder, "../../" for record pages under
// records/F/. The navigation takes, in table order, each row of kSitePages that has a label and
// that page_present allows, so a site that compares gets the Changes link and any other site does
// not.
void page_start(std::string& out, const SiteView& site, std::string_view title,
                std::string_view root, bool with_search) {
  const std::string_view prefix = site.schema.prefix;
  // The title reads "TITLE, a dash, schema PREFIX", with both names passed through append_html.
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"sv;
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"sv;
  out += "<meta name=\"generator\" content=\"DDLTOOL doc\">\n<title>"sv;
  append_html(out, title);
  out += " \xE2\x80\x94 schema "sv;
  append_html(out, prefix);
  out += "</title>\n<link rel=\"stylesheet\" href=\""sv;
  out += root;
  out += "style.css\">\n"sv;
  // The scripts are linked without `root`, so only pages of the site's folder can ask for them;
  // record_list_page asks only for its first part, the one that holds the search form.
  if (with_search) {
    out += "<script src=\"search-index.js\" defer></script>\n"sv;
    out += "<script src=\"search.js\" defer></script>\n"sv;
  }
  out += "</head>\n<body>\n<header class=\"site\"><a class=\"home\" href=\""sv;
  out += root;
  out += kRecordList.file;
  out += "\">Schema <b>"sv;
  append_html(out, prefix);
  out += "</b></a>\n<nav>"sv;
  bool first = true;
  for (const SitePage& page : kSitePages) {
    if (page.nav_label.empty() || !page_present(page, site)) continue;
    if (!first) out += ' ';
    first = false;
    out += "<a href=\""sv;
    out += root;
    out += page.file;
    out += page.nav_anchor;
    out += "\">"sv;
    out += page.nav_label;
    out += "</a>"sv;
  }
  out += "</nav></header>\n<main>\n"sv;
}

void page_end(std::string& out) {
  out += "</main>\n</body>\n</html>\n"sv;
}

// A link to a record's page named by the record's name; `to_records` is the path from the calling
// page to the records folder ("records/" from the site's folder, "../" from a record page), and
// `anchor` lands inside that page.
void append_record_link(std::string& out, std::string_view to_records, const Schema& schema,
                        std::uint32_t number, std::string_view anchor) {
  out += "<a href=\""sv;
  append_record_href(out, to_records, number);
  out += anchor;
  out += "\">"sv;
  append_html(out, schema.records[number].name);
  out += "</a>"sv;
}

namespace {

// A description as paragraphs (split at empty lines; the lines within one are kept).
void append_description(std::string& out, std::string_view text) {
  // `open` says whether a paragraph has been started and not closed. Blank lines (only spaces and
  // tabs) close it; other lines open one or join it after a newline. For example "a\nb\n\nc"
  // becomes "<p>a\nb</p>\n<p>c</p>\n".
  bool open = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    bool blank = line.find_first_not_of(" \t") == std::string_view::npos;
    if (blank) {
      if (open) out += "</p>\n"sv;
      open = false;
    } else {
      out += open ? "\n" : "<p>";
      open = true;
      append_html(out, line);
    }
    // The last line has no newline after it; stopping here keeps remove_prefix from running past
    // the text's end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (open) out += "</p>\n"sv;
}

// A description counts only when first_line finds something in it, so the callers write no empty
// description block.
bool has_text(std::string_view text) {
  return !first_line(text).empty();
}

// One item of the index's counts: "<b>N</b> records", or "<b>1</b> record".
void append_count_item(std::string& out, std::size_t n, std::string_view one,
                       std::string_view many) {
  out += "<li><b>"sv;
  append_number(out, n);
  out += "</b> "sv;
  out += noun(n, one, many);
  out += "</li>\n"sv;
}

void append_counts(std::string& out, const Schema& schema) {
  // The field count is summed over every record, so the index's counts cost one pass over the
  // records.
  std::size_t fields = 0;
  for (const Record& record : schema.records)
    fields += record.fields.size();
  out += "<ul class=\"counts\">\n"sv;
  append_count_item(out, schema.records.size(), "record", "records");
  append_count_item(out, fields, "field", "fields");
  append_count_item(out, schema.connections.size(), "connection", "connections");
  out += "</ul>\n"sv;
}

void append_search_form(std::string& out) {
  // The form starts hidden; the noscript note after it covers a browser that does not run the
  // scripts that page_start links on this page.
  out += "<form id=\"search\" role=\"search\" hidden>\n"sv;
  out += "<label for=\"q\">Search records and fields</label>\n"sv;
  out +=
      "<input id=\"q\" name=\"q\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\" "
      "placeholder=\"words of a name or a description\">\n"sv;
  out += "<p id=\"search-status\" aria-live=\"polite\"></p>\n<ol id=\"results\"></ol>\n"sv;
  out +=
      "</form>\n<noscript><p class=\"note\">The search needs JavaScript; the list of "
      "records below works without it.</p></noscript>\n"sv;
}

// The owners or members cell of the record list: a few names, then how many more.
void append_neighbour_cell(std::string& out, const Schema& schema,
                           std::span<const std::uint32_t> connections, bool owners,
                           std::uint32_t number) {
  // At most kNamesPerCell names; the rest is one link to the record's own page. With 3 names per
  // cell and 7 connections, the cell shows 3 names and "+4 more".
  out += "<td>"sv;
  for (std::size_t i = 0; i < connections.size() && i < kNamesPerCell; ++i) {
    const Connection& c = schema.connections[connections[i]];
    if (i > 0) out += ", "sv;
    append_record_link(out, "records/", schema, owners ? c.owner : c.member);
  }
  if (connections.size() > kNamesPerCell) {
    out += ", <a href=\""sv;
    append_record_href(out, "records/", number);
    // These anchors match the ids of the headings that append_neighbour_list writes on the record
    // page.
    out += owners ? "#owners\">" : "#members\">";
    out += "+"sv;
    append_number(out, connections.size() - kNamesPerCell);
    out += " more</a>"sv;
  }
  out += "</td>"sv;
}

// One row of the record list, in the column order of the header in record_list_page: number, name
// with its change mark, size, field count, owners, members, and the first line of the description.
// The links start at "records/" because list pages sit in the site's folder.
void append_record_row(std::string& out, const SiteView& site, std::uint32_t number) {
  const Schema& schema = site.schema;
  const Neighbours& neighbours = site.neighbours;
  const Record& record = schema.records[number];
  out += "<tr><td class=\"n\">"sv;
  append_number(out, number);
  out += "</td><td>"sv;
  append_record_link(out, "records/", schema, number);
  append_change_mark(out, site, number);
  out += "</td><td class=\"n\">"sv;
  append_number(out, record.size);
  out += "</td><td class=\"n\">"sv;
  append_number(out, record.fields.size());
  out += "</td>"sv;
  append_neighbour_cell(out, schema, neighbours.owners_of[number], true, number);
  append_neighbour_cell(out, schema, neighbours.members_of[number], false, number);
  out += "<td>"sv;
  append_html(out, first_line(record.description));
  out += "</td></tr>\n"sv;
}

// ", keyed on" and the member's key field, linked, on a record page.
void append_key_field(std::string& out, const Schema& schema, const Connection& c) {
  // An unkeyed connection adds nothing. The link goes through "../" to the member's page, and "#f"
  // with the field's position matches the row ids that append_layout writes.
  if (!c.key_field) return;
  out += ", keyed on <a href=\""sv;
  append_record_href(out, "../", c.member);
  out += "#f"sv;
  append_number(out, *c.key_field);
  out += "\"><code>"sv;
  append_html(out, schema.records[c.member].fields[*c.key_field].name);
  out += "</code></a>"sv;
}

}  // namespace

// 24 bytes hold the 20 digits of the largest 64-bit value, so to_chars always has room and its
// result needs no check.
void append_number(std::string& out, std::uint64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// A record's page is FOLDER/NUMBER plus the extension, FOLDER being record_folder of the number;
// record_page's links to "../../" rely on this depth of two folders.
void append_record_href(std::string& out, std::string_view to_records, std::uint32_t number,
                        std::string_view extension) {
  out += to_records;
  append_number(out, record_folder(number));
  out += '/';
  append_number(out, number);
  out += extension;
}

namespace {

// The connections grouped by the record that `end` names (their owner or their member): the
// records' counts, their running sums as starts, then each number in its record's place.
ConnectionsByRecord group_connections(const Schema& schema, std::uint32_t Connection::*end) {
  // A counting sort: `start` gets one slot per record plus one, and each connection adds one to
  // the slot after its record. For 3 records and owners [2, 0, 2], the counts are [0, 1, 0, 2],
  // and after the running sums, [0, 1, 1, 3]. Placing each connection at its record's next free
  // slot gives numbers [1, 0, 2]. Each record's connections keep ascending connection numbers.
  ConnectionsByRecord grouped;
  grouped.start.assign(schema.records.size() + 1, 0);
  for (const Connection& c : schema.connections)
    ++grouped.start[c.*end + 1];
  for (std::size_t r = 1; r < grouped.start.size(); ++r)
    grouped.start[r] += grouped.start[r - 1];
  grouped.numbers.resize(schema.connections.size());
  // A copy of the starts, moved forward as each record's slots fill, so that `start` itself stays
  // intact.
  std::vector<std::uint32_t> next(grouped.start.begin(), grouped.start.end() - 1);
  for (std::uint32_t i = 0; i < schema.connections.size(); ++i)
    grouped.numbers[next[schema.connections[i].*end]++] = i;
  return grouped;
}

}  // namespace

// The first grouping lists, for each record, the connections where it is the member, which name
// its owners; the second, the connections where it is the owner. Both take time linear in the
// records and connections.
Neighbours find_neighbours(const Schema& schema) {
  return {group_connections(schema, &Connection::member),
          group_connections(schema, &Connection::owner)};
}

// An empty list still has one part, so its first file is always written and can say that it is
// empty. For example, 250 rows at 100 per part give 3 parts.
std::size_t part_count(std::size_t rows, std::size_t per_part) {
  return rows == 0 ? 1 : (rows + per_part - 1) / per_part;
}

// Part 0 is the page's own file; later parts are numbered from 2, so part 1 with stem "list" and
// extension ".md" gives "list-2.md".
void append_part_file(std::string& out, std::string_view first, std::string_view stem,
                      std::size_t part, std::string_view extension) {
  if (part == 0) {
    out += first;
    return;
  }
  out += stem;
  out += '-';
  append_number(out, part + 1);
  out += extension;
}

std::string part_file(std::string_view first, std::string_view stem, std::size_t part,
                      std::string_view extension) {
  std::string file;
  append_part_file(file, first, stem, part, extension);
  return file;
}

// Whether drawing d belongs to the same index entry as drawing d - 1, so d must be at least 1.
// Both must be either drawings of one large group or drawings of small groups. For group sizes
// [30, 30, 5, 8] and groups [0, 0, 1, 2], drawing 1 continues drawing 0 (same large group),
// drawing 2 starts a new entry, and drawing 3 joins it, since both hold small groups.
bool continues_entry(const Overview& overview, std::size_t d) {
  const bool large = overview.group_size[d] > kRecordsPerDrawing;
  const bool large_before = overview.group_size[d - 1] > kRecordsPerDrawing;
  if (large != large_before) return false;
  return !large || overview.group[d] == overview.group[d - 1];
}

// Connection n lies in part n / kConnectionsPerPart; at 100 per part, connection 250 is in part 2,
// the file connections-3. The anchor matches the row ids that connections_page writes.
void append_connection_href(std::string& out, std::uint32_t number) {
  append_part_file(out, kConnectionList.file, kConnectionList.stem,
                   number / kConnectionList.per_part);
  out += "#c"sv;
  append_number(out, number);
}

void append_source_href(std::string& out, std::uint32_t line) {
  append_part_file(out, kSourcePage.file, kSourcePage.stem, (line - 1) / kSourcePage.per_part);
  out += "#L"sv;
  append_number(out, line);
}

std::size_t source_line_count(const SiteView& site) {
  return site.schema.source_lines.size();
}

void source_page(std::string& out, const SiteView& site, std::size_t part) {
  const Schema& schema = site.schema;
  const std::size_t lines = schema.source_lines.size();
  // `begin` and `end` are line indexes from 0; `end` is clipped so the last part stops at the
  // source's last line.
  const std::size_t parts = page_parts(kSourcePage, site);
  const std::size_t begin = part * kSourcePage.per_part;
  const std::size_t end = std::min(lines, begin + kSourcePage.per_part);
  // The label of part p in the parts navigation, in lines from 1. The end is clipped to the
  // source's length, but never below the part's first line.
  auto range = [&](std::size_t p) {
    std::size_t first = p * kSourcePage.per_part + 1;
    out += "lines "sv;
    append_number(out, first);
    out += "\xE2\x80\x93"sv;
    append_number(out, std::max(first, std::min(lines, first + kSourcePage.per_part - 1)));
  };
  page_start(out, site, part == 0 ? "Source" : "Source, part " + std::to_string(part + 1), "",
             false);
  out += "<h1>Source"sv;
  if (!schema.source_name.empty()) {
    out += " <code>"sv;
    append_html(out, clean_text(schema.source_name));
    out += "</code>"sv;
  }
  out += "</h1>\n"sv;
  append_parts_nav(out, "source", parts, part, kSourcePage.file, kSourcePage.stem, range);
  out += "<div class=\"scroll\"><pre class=\"source\"><code>"sv;
  const std::string_view source = schema.source;
  // `cleaned` is reused across lines, so clean_text allocates only for the lines that is_plain
  // rejects.
  std::string cleaned;
  for (std::size_t i = begin; i < end; ++i) {
    std::size_t from = schema.source_lines[i];
    // Every other line ends one byte before the next line's start, which leaves its newline out.
    // The last line runs to the end of the bytes, so any final newline is dropped by the next
    // line, and a carriage return from CRLF line ends by the one after.
    std::size_t to = i + 1 < lines ? schema.source_lines[i + 1] - 1 : source.size();
    std::string_view line = source.substr(from, to - from);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);  // the source's last
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Each line is a span with id LN and a link to itself; the ids are the targets of
    // append_source_href.
    out += "<span id=\"L"sv;
    append_number(out, i + 1);
    out += "\"><a class=\"ln\" href=\"#L"sv;
    append_number(out, i + 1);
    out += "\">"sv;
    append_number(out, i + 1);
    out += "</a>"sv;
    if (is_plain(line)) {
      append_html(out, line);
    } else {
      cleaned = clean_text(line);
      append_html(out, cleaned);
    }
    out += "\n</span>"sv;
  }
  out += "</code></pre></div>\n"sv;
  page_end(out);
}

std::size_t drawing_count(const SiteView& site) {
  return site.overview.drawings();
}

void append_drawing_href(std::string& out, std::size_t drawing) {
  append_part_file(out, kOverviewPage.file, kOverviewPage.stem, drawing);
}

namespace {

// "N records" or "1 record".
void append_records(std::string& out, std::size_t n) {
  append_number(out, n);
  out += ' ';
  out += noun(n, "record", "records");
}

// A drawing in its figure; `to_root` leads from the page to the site's folder.
void append_drawing_figure(std::string& out, const SiteView& site, std::size_t drawing,
                           std::string_view to_records) {
  out += "<figure class=\"diagram\">\n"sv;
  overview_diagram(out, site, drawing, to_records);
  out +=
      "<figcaption>Owners above their members, each arrow labelled with its key field; each box "
      "leads to its record.</figcaption>\n</figure>\n"sv;
}

// The drawings that records of `drawing` are connected to, linked, in ascending order.
void append_linked_drawings(std::string& out, const SiteView& site, std::size_t drawing) {
  // Collects the drawing of every record at the other end of each connection of this drawing's
  // records, then sorts it and removes duplicates, so each other drawing is linked once, in
  // ascending order.
  std::vector<std::uint32_t> linked;
  auto note = [&](std::uint32_t record) {
    const std::uint32_t other = site.overview.drawing_of[record];
    if (other != drawing) linked.push_back(other);
  };
  for (std::uint32_t r : site.overview.records_of(drawing)) {
    for (std::uint32_t c : site.neighbours.members_of[r])
      note(site.schema.connections[c].member);
    for (std::uint32_t c : site.neighbours.owners_of[r])
      note(site.schema.connections[c].owner);
  }
  std::sort(linked.begin(), linked.end());
  linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
  if (linked.empty()) return;
  out += "<p>Connected to records in "sv;
  for (std::size_t i = 0; i < linked.size(); ++i) {
    if (i > 0) out += ", "sv;
    out += "<a href=\""sv;
    append_drawing_href(out, linked[i]);
    out += "\">drawing "sv;
    append_number(out, linked[i] + 1);
    out += "</a>"sv;
  }
  out += ".</p>\n"sv;
}

// An entry of the index's map of the overview: drawings [first, last] that show one large
// connected group, or small groups side by side; each linked from here or from the one before.
void append_drawing_entry(std::string& out, const SiteView& site, std::size_t first,
                          std::size_t last) {
  // Entries are numbered from 1 on the page while drawings count from 0.
  const Overview& overview = site.overview;
  out += "<li><a href=\""sv;
  append_drawing_href(out, first);
  out += "\">"sv;
  if (first == last) {
    out += "Drawing "sv;
    append_number(out, first + 1);
  } else {
    out += "Drawings "sv;
    append_number(out, first + 1);
    out += "\xE2\x80\x93"sv;
    append_number(out, last + 1);
  }
  out += "</a>: "sv;
  std::size_t records = 0;
  for (std::size_t d = first; d <= last; ++d)
    records += overview.records_of(d).size();
  // The group size stored for a drawing is that of its first record's group. A large group is
  // named by its full size, even when its drawings hold it only in part.
  if (overview.group_size[first] > kRecordsPerDrawing) {
    out += "a connected group of "sv;
    append_records(out, overview.group_size[first]);
    out += ", from "sv;
  } else {
    append_records(out, records);
    // When the entry's record count equals its first group's size, all its records are that one
    // group. For example, a drawing holding a group of 10 alone reads "10 records connected",
    // while groups of 5 and 8 together read "13 records in small groups".
    out += records == overview.group_size[first] ? " connected, "sv : " in small groups, "sv;
  }
  const auto firsts = overview.records_of(first);
  // The entry names at most kNamesPerCell records of its first drawing, and adds an ellipsis when
  // the entry holds more records than that.
  for (std::size_t i = 0; i < firsts.size() && i < kNamesPerCell; ++i) {
    if (i > 0) out += ", "sv;
    append_html(out, site.schema.records[firsts[i]].name);
  }
  if (records > kNamesPerCell) out += " \xE2\x80\xA6"sv;
  out += "</li>\n"sv;
}

// The overview on the index: the drawing itself where one holds every record, otherwise the
// map of the drawings.
void append_overview(std::string& out, const SiteView& site) {
  // No drawings means no records, and then the index has no overview section. A single drawing is
  // shown in place, since the map would only link to it.
  const std::size_t drawings = site.overview.drawings();
  if (drawings == 0) return;
  out += "<h2 id=\"overview\">Overview</h2>\n"sv;
  if (drawings == 1) {
    append_drawing_figure(out, site, 0, "records/");
    return;
  }
  out += "<p>The schema is drawn in "sv;
  append_number(out, drawings);
  out += " drawings of at most "sv;
  append_number(out, kRecordsPerDrawing);
  out +=
      " records each, connected records together where they fit; each drawing links those its "
      "records are connected to.</p>\n<ol class=\"drawings\">\n"sv;
  // Each pass writes one entry, starting after the last drawing of the one before and extending
  // while continues_entry agrees.
  for (std::size_t first = 0, last = 0; first < drawings; first = last + 1) {
    last = first;
    while (last + 1 < drawings && continues_entry(site.overview, last + 1))
      ++last;
    append_drawing_entry(out, site, first, last);
  }
  out += "</ol>\n"sv;
}

}  // namespace

void overview_page(std::string& out, const SiteView& site, std::size_t part) {
  // `part` is the drawing shown, so overview.html is drawing 0 and each further file is the next
  // drawing; the page table makes one part per drawing.
  const std::size_t drawings = site.overview.drawings();
  page_start(out, site, part == 0 ? "Overview" : "Overview, drawing " + std::to_string(part + 1),
             "", false);
  out += "<h1>Overview</h1>\n"sv;
  // With no records there is no drawing to show, so the first part says the schema has none.
  if (drawings == 0) {
    out += "<p class=\"none\">The schema has no records.</p>\n"sv;
    page_end(out);
    return;
  }
  out += "<p class=\"facts\">Drawing "sv;
  append_number(out, part + 1);
  out += " of "sv;
  append_number(out, drawings);
  out += " \xC2\xB7 "sv;
  append_records(out, site.overview.records_of(part).size());
  out += "</p>\n"sv;
  if (drawings > 1) {
    out += "<nav class=\"parts\" aria-label=\"Drawings of the overview\"><ol>\n"sv;
    if (part > 0) {
      out += "<li><a rel=\"prev\" href=\""sv;
      append_drawing_href(out, part - 1);
      out += "\">Previous drawing</a></li>\n"sv;
    }
    if (part + 1 < drawings) {
      out += "<li><a rel=\"next\" href=\""sv;
      append_drawing_href(out, part + 1);
      out += "\">Next drawing</a></li>\n"sv;
    }
    // This link lands on the heading id that append_overview writes on the first part of the
    // record list.
    out += "<li><a href=\"index.html#overview\">Every drawing</a></li>\n</ol></nav>\n"sv;
  }
  append_drawing_figure(out, site, part, "records/");
  append_linked_drawings(out, site, part);
  page_end(out);
}

void record_list_page(std::string& out, const SiteView& site, std::size_t part) {
  const Schema& schema = site.schema;
  // Part p shows records [p * kRecordsPerPart, end), end clipped to the record count; the number
  // of parts comes from the same page table row that writes the files, so the navigation and the
  // files agree.
  std::size_t parts = page_parts(kRecordList, site);
  std::size_t begin = part * kRecordsPerPart;
  std::size_t end = std::min(schema.records.size(), begin + kRecordsPerPart);
  page_start(out, site, part == 0 ? "Records" : "Records, part " + std::to_string(part + 1), "",
             part == 0);
  out += "<h1>Schema <span class=\"prefix\">"sv;
  append_html(out, schema.prefix);
  out += "</span></h1>\n"sv;
  // The first part is the index: only it gets the description, the changes summary, the search
  // form and the overview. The counts go on every part.
  if (part == 0 && has_text(schema.description)) {
    out += "<div class=\"description\">\n"sv;
    append_description(out, schema.description);
    out += "</div>\n"sv;
  }
  append_counts(out, schema);
  if (part == 0) append_changes_summary(out, site);
  if (part == 0) append_search_form(out);
  if (part == 0) append_overview(out, site);
  out += "<h2 id=\"records\">Records</h2>\n"sv;
  // A part's label names its first and last records, the last clipped to the final record.
  auto label = [&](std::size_t p) {
    std::size_t first = p * kRecordsPerPart;
    std::size_t last = std::min(schema.records.size(), first + kRecordsPerPart) - 1;
    append_html(out, schema.records[first].name);
    out += " \xE2\x80\xA6 "sv;
    append_html(out, schema.records[last].name);
  };
  append_parts_nav(out, "record list", parts, part, kRecordList.file, kRecordList.stem, label);
  if (schema.records.empty()) {
    out += "<p class=\"none\">The schema has no records.</p>\n"sv;
  } else {
    out +=
        "<div class=\"scroll\"><table class=\"records\">\n<thead><tr><th class=\"n\">#</th>"
        "<th>Record</th><th class=\"n\">Size</th><th class=\"n\">Fields</th><th>Owners</th>"
        "<th>Members</th>"
        "<th>Description</th></tr></thead>\n<tbody>\n"sv;
    for (std::size_t number = begin; number < end; ++number)
      append_record_row(out, site, static_cast<std::uint32_t>(number));
    out += "</tbody>\n</table></div>\n"sv;
  }
  page_end(out);
}

void connections_page(std::string& out, const SiteView& site, std::size_t part) {
  const Schema& schema = site.schema;
  std::size_t parts = page_parts(kConnectionList, site);
  // The same paging as the record list, one row per connection in connection-number order.
  std::size_t begin = part * kConnectionsPerPart;
  std::size_t end = std::min(schema.connections.size(), begin + kConnectionsPerPart);
  page_start(out, site, part == 0 ? "Connections" : "Connections, part " + std::to_string(part + 1),
             "", false);
  out +=
      "<h1>Connections</h1>\n<p>Each connection makes its owner record own any number of "
      "member records; a keyed connection orders the members by a field of the member "
      "record.</p>\n"sv;
  // A part's label is its range of connection numbers, both ends included and the last clipped to
  // the final connection.
  auto label = [&](std::size_t p) {
    std::size_t first = p * kConnectionsPerPart;
    append_number(out, first);
    out += "\xE2\x80\x93"sv;
    append_number(out, std::min(schema.connections.size(), first + kConnectionsPerPart) - 1);
  };
  append_parts_nav(out, "connection list", parts, part, kConnectionList.file, kConnectionList.stem,
                   label);
  if (schema.connections.empty()) {
    out += "<p class=\"none\">The schema has no connections.</p>\n"sv;
  } else {
    out +=
        "<div class=\"scroll\"><table class=\"connections\">\n<thead><tr><th class=\"n\">#</th>"
        "<th>Owner</th><th>Member</th><th>Key field</th></tr></thead>\n<tbody>\n"sv;
    for (std::size_t i = begin; i < end; ++i) {
      const Connection& c = schema.connections[i];
      // The row id c plus the number is the target of append_connection_href from the record
      // pages.
      out += "<tr id=\"c"sv;
      append_number(out, i);
      out += "\"><td class=\"n\">"sv;
      append_number(out, i);
      out += "</td><td>"sv;
      append_record_link(out, "records/", schema, c.owner);
      out += "</td><td>"sv;
      append_record_link(out, "records/", schema, c.member);
      out += "</td><td>"sv;
      // The key field links to the member's layout row, from the site's folder through "records/".
      if (c.key_field) {
        out += "<a href=\""sv;
        append_record_href(out, "records/", c.member);
        out += "#f"sv;
        append_number(out, *c.key_field);
        out += "\"><code>"sv;
        append_html(out, schema.records[c.member].fields[*c.key_field].name);
        out += "</code></a>"sv;
      }
      out += "</td></tr>\n"sv;
    }
    out += "</tbody>\n</table></div>\n"sv;
  }
  page_end(out);
}

namespace {

void append_facts(std::string& out, const SiteView& site, std::uint32_t number) {
  const Schema& schema = site.schema;
  const Neighbours& neighbours = site.neighbours;
  const Record& record = schema.records[number];
  // Writes a number followed by the singular or plural word, chosen by noun.
  auto count = [&](std::size_t n, std::string_view one, std::string_view many) {
    append_number(out, n);
    out += ' ';
    out += noun(n, one, many);
  };
  out += "<p class=\"facts\">Record number "sv;
  append_number(out, number);
  out += " \xC2\xB7 "sv;
  count(record.size, "byte", "bytes");
  out += " \xC2\xB7 "sv;
  count(record.fields.size(), "field", "fields");
  out += " \xC2\xB7 "sv;
  count(neighbours.owners_of[number].size(), "owner", "owners");
  out += " \xC2\xB7 "sv;
  count(neighbours.members_of[number].size(), "member", "members");
  // A first line of 0 means the record has no source, so the facts give no source link. The
  // "../../" climbs from records/F/ to the site's folder.
  if (record.first_line > 0) {
    out += " \xC2\xB7 <a href=\"../../"sv;
    append_source_href(out, record.first_line);
    out += "\">"sv;
    if (record.last_line > record.first_line) {
      out += "lines "sv;
      append_number(out, record.first_line);
      out += "\xE2\x80\x93"sv;
      append_number(out, record.last_line);
    } else {
      out += "line "sv;
      append_number(out, record.first_line);
    }
    out += " of the source</a>"sv;
  }
  out += " \xC2\xB7 in <a href=\"../../"sv;
  // Every record has a drawing, since plan_overview places each record once, so this link is
  // always written.
  append_drawing_href(out, site.overview.drawing_of[number]);
  out += "\">drawing "sv;
  append_number(out, site.overview.drawing_of[number] + 1);
  out += " of the overview</a></p>\n"sv;
}

void append_layout(std::string& out, const Record& record) {
  out += "<h2 id=\"layout\">Layout</h2>\n"sv;
  if (record.fields.empty()) {
    out += "<p class=\"none\">The record has no fields; its size is 0 bytes.</p>\n"sv;
    return;
  }
  out +=
      "<div class=\"scroll\"><table class=\"layout\">\n<thead><tr><th "
      "class=\"n\">#</th><th>Field</th>"
      "<th>Type</th><th class=\"n\">Dimension</th><th class=\"n\">Offset</th>"
      "<th class=\"n\">Size</th><th>Key</th>"
      "<th>Description</th></tr></thead>\n<tbody>\n"sv;
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    const Field& field = record.fields[i];
    // Field rows get the id f plus their position, the target of key-field links from other pages.
    out += "<tr id=\"f"sv;
    append_number(out, i);
    out += "\"><td class=\"n\">"sv;
    append_number(out, i);
    out += "</td><td>"sv;
    if (field.line > 0) {
      out += "<a href=\"../../"sv;
      append_source_href(out, field.line);
      out += "\" title=\"Line "sv;
      append_number(out, field.line);
      out += " of the source\"><code>"sv;
      append_html(out, field.name);
      out += "</code></a>"sv;
    } else {
      out += "<code>"sv;
      append_html(out, field.name);
      out += "</code>"sv;
    }
    out += "</td><td>"sv;
    append_html(out, field.type);
    out += "</td><td class=\"n\">"sv;
    // A plain field has dimension 1, and its cell stays empty.
    if (field.dimension != 1) append_number(out, field.dimension);
    out += "</td><td class=\"n\">"sv;
    append_number(out, field.offset);
    out += "</td><td class=\"n\">"sv;
    append_number(out, field.size);
    out += "</td><td>"sv;
    if (field.key) out += "key"sv;
    out += "</td><td class=\"text\">"sv;
    append_html(out, field.description);
    out += "</td></tr>\n"sv;
  }
  // The footer's first cell spans the five columns before Size (#, Field, Type, Dimension,
  // Offset), so the record's size stands under the fields' sizes; the last cell spans Key and
  // Description.
  out += "</tbody>\n<tfoot><tr><th scope=\"row\" colspan=\"5\">Total size</th><td class=\"n\">"sv;
  append_number(out, record.size);
  out += "</td><td colspan=\"2\"></td></tr></tfoot>\n</table></div>\n"sv;
}

// The owners (or members) of a record as a list: each record linked, the connection and the
// key field beside it.
void append_neighbour_list(std::string& out, const Schema& schema,
                           std::span<const std::uint32_t> connections, bool owners,
                           std::uint32_t number) {
  // The heading ids are the targets of the "+K more" links on the record list.
  out += owners ? "<h2 id=\"owners\">Owners</h2>\n" : "<h2 id=\"members\">Members</h2>\n";
  // A record with no owners is the member of no connection, and one with no members is the owner
  // of none, hence the swapped wording.
  if (connections.empty()) {
    out += "<p class=\"none\">"sv;
    append_html(out, schema.records[number].name);
    out +=
        owners ? " is the member of no connection.</p>\n" : " is the owner of no connection.</p>\n";
    return;
  }
  out += "<ul class=\"links\">\n"sv;
  for (std::uint32_t i : connections) {
    const Connection& c = schema.connections[i];
    out += "<li>"sv;
    // Links from a record page go through "../" to the record pages and through "../../" to the
    // connection list in the site's folder.
    append_record_link(out, "../", schema, owners ? c.owner : c.member);
    out += " through <a href=\"../../"sv;
    append_connection_href(out, i);
    out += "\">connection "sv;
    append_number(out, i);
    out += "</a>"sv;
    append_key_field(out, schema, c);
    out += "</li>\n"sv;
  }
  out += "</ul>\n"sv;
}

}  // namespace

// Sections in order: facts, description, changes, neighbourhood drawing, layout, owners, members.
// `root` is "../../" since the page sits in records/F/.
void record_page(std::string& out, const SiteView& site, std::uint32_t number) {
  const Schema& schema = site.schema;
  const Neighbours& neighbours = site.neighbours;
  const Record& record = schema.records[number];
  page_start(out, site, record.name, "../../", false);
  out += "<h1><span class=\"kind\">Record</span> "sv;
  append_html(out, record.name);
  out += "</h1>\n"sv;
  append_facts(out, site, number);
  if (has_text(record.description)) {
    out += "<div class=\"description\">\n"sv;
    append_description(out, record.description);
    out += "</div>\n"sv;
  }
  append_record_changes(out, site, number);
  out += "<h2 id=\"neighbourhood\">Neighbourhood</h2>\n<figure class=\"diagram\">\n"sv;
  neighbourhood_diagram(out, schema, neighbours, number);
  out +=
      "<figcaption>Owners above, members below; each box leads to its record.</figcaption>\n"
      "</figure>\n"sv;
  append_layout(out, record);
  append_neighbour_list(out, schema, neighbours.owners_of[number], true, number);
  append_neighbour_list(out, schema, neighbours.members_of[number], false, number);
  page_end(out);
}

// The search index as a handful of long strings rather than one literal per entry: a
// browser reads a few strings many times faster than a hundred thousand small arrays, which
// keeps the index page quick at the format's limits.
void search_index(std::string& out, const SiteView& site, std::size_t) {
  const Schema& schema = site.schema;
  // A control character, which clean text never holds. (A separator beyond ASCII would cost
  // no escape, but would make every string of the index twice as large in the browser and
  // slower to search.)
  constexpr char kSeparator = '\x1e';
  out +=
      "// What the search of the index page reads. Each list is one string whose entries are\n"
      "// apart by U+001E, which no name or description holds: the records' names and\n"
      "// descriptions in record-number order; the fields' names, types and descriptions, record\n"
      "// by record; how many record pages each folder of records/ holds; and how many fields\n"
      "// each record has.\n"
      "window.SCHEMA_SEARCH = {\n"sv;
  // Each entry is escaped as it is appended, the separators too: the same bytes as the list
  // joined first and escaped whole, since clean text holds neither the separator nor a
  // character cut in two.
  std::string separator;
  // The separator is escaped once and pasted between entries, so it is not escaped again for each
  // entry.
  append_script_text(separator, std::string_view(&kSeparator, 1));
  // Room for the text and its separators at once (escapes are rare), so that the index is not
  // copied as it grows.
  std::size_t room = out.size() + 256;
  // Per record: its name and description with a separator for each, plus a few bytes for its field
  // count and comma. Per field: its three strings and their separators.
  for (const Record& record : schema.records) {
    room += record.name.size() + record.description.size() + 2 * separator.size() + 6;
    for (const Field& field : record.fields)
      room +=
          field.name.size() + field.type.size() + field.description.size() + 3 * separator.size();
  }
  out.reserve(room);
  // Writes one key and a quoted string of entries. `add` puts the separator before each entry but
  // the first, so an empty list is an empty string.
  auto list = [&](std::string_view key, auto&& each) {
    out += '"';
    out += key;
    out += "\": \""sv;
    bool first = true;
    auto add = [&](std::string_view text) {
      if (!first) out += separator;
      first = false;
      append_script_text(out, text);
    };
    each(add);
    out += "\",\n"sv;
  };
  list("recordNames", [&](auto& add) {
    for (const Record& record : schema.records)
      add(record.name);
  });
  list("recordTexts", [&](auto& add) {
    for (const Record& record : schema.records)
      add(record.description);
  });
  // Makes, for a pointer to one string member of Field, a lister that walks every field of every
  // record in record order. The three field lists therefore line up entry by entry.
  auto fields = [&](std::string Field::*member) {
    return [&schema, member](auto& add) {
      for (const Record& record : schema.records)
        for (const Field& field : record.fields)
          add(field.*member);
    };
  };
  list("fieldNames", fields(&Field::name));
  list("fieldTypes", fields(&Field::type));
  list("fieldTexts", fields(&Field::description));
  out += "\"recordsPerFolder\": "sv;
  append_number(out, kRecordsPerFolder);
  out += ",\n\"fieldCounts\": \""sv;
  // The comma-separated field counts let the script split the flat field lists back into records,
  // in record-number order.
  for (std::size_t i = 0; i < schema.records.size(); ++i) {
    if (i > 0) out += ',';
    append_number(out, schema.records[i].fields.size());
  }
  out += "\"\n};\n"sv;
}

// The stylesheet and the search script are fixed text; the site's contents do not change them.
void style_sheet(std::string& out, const SiteView&, std::size_t) {
  out += kStyleSheet;
}

void search_script(std::string& out, const SiteView&, std::size_t) {
  out += kSearchScript;
}

}  // namespace docsite
