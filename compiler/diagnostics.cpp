// Printing the compiler's diagnostics.
#include "compiler/diagnostics.h"

namespace schemac {

bool Diagnostics::print(const ddl::Analysis& analysis) {
  for (const ddl::Diagnostic& d : analysis.diagnostics) {
    console_.write(ddl::printed_line(d));
    // A stopping diagnostic returns at once, so the out-of-memory line is never printed after it.
    if (d.stops) return true;
  }
  // Without a stopping diagnostic, only running out of memory stops the compilation, after every
  // diagnostic is printed.
  if (!analysis.out_of_memory) return false;
  console_.write(fatal::out_of_memory.text());
  return true;
}

}  // namespace schemac
