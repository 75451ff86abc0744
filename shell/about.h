// The answers every program gives to --help and --version, in the program shell rather than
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

// When the command line is exactly the one argument "--help" or "--version", prints `help` or
// the version lines of `program` and returns the exit status 0. Any other command line gets
// nothing: the program goes on as it always has, so a source or file of any other name is
// still taken as one.
std::optional<int> answer_help_or_version(const std::vector<std::string>& args,
                                          std::string_view program, std::string_view help,
                                          io::Console& out);

}  // namespace about
