// The header file generator: one C struct per record, in name order, with one member per
// field in declaration order; and the step that writes it to "<base>.h".
#pragma once

#include <string>

#include "compiler/diagnostics.h"
#include "ddl/analysis.h"
#include "io/output_file.h"

namespace schemac {

std::string build_header_text(const ddl::Analysis& analysis);

// Writes the text to the output file piece by piece, left finished but not committed. A
// failure is reported ("opening" or "writing header output file") and stops the compilation.
void write_header_file(const ddl::Analysis& analysis, io::OutputFile& file,
                       Diagnostics& diagnostics);

// Reports a failed write or close of the header file and stops.
[[noreturn]] void stop_writing_header(int error, Diagnostics& diagnostics);

}  // namespace schemac
