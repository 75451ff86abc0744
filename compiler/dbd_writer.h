// The definition file writer: the analysis of a source without errors as the bytes of its .dbd
// file, and the step that writes them to "<base>.dbd".
#pragma once

#include <string>

#include "compiler/diagnostics.h"
#include "ddl/analysis.h"
#include "io/output_file.h"

namespace schemac {

// The whole file image: header (with the banner), records in name order, owners, members
// and fields.
std::string build_dbd_image(const ddl::Analysis& analysis);

// Writes the image to the output file piece by piece; the file is left finished but not
// committed. A failure is reported ("opening" or "writing" with the file's name) and stops the
// compilation.
void write_dbd_file(const ddl::Analysis& analysis, io::OutputFile& file, Diagnostics& diagnostics);

// Reports a failed write of the .dbd file (`error` is the C library's error number) and stops.
[[noreturn]] void stop_writing_dbd(const io::OutputFile& file, int error, Diagnostics& diagnostics);

}  // namespace schemac
