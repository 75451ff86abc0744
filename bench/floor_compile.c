/* The floor of the compiler: the least that any compiler of the language must do for one
 * source, written in C and linked against the C library only, so that it starts as quickly as
 * a program can. It prints a banner of three lines, loads the source whole (open, fstat, one
 * buffer, one read), makes one pass over its bytes counting line feeds, and writes the two
 * outputs at the sizes the compiler wrote them: the definition file through unbuffered writes
 * of 64 KiB blocks, the header through a buffered stream.
 *
 *   floor_compile SOURCE OUT1 SIZE1 OUT2 SIZE2
 */
#define FLOOR_NAME "floor_compile"
#include "floor.h"

/* Where the line count goes, so that the pass over the bytes is not optimised away. */
volatile size_t g_lines;

static size_t count_lines(const unsigned char* bytes, size_t size) {
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i)
    lines += bytes[i] == '\n';
  return lines;
}

static void write_blocks(const char* path, size_t size) {
  static char block[BLOCK];
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail("open", path);
  while (size > 0) {
    size_t piece = size < BLOCK ? size : BLOCK;
    ssize_t put = write(fd, block, piece);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) fail("write", path);
    size -= (size_t)put;
  }
  if (close(fd) != 0) fail("close", path);
}

static void write_file_stream(const char* path, size_t size) {
  static char block[BLOCK];
  FILE* out = fopen(path, "w");
  if (!out) fail("fopen", path);
  write_stream(out, block, size, path);
  if (fclose(out) != 0) fail("fclose", path);
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: floor_compile SOURCE OUT1 SIZE1 OUT2 SIZE2\n");
    return 2;
  }
  printf("Data Definition Language Parser, Version 1.03\n%s\n\n",
         "Compiles a data definition into a database definition file and a C header");
  fflush(stdout);
  size_t size = 0;
  unsigned char* source = load_file(argv[1], &size);
  g_lines = count_lines(source, size);
  write_blocks(argv[2], parse_count(argv[3]));
  write_file_stream(argv[4], parse_count(argv[5]));
  free(source);
  return 0;
}
