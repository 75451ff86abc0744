// The site as Markdown files, for wikis and code hosts: the same content as the HTML pages in
// tables and lists that GitHub-flavoured Markdown renders, linked by relative paths, with the
// overview's drawings and each record's neighbourhood as SVG files beside the pages. Every
// name and comment goes through append_markdown, so none can break a table or bring markup.
//
// The files, every path relative to the site's folder: index.md (the description, the counts,
// the overview and the first part of the record list; then list-N.md), connections.md (then
// connections-N.md), overview.svg (then overview-N.svg, a file per drawing), and for each
// record records/F/N.md with its neighbourhood records/F/N.svg, F and N as in the HTML site.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace docsite {

struct SiteView;

// What the first line of index.md says, so that a folder holding such a site is known as one.
inline constexpr std::string_view kMarkdownMark = "<!-- Written by DDLTOOL doc. -->";

// The files of the site's own folder, rows of the page table (page_table.h).
void markdown_record_list(std::string& out, const SiteView& site, std::size_t part);
void markdown_connections(std::string& out, const SiteView& site, std::size_t part);
void markdown_drawing(std::string& out, const SiteView& site, std::size_t drawing);
// A record's page and its neighbourhood drawing.
void markdown_record_page(std::string& out, const SiteView& site, std::uint32_t number);
void markdown_neighbourhood(std::string& out, const SiteView& site, std::uint32_t number);

}  // namespace docsite
