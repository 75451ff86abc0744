// DBDTOOL: checks, explains, draws and compares .dbd definition files.
#include "dbdtool/dbdtool.h"

int main(int argc, char** argv) {
  return shell::run_main(
      dbdtool::program(), argc, argv,
      [](const std::vector<std::string>& args, shell::Streams& streams, io::FileSystem& fs) {
        return dbdtool::run_dbdtool(args, streams.out, streams.err, fs);
      });
}
