// What CATVIEW --help prints. The usage line is the one a wrong command line gets.
#pragma once

#include <string_view>

namespace catview {

inline constexpr std::string_view HELP_TEXT =
    "Usage: CATVIEW filename.dbd\n"
    "Lists a database definition file: its prefix, its four counts and its record, owner,\n"
    "member and field tables. The name is used as it is; no extension is added.\n"
    "Exit status: 0 when the file was listed, 1 for a wrong command line or a file that\n"
    "cannot be read or is damaged.\n"
    "CATVIEW --version prints the version. Manual pages: CATVIEW(1), dbd(5).\n";

}  // namespace catview
