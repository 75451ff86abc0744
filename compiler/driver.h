// The compiler's driver: banner, command line, base name and source path, loading the source
// and running the phases in order. The program's main is a thin call to run_schemac, so tests
// run the whole compiler in process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"
#include "ddl/analysis.h"
#include "io/console.h"
#include "io/file_io.h"

namespace schemac {

// A one-line notice under the banner's first line.
inline constexpr std::string_view BANNER_NOTICE =
    "Compiles a data definition into a database definition file and a C header";

struct SourceNames {
  std::string base_name;    // the outputs are base_name + ".dbd" and base_name + ".h"
  std::string source_path;  // the file that is opened
};

// The argument carries an extension when it ends in '.' and one to three more characters;
// the base name is then everything before its last '.'. Otherwise ".ddl" is added.
SourceNames derive_names(std::string_view argument);

using ddl::MAX_SOURCE_SIZE;

// Loads the whole source, followed by the end marker, and tells which file it was. A failure
// prints its fatal message and stops the compilation.
io::Bytes load_source(io::FileSystem& fs, io::Console& console, Diagnostics& diagnostics,
                      const std::string& path, io::FileIdentity* identity = nullptr);

// Runs the compiler with the command-line arguments (without the program name) and returns
// the exit status: the error count, or 1 after a usage error or a fatal stop.
int run_schemac(const std::vector<std::string>& args, io::Console& console, io::FileSystem& fs);

}  // namespace schemac
