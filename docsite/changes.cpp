// What changed since an older version of the schema: the changes page (breaking changes first,
// then the compatible ones, in parts), each record page's own changes, and the marks of the
// record list. A site that does not compare has none of them.
#include <algorithm>

#include "docsite/page_table.h"
#include "docsite/pages.h"
#include "docsite/text.h"

namespace docsite {

using namespace std::string_view_literals;

// The stable partition puts breaking changes first and keeps each group's order. An index by
// record is then built: record_changes holds change indices grouped by record, and record r's
// group runs from record_start[r] to record_start[r + 1].
void order_changes(Comparison& comparison, std::size_t records) {
  std::vector<Change>& changes = comparison.changes;
  std::stable_partition(changes.begin(), changes.end(), [](const Change& c) { return c.breaking; });
  // The records each change concerns, counted per record, summed into starts, then placed.
  auto each_record = [&](const Change& c, auto&& visit) {
    // A change with no record number appears on the changes page only.
    if (!c.record_number) return;
    const std::uint32_t first = *c.record_number;
    const std::uint32_t count = c.subject == Change::Subject::renumbering ? c.count : 1;
    // A renumbering concerns count records from first; the range is cut at `records`, so numbers
    // past this version's list are not indexed.
    for (std::uint32_t r = first; r < first + count && r < records; ++r)
      visit(r);
  };
  // Each count goes one slot ahead of its record, so the running sum below turns counts into
  // starts. For example, counts 1, 2, 0 for three records give starts 0, 1, 3, 3.
  comparison.record_start.assign(records + 1, 0);
  for (const Change& c : changes)
    each_record(c, [&](std::uint32_t r) { ++comparison.record_start[r + 1]; });
  for (std::size_t r = 1; r <= records; ++r)
    comparison.record_start[r] += comparison.record_start[r - 1];
  comparison.record_changes.resize(comparison.record_start[records]);
  // One write cursor per record, starting at its group's start. Changes are visited in ascending
  // index order, so each record's group keeps the partitioned order, breaking first.
  std::vector<std::uint32_t> next(comparison.record_start.begin(),
                                  comparison.record_start.end() - 1);
  for (std::uint32_t i = 0; i < changes.size(); ++i)
    each_record(changes[i], [&](std::uint32_t r) { comparison.record_changes[next[r]++] = i; });
}

namespace {

// `number` must be below the record count given to order_changes, since record_start has one slot
// more than that.
std::span<const std::uint32_t> changes_of(const Comparison& comparison, std::uint32_t number) {
  return std::span<const std::uint32_t>(comparison.record_changes)
      .subspan(comparison.record_start[number],
               comparison.record_start[number + 1] - comparison.record_start[number]);
}

// This relies on order_changes having run, so the breaking changes form a prefix.
std::size_t breaking_count(const Comparison& comparison) {
  // The breaking changes come first.
  const auto& changes = comparison.changes;
  return static_cast<std::size_t>(
      std::find_if(changes.begin(), changes.end(), [](const Change& c) { return !c.breaking; }) -
      changes.begin());
}

// "N changes, B breaking" after the name of the older version.
void append_tally(std::string& out, const Comparison& comparison) {
  const std::size_t total = comparison.changes.size(), breaking = breaking_count(comparison);
  append_number(out, total);
  out += ' ';
  out += noun(total, "change", "changes");
  out += " since <code>"sv;
  append_html(out, comparison.old_name);
  out += "</code>: "sv;
  append_number(out, breaking);
  out += " breaking, "sv;
  append_number(out, total - breaking);
  out += " compatible"sv;
}

// What a row of the changes page is about: its record, linked where this version has it.
void append_subject(std::string& out, const SiteView& site, const Change& c) {
  // Prefix and renumbering rows are named by their kind and take no record link.
  switch (c.subject) {
    case Change::Subject::prefix: out += "prefix"sv; return;
    case Change::Subject::renumbering: out += "renumbering"sv; return;
    default: break;
  }
  // A record this version has is linked to its changes section; one it lacks, such as a removed
  // record, is written as plain text.
  if (c.record_number)
    append_record_link(out, "records/", site.schema, *c.record_number, "#changes");
  else
    append_html(out, c.record);
}

void append_section_start(std::string& out, bool breaking) {
  out += breaking ? "<h2 id=\"breaking\">Breaking changes</h2>\n<p>Database files made under the "
                    "older version cannot be read under this one without converting them.</p>\n"sv
                  : "<h2 id=\"compatible\">Compatible changes</h2>\n<p>Database files made under "
                    "the older version are read under this one as they are.</p>\n"sv;
  out +=
      "<div class=\"scroll\"><table class=\"changes\">\n<thead><tr><th>Record</th><th>Change</th>"
      "<th>What changed</th><th>Why</th></tr></thead>\n<tbody>\n"sv;
}

void append_section_end(std::string& out) {
  out += "</tbody>\n</table></div>\n"sv;
}

void append_change_row(std::string& out, const SiteView& site, const Change& c) {
  out += "<tr><td>"sv;
  append_subject(out, site, c);
  out += "</td><td><span class=\"verdict "sv;
  out += c.breaking ? "breaking"sv : "compatible"sv;
  out += "\">"sv;
  append_html(out, c.verdict);
  out += "</span></td><td>"sv;
  append_html(out, c.text);
  out += "</td><td class=\"text\">"sv;
  append_html(out, c.reason);
  out += "</td></tr>\n"sv;
}

}  // namespace

// Part p shows changes p * kChangesPerPart up to the next multiple, cut at the total; with 100 per
// part and 250 changes, part 2 shows indices 200 to 249.
void changes_page(std::string& out, const SiteView& site, std::size_t part) {
  const Comparison& comparison = *site.schema.comparison;
  const std::vector<Change>& changes = comparison.changes;
  const std::size_t parts = page_parts(kChangesPage, site);
  const std::size_t begin = part * kChangesPerPart;
  const std::size_t end = std::min(changes.size(), begin + kChangesPerPart);
  page_start(out, site, part == 0 ? "Changes" : "Changes, part " + std::to_string(part + 1), "",
             false);
  out += "<h1>Changes</h1>\n<p class=\"facts\">"sv;
  append_tally(out, comparison);
  out += "</p>\n"sv;
  // Labels a part by its 1-based range with an en dash, such as "changes 201–250".
  auto label = [&](std::size_t p) {
    const std::size_t first = p * kChangesPerPart;
    out += "changes "sv;
    append_number(out, first + 1);
    out += "\xE2\x80\x93"sv;
    append_number(out, std::min(changes.size(), first + kChangesPerPart));
  };
  append_parts_nav(out, "changes", parts, part, kChangesPage.file, kChangesPage.stem, label);
  // With no changes, the note is written and the loop below writes no rows.
  if (changes.empty()) {
    out += "<p class=\"none\">Nothing changed since <code>"sv;
    append_html(out, comparison.old_name);
    out += "</code>.</p>\n"sv;
  }
  for (std::size_t i = begin; i < end; ++i) {
    // A table opens at the part's first row and again where breaking turns to compatible. Because
    // the changes are partitioned, a part holds at most two tables.
    if (i == begin || changes[i].breaking != changes[i - 1].breaking) {
      if (i != begin) append_section_end(out);
      append_section_start(out, changes[i].breaking);
    }
    append_change_row(out, site, changes[i]);
  }
  // The last table is closed only if a row was written.
  if (begin < end) append_section_end(out);
  page_end(out);
}

// Pages of sites that do not compare get no changes section.
void append_record_changes(std::string& out, const SiteView& site, std::uint32_t number) {
  if (!site.schema.comparison) return;
  const Comparison& comparison = *site.schema.comparison;
  out += "<h2 id=\"changes\">Changes</h2>\n"sv;
  const std::span<const std::uint32_t> own = changes_of(comparison, number);
  if (own.empty()) {
    out += "<p class=\"none\">No changes since <code>"sv;
    append_html(out, comparison.old_name);
    out += "</code>.</p>\n"sv;
    return;
  }
  out += "<ul class=\"changes\">\n"sv;
  for (std::uint32_t i : own) {
    const Change& c = comparison.changes[i];
    out += "<li><span class=\"verdict "sv;
    out += c.breaking ? "breaking\">breaking"sv : "compatible\">compatible"sv;
    out += "</span> "sv;
    append_html(out, c.verdict);
    out += ": "sv;
    append_html(out, c.text);
    out += " <span class=\"why\">("sv;
    append_html(out, c.reason);
    out += ")</span></li>\n"sv;
  }
  // The link climbs two folders, from records/<folder>/ back to the site's root.
  out += "</ul>\n<p><a href=\"../../"sv;
  out += kChangesPage.file;
  out += "\">Every change since <code>"sv;
  append_html(out, comparison.old_name);
  out += "</code></a></p>\n"sv;
}

// The mark reads "added" when any of the record's changes is a record-level "added", and it takes
// the breaking class when any change breaks; otherwise it reads "changed" with the compatible
// class.
void append_change_mark(std::string& out, const SiteView& site, std::uint32_t number) {
  if (!site.schema.comparison) return;
  const Comparison& comparison = *site.schema.comparison;
  const std::span<const std::uint32_t> own = changes_of(comparison, number);
  if (own.empty()) return;
  bool added = false, breaking = false;
  for (std::uint32_t i : own) {
    const Change& c = comparison.changes[i];
    added |= c.subject == Change::Subject::record && c.verdict == "added";
    breaking |= c.breaking;
  }
  out += " <a class=\"mark "sv;
  out += breaking ? "breaking"sv : "compatible"sv;
  out += "\" href=\""sv;
  append_record_href(out, "records/", number);
  out += "#changes\">"sv;
  out += added ? "added"sv : "changed"sv;
  out += "</a>"sv;
}

// The same tally as the changes page, as a link to it, for sites that compare.
void append_changes_summary(std::string& out, const SiteView& site) {
  if (!site.schema.comparison) return;
  out += "<p class=\"changes\"><a href=\""sv;
  out += kChangesPage.file;
  out += "\">"sv;
  append_tally(out, *site.schema.comparison);
  out += "</a></p>\n"sv;
}

}  // namespace docsite
