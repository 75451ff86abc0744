// The answer every program gives to --version, in the program shell rather than
// the format library, which does no I/O. The toolset's version comes from
// the build (the project's version), so the programs say what the packages say; the
// definition file version beside it is the one the programs read and write.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/console.h"

namespace about {

// The toolset's version, e.g. "1.0.0".
std::string_view toolset_version();

// When the command line is exactly the one argument "--version", prints the version lines of
// `program` and returns the exit status 0. Any other command line gets nothing: the program
// goes on as it always has, so a source or file of any other name is still taken as one.
// (--help is the program shell's, which knows the usage text.)
std::optional<int> answer_version(const std::vector<std::string>& args, std::string_view program,
                                  io::Console& out);

}  // namespace about
