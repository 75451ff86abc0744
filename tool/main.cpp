// DBDTOOL: checks, explains, draws and compares .dbd definition files.
#include <cstdio>

#include "tool/dbdtool.h"

int main(int argc, char** argv) {
  io::Console console(stdout), errors(stderr);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = dbdtool::run_dbdtool(args, console, errors, io::real_file_system());
  errors.flush();
  return io::end_program(console, "DBDTOOL", status, 2);
}
