// The Markdown pages. Each stands alone: a line of links to the index and the connections, a
// heading, and what the HTML page of the same name holds, in GitHub-flavoured tables and lists.
// Lines of the source are named in words: the source is not part of this site, so there is no
// page for a link to land on.
#include "docsite/markdown.h"

#include <algorithm>
#include <span>

#include "docsite/overview.h"
#include "docsite/page_table.h"
#include "docsite/pages.h"
#include "docsite/text.h"

namespace docsite {

using namespace std::string_view_literals;

namespace {

// A record page sits two folders below the site's folder, so its links to the lists and drawings
// climb two levels; links from one record page to another climb only one (the "../" in the
// neighbour list).
constexpr std::string_view kToRoot = "../../";       // from a record page to the site's folder
constexpr std::string_view kToRecords = "records/";  // from the site's folder to the records
// Separates the items of one line: the two opening links, the parts of a list, the facts of a
// record and the counts on the index.
constexpr std::string_view kDot = " \xC2\xB7 ";

// The line of links every page opens with; `root` leads from the page to the site's folder.
void append_links(std::string& out, const Schema& schema, std::string_view root) {
  // The links always name the first part of each list, whatever part the reader is on; `root` is
  // empty for the list pages, which sit in the site's folder, and kToRoot for record pages.
  out += "[Schema "sv;
  append_markdown(out, schema.prefix);
  out += "]("sv;
  out += root;
  out += kMarkdownRecordList.file;
  out += ")"sv;
  out += kDot;
  out += "[Connections]("sv;
  out += root;
  out += kMarkdownConnectionList.file;
  out += ")\n\n"sv;
}

// The text is the record's name escaped for Markdown and the target comes from append_record_href,
// so `to_records` must lead from the calling page to the records folder; `number` must index
// schema.records.
void append_md_record_link(std::string& out, std::string_view to_records, const Schema& schema,
                           std::uint32_t number) {
  out += '[';
  append_markdown(out, schema.records[number].name);
  out += "]("sv;
  append_record_href(out, to_records, number, ".md");
  out += ')';
}

// Drawings are named like the parts of a list, with the drawing's index as the part, so the index
// and the record pages reach the same file by the same call.
void append_drawing_file(std::string& out, std::size_t drawing) {
  append_part_file(out, kMarkdownDrawing.file, kMarkdownDrawing.stem, drawing,
                   kMarkdownDrawing.extension);
}

// Writes a number and the noun that fits it, such as "1 record" or "3 records".
void append_count(std::string& out, std::size_t n, std::string_view one, std::string_view many) {
  append_number(out, n);
  out += ' ';
  out += noun(n, one, many);
}

// The links between the parts of a list, the current one in bold; nothing for one part.
template <typename Label>
void append_parts(std::string& out, const SitePage& page, std::size_t parts, std::size_t current,
                  Label label) {
  // With three parts and part 1 current this writes "Parts: [A](first) · **B** · [C](third)",
  // where the label callback writes each A, B and C.
  if (parts < 2) return;
  out += "Parts: "sv;
  for (std::size_t part = 0; part < parts; ++part) {
    if (part > 0) out += kDot;
    if (part == current) {
      out += "**"sv;
      label(part);
      out += "**"sv;
    } else {
      out += '[';
      label(part);
      out += "]("sv;
      // Every part of a list sits in the same folder, so the link is just the part's file name
      // built from the page's file, stem and part number.
      append_part_file(out, page.file, page.stem, part, page.extension);
      out += ')';
    }
  }
  out += "\n\n"sv;
}

// The owners or members cell of the record list: a few names, then how many more.
void append_neighbour_cell(std::string& out, const Schema& schema,
                           std::span<const std::uint32_t> connections, bool owners,
                           std::uint32_t number) {
  // The cell writes its own leading separator, so the caller ends the cell before it without one.
  out += " | "sv;
  // `owners` picks which end of each connection is named; at most kNamesPerCell names are shown,
  // in the order the connections are listed.
  for (std::size_t i = 0; i < connections.size() && i < kNamesPerCell; ++i) {
    const Connection& c = schema.connections[connections[i]];
    if (i > 0) out += ", "sv;
    append_md_record_link(out, kToRecords, schema, owners ? c.owner : c.member);
  }
  // The rest are summed up as a link to the record's own page, which lists them all: with
  // kNamesPerCell at 3 and five connections this adds "+2 more".
  if (connections.size() > kNamesPerCell) {
    out += ", [+"sv;
    append_number(out, connections.size() - kNamesPerCell);
    out += " more]("sv;
    append_record_href(out, kToRecords, number, ".md");
    out += ')';
  }
}

// The overview on the index: the drawing itself where one holds every record, otherwise the
// map of the drawings, each entry linking its first drawing.
void append_overview(std::string& out, const SiteView& site) {
  const Overview& overview = site.overview;
  const std::size_t drawings = overview.drawings();
  // A schema with no drawings gets no overview section at all.
  if (drawings == 0) return;
  out += "## Overview\n\n"sv;
  if (drawings == 1) {
    out += "![The schema: "sv;
    append_count(out, overview.records_of(0).size(), "record", "records");
    out += ", owners above their members, each arrow labelled with its key field]("sv;
    append_drawing_file(out, 0);
    out += ")\n\n"sv;
    return;
  }
  out += "The schema is drawn in "sv;
  append_number(out, drawings);
  out += " drawings of at most "sv;
  append_number(out, kRecordsPerDrawing);
  out += " records each, connected records together where they fit.\n\n"sv;
  // Drawings that continues_entry joins to the one before share one list entry: if drawings 2 and
  // 3 continue drawing 1 among five, the entries are "Drawings 1 to 3", "Drawing 4" and "Drawing
  // 5"; each pass starts just after the previous entry's last drawing.
  for (std::size_t first = 0, last = 0; first < drawings; first = last + 1) {
    last = first;
    while (last + 1 < drawings && continues_entry(overview, last + 1))
      ++last;
    out += "- ["sv;
    out += first == last ? "Drawing "sv : "Drawings "sv;
    append_number(out, first + 1);
    if (first != last) {
      out += "\xE2\x80\x93"sv;
      append_number(out, last + 1);
    }
    out += "]("sv;
    append_drawing_file(out, first);
    out += "): "sv;
    std::size_t records = 0;
    for (std::size_t d = first; d <= last; ++d)
      records += overview.records_of(d).size();
    // A group bigger than one drawing was split across drawings, so its full size is told;
    // otherwise a sum equal to the first drawing's group size means the entry holds one connected
    // group, and anything else means several small groups share it.
    if (overview.group_size[first] > kRecordsPerDrawing) {
      out += "a connected group of "sv;
      append_count(out, overview.group_size[first], "record", "records");
      out += ", from "sv;
    } else {
      append_count(out, records, "record", "records");
      out += records == overview.group_size[first] ? " connected, "sv : " in small groups, "sv;
    }
    // Names come from the entry's first drawing only, while the ellipsis depends on the records of
    // the whole entry, so it appears whenever the entry holds more records than can be named.
    const auto firsts = overview.records_of(first);
    for (std::size_t i = 0; i < firsts.size() && i < kNamesPerCell; ++i) {
      if (i > 0) out += ", "sv;
      append_md_record_link(out, kToRecords, site.schema, firsts[i]);
    }
    if (records > kNamesPerCell) out += " \xE2\x80\xA6"sv;
    out += '\n';
  }
  out += '\n';
}

void append_counts(std::string& out, const Schema& schema) {
  // Fields are counted over all records, since the schema keeps them only per record.
  std::size_t fields = 0;
  for (const Record& record : schema.records)
    fields += record.fields.size();
  auto item = [&](std::size_t n, std::string_view one, std::string_view many) {
    out += "**"sv;
    append_number(out, n);
    out += "** "sv;
    out += noun(n, one, many);
  };
  item(schema.records.size(), "record", "records");
  out += kDot;
  item(fields, "field", "fields");
  out += kDot;
  item(schema.connections.size(), "connection", "connections");
  out += "\n\n"sv;
}

}  // namespace

void markdown_record_list(std::string& out, const SiteView& site, std::size_t part) {
  const Schema& schema = site.schema;
  // The part's records run from begin up to end, clamped to the schema's size, so the last part
  // may be short.
  const std::size_t parts = page_parts(kMarkdownRecordList, site);
  const std::size_t begin = part * kRecordsPerPart;
  const std::size_t end = std::min(schema.records.size(), begin + kRecordsPerPart);
  // Only the first part carries kMarkdownMark, ahead of everything else on it.
  if (part == 0) {
    out += kMarkdownMark;
    out += "\n\n"sv;
  }
  append_links(out, schema, "");
  out += "# Schema "sv;
  append_markdown(out, schema.prefix);
  if (part > 0) {
    out += ", part "sv;
    append_number(out, part + 1);
  }
  out += "\n\n"sv;
  // The description, the counts and the overview appear on the first part only; later parts start
  // straight at the records.
  if (part == 0) {
    if (!first_line(schema.description).empty()) {
      append_markdown_paragraphs(out, schema.description);
      out += '\n';
    }
    append_counts(out, schema);
    append_overview(out, site);
  }
  out += "## Records\n\n"sv;
  // Each part is labelled by its first and last record's names: with 100 records per part and 250
  // records, part 2 runs from record 200 to record 249.
  append_parts(out, kMarkdownRecordList, parts, part, [&](std::size_t p) {
    const std::size_t first = p * kRecordsPerPart;
    const std::size_t last = std::min(schema.records.size(), first + kRecordsPerPart) - 1;
    append_markdown(out, schema.records[first].name);
    out += " \xE2\x80\xA6 "sv;
    append_markdown(out, schema.records[last].name);
  });
  // With no records a sentence stands in for the table.
  if (schema.records.empty()) {
    out += "The schema has no records.\n"sv;
    return;
  }
  out +=
      "| # | Record | Size | Fields | Owners | Members | Description |\n"
      "| --: | --- | --: | --: | --- | --- | --- |\n"sv;
  for (std::size_t n = begin; n < end; ++n) {
    const auto number = static_cast<std::uint32_t>(n);
    const Record& record = schema.records[number];
    out += "| "sv;
    append_number(out, number);
    out += " | "sv;
    append_md_record_link(out, kToRecords, schema, number);
    out += " | "sv;
    append_number(out, record.size);
    out += " | "sv;
    append_number(out, record.fields.size());
    // The owners and members cells each open with their own separator, so none is written between
    // them here.
    append_neighbour_cell(out, schema, site.neighbours.owners_of[number], true, number);
    append_neighbour_cell(out, schema, site.neighbours.members_of[number], false, number);
    out += " | "sv;
    append_markdown(out, first_line(record.description));
    out += " |\n"sv;
  }
}

void markdown_connections(std::string& out, const SiteView& site, std::size_t part) {
  const Schema& schema = site.schema;
  const std::size_t parts = page_parts(kMarkdownConnectionList, site);
  const std::size_t begin = part * kConnectionsPerPart;
  const std::size_t end = std::min(schema.connections.size(), begin + kConnectionsPerPart);
  append_links(out, schema, "");
  // Later parts write only the start of the heading; the part number and the blank line follow
  // below.
  out += part == 0 ? "# Connections\n\n"sv : "# Connections, part "sv;
  if (part > 0) {
    append_number(out, part + 1);
    out += "\n\n"sv;
  }
  out +=
      "Each connection makes its owner record own any number of member records; a keyed "
      "connection orders the members by a field of the member record.\n\n"sv;
  // Each part is labelled by its range of connection numbers, both ends included: with 200 per
  // part and 450 connections, part 2 shows 400 to 449.
  append_parts(out, kMarkdownConnectionList, parts, part, [&](std::size_t p) {
    const std::size_t first = p * kConnectionsPerPart;
    append_number(out, first);
    out += "\xE2\x80\x93"sv;
    append_number(out, std::min(schema.connections.size(), first + kConnectionsPerPart) - 1);
  });
  if (schema.connections.empty()) {
    out += "The schema has no connections.\n"sv;
    return;
  }
  out += "| # | Owner | Member | Key field |\n| --: | --- | --- | --- |\n"sv;
  for (std::size_t i = begin; i < end; ++i) {
    const Connection& c = schema.connections[i];
    out += "| "sv;
    append_number(out, i);
    out += " | "sv;
    append_md_record_link(out, kToRecords, schema, c.owner);
    out += " | "sv;
    append_md_record_link(out, kToRecords, schema, c.member);
    out += " | "sv;
    // The key field belongs to the member record, since a key orders the members; an unkeyed
    // connection leaves the cell empty.
    if (c.key_field) append_markdown(out, schema.records[c.member].fields[*c.key_field].name);
    out += " |\n"sv;
  }
}

void markdown_drawing(std::string& out, const SiteView& site, std::size_t drawing) {
  // The drawing is written as its own SVG file; kToRecords leads from that file to the record
  // pages.
  overview_diagram(out, site, drawing, kToRecords, DiagramHome::svg_file);
}

void markdown_neighbourhood(std::string& out, const SiteView& site, std::uint32_t number) {
  neighbourhood_diagram(out, site.schema, site.neighbours, number, DiagramHome::svg_file);
}

namespace {

void append_facts(std::string& out, const SiteView& site, std::uint32_t number) {
  const Schema& schema = site.schema;
  const Record& record = schema.records[number];
  out += "Record number "sv;
  append_number(out, number);
  out += kDot;
  append_count(out, record.size, "byte", "bytes");
  out += kDot;
  append_count(out, record.fields.size(), "field", "fields");
  out += kDot;
  append_count(out, site.neighbours.owners_of[number].size(), "owner", "owners");
  out += kDot;
  append_count(out, site.neighbours.members_of[number].size(), "member", "members");
  // A first line of 0 means the source gives no line, so nothing is said; a last line beyond the
  // first gives a range of lines.
  if (record.first_line > 0) {
    out += kDot;
    if (record.last_line > record.first_line) {
      out += "lines "sv;
      append_number(out, record.first_line);
      out += "\xE2\x80\x93"sv;
      append_number(out, record.last_line);
    } else {
      out += "line "sv;
      append_number(out, record.first_line);
    }
    out += " of "sv;
    // The source name is cleaned before it is escaped; without one the text says "the source".
    if (schema.source_name.empty())
      out += "the source"sv;
    else
      append_markdown(out, clean_text(schema.source_name));
  }
  out += kDot;
  out += "in [drawing "sv;
  // drawing_of counts from 0 and the text from 1; the drawing files sit in the site's folder,
  // hence kToRoot.
  append_number(out, site.overview.drawing_of[number] + 1);
  out += " of the overview]("sv;
  out += kToRoot;
  append_drawing_file(out, site.overview.drawing_of[number]);
  out += ")\n\n"sv;
}

void append_layout(std::string& out, const Record& record) {
  out += "## Layout\n\n"sv;
  // With no fields a sentence stands in for the table, and the size is stated as 0.
  if (record.fields.empty()) {
    out += "The record has no fields; its size is 0 bytes.\n\n"sv;
    return;
  }
  out +=
      "| # | Field | Type | Dimension | Offset | Size | Key | Line | Description |\n"
      "| --: | --- | --- | --: | --: | --: | --- | --: | --- |\n"sv;
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    const Field& field = record.fields[i];
    out += "| "sv;
    append_number(out, i);
    out += " | "sv;
    append_markdown(out, field.name);
    out += " | "sv;
    append_markdown(out, field.type);
    out += " | "sv;
    // A dimension of 1 is left blank, so only repeated fields show one.
    if (field.dimension != 1) append_number(out, field.dimension);
    out += " | "sv;
    append_number(out, field.offset);
    out += " | "sv;
    append_number(out, field.size);
    // The key and line columns stay empty for a field that is not a key or has no known line (0).
    out += field.key ? " | key | "sv : " |  | "sv;
    if (field.line > 0) append_number(out, field.line);
    out += " | "sv;
    append_markdown(out, field.description);
    out += " |\n"sv;
  }
  // The total row fills only the Field and Size columns among nine, so record.size stands under
  // the fields' sizes.
  out += "|  | **Total size** |  |  |  | **"sv;
  append_number(out, record.size);
  out += "** |  |  |  |\n\n"sv;
}

// The owners (or members) of a record as a list: each record linked, the connection and the
// key field beside it.
void append_neighbour_list(std::string& out, const Schema& schema,
                           std::span<const std::uint32_t> connections, bool owners,
                           std::uint32_t number) {
  // The owners list walks the connections in which this record is the member, and the members list
  // those in which it is the owner; hence the reversed wording below.
  out += owners ? "## Owners\n\n"sv : "## Members\n\n"sv;
  if (connections.empty()) {
    append_markdown(out, schema.records[number].name);
    out +=
        owners ? " is the member of no connection.\n\n"sv : " is the owner of no connection.\n\n"sv;
    return;
  }
  for (std::uint32_t i : connections) {
    const Connection& c = schema.connections[i];
    out += "- "sv;
    // "../" leads from the record page's folder to the records folder, where the other record
    // pages are.
    append_md_record_link(out, "../", schema, owners ? c.owner : c.member);
    out += " through [connection "sv;
    append_number(out, i);
    out += "]("sv;
    out += kToRoot;
    // Connection i is on part i divided by the part size: with 200 per part, connection 450 is on
    // part 2.
    append_part_file(out, kMarkdownConnectionList.file, kMarkdownConnectionList.stem,
                     i / kMarkdownConnectionList.per_part, kMarkdownConnectionList.extension);
    out += ')';
    if (c.key_field) {
      out += ", keyed on "sv;
      append_markdown(out, schema.records[c.member].fields[*c.key_field].name);
    }
    out += '\n';
  }
  out += '\n';
}

}  // namespace

void markdown_record_page(std::string& out, const SiteView& site, std::uint32_t number) {
  const Schema& schema = site.schema;
  const Record& record = schema.records[number];
  // Record pages reach the lists through kToRoot, since they sit two folders down.
  append_links(out, schema, kToRoot);
  out += "# Record "sv;
  append_markdown(out, record.name);
  out += "\n\n"sv;
  append_facts(out, site, number);
  if (!first_line(record.description).empty()) {
    append_markdown_paragraphs(out, record.description);
    out += '\n';
  }
  out += "## Neighbourhood\n\n!["sv;
  append_markdown(out, record.name);
  out += ", its owners above and its members below]("sv;
  // The neighbourhood drawing is named by the record's number and sits beside the page, so the
  // bare file name is enough.
  append_number(out, number);
  out += ".svg)\n\n"sv;
  append_layout(out, record);
  // Each section ends with a blank line, so the members list, written last, leaves the doubled
  // line feed that the end trims.
  append_neighbour_list(out, schema, site.neighbours.owners_of[number], true, number);
  append_neighbour_list(out, schema, site.neighbours.members_of[number], false, number);
  // One line feed at the end of the file, not two.
  out.pop_back();
}

}  // namespace docsite
