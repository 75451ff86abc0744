// SCHEMAC: compiles a data definition source into a .dbd definition file and a C header.
#include <cstdio>

#include "compiler/driver.h"

int main(int argc, char** argv) {
  // The report is not the job: a reader that quits early leaves the outputs to be written.
  io::outlive_the_reader();
  io::Console console(stdout);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = schemac::run_schemac(args, console, io::real_file_system());
  return io::end_program(console, "SCHEMAC", status, 1, io::ReaderGone::does_not_matter);
}
