// CATVIEW: prints the contents of a .dbd definition file.
#include <unistd.h>

#include <cstdio>

#include "lister/lister.h"

int main(int argc, char** argv) {
  io::Console console(stdout);
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto names =
      ::isatty(STDOUT_FILENO) ? catview::NameBytes::terminal_safe : catview::NameBytes::as_stored;
  int status = catview::run_catview(args, console, io::real_file_system(), names);
  return io::end_program(console, "CATVIEW", status, 1);
}
