// The floor of the lister: reads the definition file whole and writes as many bytes to
// standard output as the lister's report holds.
//
//   floor_list DBD_FILE REPORT_SIZE
#include "floor_io.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor_list DBD_FILE REPORT_SIZE\n");
    return 2;
  }
  std::vector<char> image = floor_io::read_whole(argv[1]);
  floor_io::write_bytes(STDOUT_FILENO, floor_io::parse_count(argv[2]), "standard output");
  return image.empty() ? 1 : 0;
}
