// SCHEMAC: compiles a data definition source into a .dbd definition file and a C header.
#include <cstdio>

#include "compiler/driver.h"

int main(int argc, char** argv) {
  io::Console console(stdout);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = schemac::run_schemac(args, console, io::real_file_system());
  return io::end_program(console, "SCHEMAC", status, 1);
}
