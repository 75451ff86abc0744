// The one layout of a source: comments first as they stand, the prefix statement, then each
// struct with its brace and body indented by four spaces, one statement per line:
//
//   prefix lib;
//
//   /* A branch owns its copies. */
//   struct branch
//       {
//       key int branch_no;
//       char name[40];                /* a comment after a statement stays on its line */
//       connect copy key shelf_mark;  /* and lines up with those of the lines next to it */
//       };
//
// Only the blanks between tokens change, so the compiler reads the same tokens and writes the
// same files. A blank line in the source between two lines is kept (as one), since it decides
// whether a comment describes the declaration below it, except before a closing brace; every
// top-level statement is preceded by one. The trailing comments of consecutive lines start in
// one column, one space after the longest code among them, unless the line would then pass
// kLineLimit columns: that comment stays one space after its code. A comment over several
// lines moves as a whole. The line ends are those of the source's first line (LF or CRLF),
// inside comments too.
#pragma once

#include <optional>
#include <string>

#include "ddl/analysis.h"

namespace ddltool {

// The columns that lining up a trailing comment may fill.
inline constexpr int kLineLimit = 100;

// `whole` (analysed into `analysis`) in its layout, or nothing when it has errors: a source
// that does not compile is left as it is. Bytes after an end marker are kept as they are.
[[nodiscard]] std::optional<std::string> format_source(const ddl::Analysis& analysis,
                                                       std::string_view whole);

}  // namespace ddltool
