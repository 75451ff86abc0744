// An analysis's diagnostics as the lines the compiler prints for them, in order: what two
// analyses are compared by when their diagnostics must read the same.
#pragma once

#include <string>
#include <vector>

#include "ddl/analysis.h"

namespace ddl_test {

inline std::vector<std::string> printed(const ddl::Analysis& a) {
  std::vector<std::string> lines;
  for (const ddl::Diagnostic& d : a.diagnostics)
    lines.push_back(ddl::printed_line(d));
  return lines;
}

}  // namespace ddl_test
