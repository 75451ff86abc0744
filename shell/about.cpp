// --help and --version.
#include "shell/about.h"

#include "dbd/dbd_format.h"

#ifndef SCHEMATOOLS_VERSION
#error "the build defines SCHEMATOOLS_VERSION from the project's version"
#endif

namespace about {

std::string_view toolset_version() {
  return SCHEMATOOLS_VERSION;
}

std::optional<int> answer_version(const std::vector<std::string>& args, std::string_view program,
                                  io::Console& out) {
  // Only a command line of exactly the one argument "--version" is answered. "--version" with
  // anything beside it returns nothing and leaves every argument to the program's own reading.
  if (args.size() == 1 && args[0] == "--version") {
    // The first line is, for example, "CATVIEW (schematools) 1.0.0"; the definition file version
    // follows on a line of its own.
    out.write(program);
    out.write(" (schematools) ");
    out.write(toolset_version());
    out.write("\nDefinition file version ");
    out.write(dbd::DB_VERSION);
    out.write("\n");
    return 0;
  }
  return std::nullopt;
}

}  // namespace about
