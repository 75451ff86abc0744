// Printing the compiler's diagnostics.
#include "compiler/diagnostics.h"

#include <cstdarg>

namespace schemac {

bool Diagnostics::print(const ddl::Analysis& analysis) {
  for (const ddl::Diagnostic& d : analysis.diagnostics) {
    console_.write(ddl::printed_line(d));
    if (d.stops) return true;
  }
  if (!analysis.out_of_memory) return false;
  console_.write(fatal_text(Fatal::out_of_memory));
  return true;
}

void Diagnostics::fatal(Fatal which, ...) {
  va_list args;
  va_start(args, which);
  console_.vprint(fatal_text(which), args);
  va_end(args);
  throw FatalStop{1};
}

}  // namespace schemac
