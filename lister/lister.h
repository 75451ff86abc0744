// The definition lister: loads a .dbd file whole, makes sure every entry its counts promise
// lies inside it, and prints the report: prefix, counts, and the record, owner, member and
// field tables. CATVIEW's main is a thin call to run_catview.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/console.h"
#include "io/fatal_stop.h"
#include "io/file_io.h"

namespace catview {

using io::FatalStop;

// Loads the whole file. A failure prints its fatal message and stops the lister.
io::Bytes load_definition_file(io::FileSystem& fs, io::Console& console, const std::string& path);

// What keeps an image from being listed safely, or nothing when it can be: too short for
// the sections its counts demand, a record number out of range, a name without its NUL.
[[nodiscard]] std::optional<std::string> find_listing_damage(std::string_view image);

// How the report shows the bytes of names and of the prefix. To a file or a pipe they go out
// as they are; on a terminal each control byte shows as '?', so that a crafted name cannot
// move the cursor, clear the screen or retitle the window.
enum class NameBytes { as_stored, terminal_safe };

// Prints the report of an image that find_listing_damage accepted.
void print_definition_report(std::string_view image, io::Console& console,
                             NameBytes names = NameBytes::as_stored);

// Runs the lister with the command-line arguments (without the program name) and returns
// the exit status.
int run_catview(const std::vector<std::string>& args, io::Console& console, io::FileSystem& fs,
                NameBytes names = NameBytes::as_stored);

}  // namespace catview
