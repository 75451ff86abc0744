// The one layout of a source: comments first as they stand, the prefix statement, then each
// struct with its brace and body indented by four spaces, one statement per line:
//
//   prefix lib;
//
//   /* A branch owns its copies. */
//   struct branch
//       {
//       key int branch_no;
//       char name[40];   (a comment after a statement stays on its line)
//       connect copy key shelf_mark;
//       };
//
// Only the blanks between tokens change, so the compiler reads the same tokens and writes the
// same files. A blank line in the source between two lines is kept (as one), since it decides
// whether a comment describes the declaration below it; every top-level statement is
// preceded by one.
#pragma once

#include <optional>
#include <string>

#include "ddl/analysis.h"

namespace ddltool {

// `whole` (analysed into `analysis`) in its layout, or nothing when it has errors: a source
// that does not compile is left as it is. Bytes after an end marker are kept as they are.
[[nodiscard]] std::optional<std::string> format_source(const ddl::Analysis& analysis,
                                                       std::string_view whole);

}  // namespace ddltool
