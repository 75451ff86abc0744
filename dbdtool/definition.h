// The shared part of DBDTOOL: loading a definition file with a clear message on failure,
// decoding it with its first fault told, and the way names and types are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbd/compare.h"
#include "dbd/definition.h"
#include "io/console.h"
#include "io/file_io.h"

namespace dbdtool {

// Loads the whole file. On failure prints "PATH: why" and returns nothing. A file larger
// than any definition can be is refused before it is read.
[[nodiscard]] std::optional<std::string> load_definition(io::FileSystem& fs, io::Console& out,
                                                         const std::string& path);

// The decoded definition, in the format library; DBDTOOL's commands use its names.
using dbd::Connection;
using dbd::Definition;
using dbd::Field;
using dbd::Record;

// Decodes the image (see dbd::decode_definition); when it is not sound, prints
// "PATH: offset N: rule: detail" for its first fault and a line that says so, on `err`, and
// returns nothing.
[[nodiscard]] std::optional<Definition> read_definition(std::string_view image, io::Console& err,
                                                        const std::string& path);

// Prints "PATH: FAULT" and the line that tells the file is not sound, on `err`.
void report_unsound(const std::string& path, std::string_view fault, io::Console& err);

// How names and types are shown (dbd/compare.h): type_name, printable.
using dbd::printable;
using dbd::type_name;

}  // namespace dbdtool
