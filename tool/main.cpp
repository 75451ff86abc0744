// DBDTOOL: checks, explains, draws and compares .dbd definition files.
#include <cstdio>

#include "tool/dbdtool.h"

int main(int argc, char** argv) {
  io::Console console(stdout);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = dbdtool::run_dbdtool(args, console, io::real_file_system());
  return io::end_program(console, "DBDTOOL", status, 2);
}
