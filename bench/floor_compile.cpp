// The floor of the compiler: reads the source whole and writes two files of the sizes that
// the compiler wrote for it.
//
//   floor_compile SOURCE OUT1 SIZE1 OUT2 SIZE2
#include "floor_io.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: floor_compile SOURCE OUT1 SIZE1 OUT2 SIZE2\n");
    return 2;
  }
  std::vector<char> source = floor_io::read_whole(argv[1]);
  for (int i = 2; i <= 4; i += 2) {
    int fd = ::open(argv[i], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) floor_io::fail("open", argv[i]);
    floor_io::write_bytes(fd, floor_io::parse_count(argv[i + 1]), argv[i]);
    if (::close(fd) != 0) floor_io::fail("close", argv[i]);
  }
  return source.empty() ? 1 : 0;
}
