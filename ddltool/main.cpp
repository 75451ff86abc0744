// DDLTOOL: the language server, checker and formatter of data definition sources.
#include <cstdio>

#include "ddltool/ddltool.h"

int main(int argc, char** argv) {
  io::Console console(stdout);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = ddltool::run_ddltool(args, console, io::real_file_system(), 0);
  return io::end_program(console, "DDLTOOL", status, 2);
}
