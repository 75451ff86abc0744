// SCHEMAC: compiles a data definition source into a .dbd definition file and a C header.
#include "compiler/driver.h"
#include "compiler/help.h"

int main(int argc, char** argv) {
  return shell::run_main(
      schemac::PROGRAM, argc, argv,
      [](const std::vector<std::string>& args, shell::Streams& streams, io::FileSystem& fs) {
        return schemac::run_schemac(args, streams.out, fs);
      });
}
