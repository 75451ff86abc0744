// CATVIEW: prints the contents of a .dbd definition file.
#include "lister/help.h"
#include "lister/lister.h"

int main(int argc, char** argv) {
  return shell::run_main(
      catview::PROGRAM, argc, argv,
      [](const std::vector<std::string>& args, shell::Streams& streams, io::FileSystem& fs) {
        // Control bytes in names become '?' only when standard output is a terminal; a file or
        // pipe gets every name byte as stored.
        return catview::run_catview(args, streams.out, fs,
                                    streams.out_is_terminal ? catview::NameBytes::terminal_safe
                                                            : catview::NameBytes::as_stored);
      });
}
