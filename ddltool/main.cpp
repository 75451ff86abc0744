// DDLTOOL: the language server, checker and formatter of data definition sources.
#include <cstdio>

#include "ddltool/ddltool.h"

int main(int argc, char** argv) {
  io::Console console(stdout), errors(stderr);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = ddltool::run_ddltool(args, console, errors, io::real_file_system(), 0);
  errors.flush();
  return io::end_program(console, "DDLTOOL", status, 2);
}
