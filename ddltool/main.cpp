// DDLTOOL: the language server, checker, formatter and documentation of data definition
// sources.
#include "ddltool/ddltool.h"

int main(int argc, char** argv) {
  return shell::run_main(
      ddltool::program(), argc, argv,
      [](const std::vector<std::string>& args, shell::Streams& streams, io::FileSystem& fs) {
        return shell::guarded(streams.out, "DDLTOOL: out of memory\n", [&] {
          return ddltool::run_ddltool(args, streams.out, streams.err, fs, 0,
                                      streams.out_is_terminal, streams.err_is_terminal);
        });
      });
}
