// DBDTOOL: checks, explains, draws and compares definition files. Each command is a unit of
// its own; run_dbdtool reads the command line and picks one. The main program is a thin call
// to run_dbdtool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbd.hpp"
#include "dbd/compare.h"
#include "dbdtool/definition.h"
#include "io/console.h"
#include "io/file_io.h"
#include "shell/program.h"

namespace dbdtool {

// Exit statuses shared by every command.
inline constexpr int kOk = 0;
inline constexpr int kFound = 1;  // a fault, a failed load, or (diff) a breaking change
inline constexpr int kUsage = 2;

// Every command prints its result on `out` (standard output) and its refusals, load failures
// and usage errors on `err` (standard error), so that a result redirected to a file holds
// nothing but the result.

// check FILE...: "FILE: ok" or one line per violation on `out`; a file that cannot be loaded
// is named on `err`. 0 when every file is sound.
[[nodiscard]] int run_check(const std::vector<std::string>& files, io::Console& out,
                            io::Console& err, io::FileSystem& fs);

// json FILE: the definition, opened with libdbd, as a JSON document.
void write_json(const libdbd::Definition& definition, io::Console& out);

// dot FILE: the schema as a Graphviz diagram, a box per record, an arrow per connection.
void write_dot(const Definition& definition, io::Console& out);

// How the two write a name: a JSON string with its quotes, and the text of a diagram label.
// A sound file's names hold only printable bytes, but both escape every byte.
std::string json_string(std::string_view text);
std::string label_text(std::string_view text);

// annotate FILE: one line per field of every entry, as far as the bytes go, then the first
// violation. Returns 0 for a sound image and 1 otherwise.
[[nodiscard]] int annotate(std::string_view image, io::Console& out);

// header FILE: a C header whose structs have exactly the records' layout on today's
// compilers. Returns 0, or 1 (with one line per name on `err`) when the names cannot make a
// header.
[[nodiscard]] int write_header(const Definition& definition, io::Console& out, io::Console& err);

// ddl FILE: a source from which SCHEMAC writes the same file, byte for byte. Returns 0, or 1
// (with a line per entry that no source can give, on `err`) when there is none.
[[nodiscard]] int write_ddl(std::string_view image, const Definition& definition, io::Console& out,
                            io::Console& err, const std::string& path);

// lint FILE: one line per name or record that breaks SCHEMAC's header or misleads its users
// (duplicate field names, C or C++ keywords, names that are no C identifiers, records
// without fields). Returns 0 when there is none, else 1.
[[nodiscard]] int lint(const Definition& definition, io::Console& out);

// diff OLD NEW: the changes between two definitions (dbd/compare.h).
using dbd::Change;
using dbd::compare;
using dbd::Subject;

// Prints the changes and their tally; returns 1 when any is breaking, else 0.
int print_changes(const std::vector<Change>& changes, io::Console& out);

// DBDTOOL as the program shell knows it; the list of commands in its help comes from the
// table of commands.
const shell::Program& program();

// Runs DBDTOOL with the command-line arguments (without the program name).
int run_dbdtool(const std::vector<std::string>& args, io::Console& out, io::Console& err,
                io::FileSystem& fs);

}  // namespace dbdtool
