// The documentation site of a schema: which files it has and what each holds. The writer
// only makes bytes; where they go is the sink's business (a folder written all or nothing, or
// memory in the tests).
//
// The site, every path relative to its folder:
//   index.html               the prefix, the counts, the search box and the first part of
//                            the record list
//   list-N.html              the further parts of the record list, kRecordsPerPart records
//                            each (N from 2), linked from every part
//   connections.html         every connection with its owner, member and key field; further
//   connections-N.html       parts of kConnectionsPerPart connections as for the record list
//   records/N.html           one page per record, N its record number: names may hold bytes
//                            that no file name or URL can, the number never does
//   style.css, search.js     the stylesheet and the search code, the same for every schema
//   search-index.js          the names and descriptions that the search reads, as a script
//                            so that it loads from file:// without a server
#pragma once

#include <cstddef>
#include <string_view>

#include "docsite/model.h"

namespace docsite {

// Parts of the lists: at the format's limits (65,535 records or connections) one page would
// hold every row; a part keeps a page small enough to open at once.
constexpr std::size_t kRecordsPerPart = 500;
constexpr std::size_t kConnectionsPerPart = 1000;

class SiteSink {
 public:
  virtual ~SiteSink() = default;
  // Each returns 0 or the C library's error number of what failed. Folders are added before
  // the files in them.
  [[nodiscard]] virtual int add_folder(std::string_view path) = 0;
  [[nodiscard]] virtual int add_file(std::string_view path, std::string_view bytes) = 0;
};

// Writes every file of the site of `schema` to `sink`, stopping at the first failure, whose
// error number it returns (0 when every file was taken). The schema is taken by value: its
// text is cleaned in place, so a caller that hands over its own pays for no copy.
[[nodiscard]] int write_site(Schema schema, SiteSink& sink);

}  // namespace docsite
