// The definition file writer: the analysis of a source without errors as the bytes of its .dbd
// file, and the step that writes them to "<base>.dbd".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "compiler/diagnostics.h"
#include "ddl/analysis.h"
#include "io/output_file.h"

namespace schemac {

// The whole file image: header (with the banner), records in name order, owners, members
// and fields. The bytes are not zeroed first, as the entries' encoders write every byte.
struct DbdImage {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes.get()), size}; }
};
DbdImage build_dbd_image(const ddl::Analysis& analysis);

// Writes the image to the output file, which is left finished but not committed. A failure
// is reported ("opening" or "writing" with the file's name) and stops the compilation.
void write_dbd_file(const ddl::Analysis& analysis, io::OutputFile& file, Diagnostics& diagnostics);

// Reports a failed write of the .dbd file (`error` is the C library's error number) and stops.
[[noreturn]] void stop_writing_dbd(const io::OutputFile& file, int error, Diagnostics& diagnostics);

}  // namespace schemac
