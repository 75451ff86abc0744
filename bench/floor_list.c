/* The floor of the lister: the least that any lister of a definition file must do, written in
 * C and linked against the C library only, so that it starts as quickly as a program can. It
 * loads the file whole (open, fstat, one buffer, one read), makes one pass over its bytes, and
 * writes as many bytes to standard output as the lister's report holds, through the buffered
 * stream in blocks of 64 KiB.
 *
 *   floor_list DBD_FILE REPORT_SIZE
 */
#define FLOOR_NAME "floor_list"
#include "floor.h"

/* Where the sum of the bytes goes, so that the pass over them is not optimised away. */
volatile unsigned g_sum;

static unsigned sum_bytes(const unsigned char* bytes, size_t size) {
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i)
    sum += bytes[i];
  return sum;
}

static void write_report(size_t size) {
  static char block[BLOCK];
  memset(block, ' ', sizeof block);
  write_stream(stdout, block, size, "standard output");
  if (fflush(stdout) != 0) fail("fflush", "standard output");
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor_list DBD_FILE REPORT_SIZE\n");
    return 2;
  }
  size_t size = 0;
  unsigned char* image = load_file(argv[1], &size);
  g_sum = sum_bytes(image, size);
  write_report(parse_count(argv[2]));
  free(image);
  return 0;
}
