// SCHEMAC as the program shell knows it: the usage line a wrong command line gets, and the
// rest of what --help prints after it.
#pragma once

#include <string_view>

#include "shell/program.h"

namespace schemac {

inline constexpr std::string_view HELP_TEXT =
    "Usage: SCHEMAC filename(.ddl)\n"
    "Compiles the data definition source filename.ddl into the database definition file\n"
    "filename.dbd and the C header filename.h, written beside the source. A name that already\n"
    "ends in an extension of one to three characters is opened as it is.\n"
    "Errors and warnings are printed with their line numbers; with any error nothing is\n"
    "written and older outputs stay as they were.\n"
    "Exit status: 0 when both files were written, otherwise the number of errors (1 also for\n"
    "a wrong command line or a fatal stop).\n"
    "SCHEMAC --version prints the version. Manual pages: SCHEMAC(1), ddl(5), dbd(5).\n";

// The usage line is the first line of the help. The report is not the job: a reader that
// quits early leaves the outputs to be written.
inline constexpr std::string_view USAGE = HELP_TEXT.substr(0, HELP_TEXT.find('\n') + 1);
inline constexpr shell::Program PROGRAM = {"SCHEMAC", USAGE, HELP_TEXT.substr(USAGE.size()), 1,
                                           io::ReaderGone::does_not_matter};

}  // namespace schemac
