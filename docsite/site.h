// The documentation site of a schema: which files it has and what each holds. The writer
// only makes bytes; where they go is the sink's business (a folder written all or nothing, or
// memory in the tests).
//
// The site, every path relative to its folder: the files of the page table (page_table.h),
// each in one part or in parts (FILE, then STEM-N.html from N = 2), and
// (the changes page only where the site compares with an older version), and
//   records/F/N.html         one page per record, N its record number: names may hold bytes
//                            that no file name or URL can, the number never does; F is N
//                            divided by kRecordsPerFolder, so that no folder holds more than
//                            that many pages and several writers make pages at once, each in
//                            folders of its own
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docsite/model.h"
#include "io/status.h"

namespace docsite {

// Parts of the lists: at the format's limits (65,535 records or connections) one page would
// hold every row; a part keeps a page small enough to open at once.
constexpr std::size_t kRecordsPerPart = 500;
constexpr std::size_t kConnectionsPerPart = 1000;
constexpr std::size_t kSourceLinesPerPart = 2000;
constexpr std::size_t kChangesPerPart = 1000;
// Record pages per folder of records/: the kernel makes the files of one folder one after
// the other (it locks the folder for each), and those of several folders at once.
constexpr std::uint32_t kRecordsPerFolder = 1000;
constexpr std::uint32_t record_folder(std::uint32_t number) {
  return number / kRecordsPerFolder;
}

class SiteSink {
 public:
  virtual ~SiteSink() = default;
  // Each returns what failed, if anything. Every folder is added before any file. With more than
  // one writer, add_file is called from that many threads at once, mostly each with files of
  // folders that no other thread writes to (several share a folder only where the folders are fewer
  // than the writers); add_folder only ever from one.
  virtual io::Status add_folder(std::string_view path) = 0;
  virtual io::Status add_file(std::string_view path, std::string_view bytes) = 0;
};

// The site's pages as HTML (the stylesheet and search beside them) or as Markdown files with
// SVG drawings (markdown.h).
enum class SiteFormat { html, markdown };

// Writes every file of the site of `schema` to `sink`, stopping at the first failure, which
// it returns (success when every file was taken). The pages are made and handed over
// by up to `writers` threads, the shared pages by one of them and the record pages a folder
// (or a part of one) at a time; the files are the same bytes whatever the number. The schema is
// taken by value: its text is cleaned in place, so a caller that hands over its own pays for no
// copy.
io::Status write_site(Schema schema, SiteSink& sink, unsigned writers = 1,
                      SiteFormat format = SiteFormat::html);

// What a path relative to a site's folder names in some site of either format: one of its folders
// (records/ and records/F), one of its files, or nothing a site has. A folder the site is written
// into is replaced only when everything in it is one of these, so that nothing a user put beside
// the pages (a CNAME, an image, the source) is removed with them.
enum class SiteEntry { none, folder, file };
SiteEntry site_entry(std::string_view path);

}  // namespace docsite
