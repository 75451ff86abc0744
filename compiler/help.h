// What SCHEMAC --help prints. The usage line is the one a wrong command line gets.
#pragma once

#include <string_view>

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

}  // namespace schemac
