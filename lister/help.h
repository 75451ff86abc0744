// CATVIEW as the program shell knows it: the usage line a wrong command line gets, and the
// rest of what --help prints after it.
#pragma once

#include "shell/program.h"

namespace catview {

inline constexpr shell::Program PROGRAM = {
    "CATVIEW", "Usage: CATVIEW filename.dbd\n",
    "Lists a database definition file: its prefix, its four counts and its record, owner,\n"
    "member and field tables. The name is used as it is; no extension is added.\n"
    "Exit status: 0 when the file was listed, 1 for a wrong command line or a file that\n"
    "cannot be read or is damaged.\n"
    "CATVIEW --version prints the version. Manual pages: CATVIEW(1), dbd(5).\n",
    1};

}  // namespace catview
