/* The floor of the compiler: the least that any compiler of the language must do for one
 * source, written in C and linked against the C library only, so that it starts as quickly as
 * a program can. It prints a banner of three lines, loads the source whole (open, fstat, one
 * buffer, one read), makes one pass over its bytes counting line feeds, and writes the two
 * outputs at the sizes the compiler wrote them: the definition file through unbuffered writes
 * of 64 KiB blocks, the header through a buffered stream.
 *
 *   floor_compile SOURCE OUT1 SIZE1 OUT2 SIZE2
 */
#define _POSIX_C_SOURCE 200809L /* open's O_CLOEXEC under strict C11 */

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { BLOCK = 64 * 1024 };

/* Where the line count goes, so that the pass over the bytes is not optimised away. */
volatile size_t g_lines;

static void fail(const char* what, const char* path) {
  fprintf(stderr, "floor_compile: %s %s: %s\n", what, path, strerror(errno));
  exit(1);
}

static size_t parse_count(const char* text) {
  char* end = NULL;
  unsigned long long value = strtoull(text, &end, 10);
  if (end == text || *end != '\0') {
    fprintf(stderr, "floor_compile: bad byte count \"%s\"\n", text);
    exit(2);
  }
  return (size_t)value;
}

/* open, fstat, one buffer of the reported length, one read. */
static char* load_source(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open", path);
  struct stat info;
  if (fstat(fd, &info) != 0) fail("fstat", path);
  *size = (size_t)info.st_size;
  char* bytes = malloc(*size + 1);
  if (!bytes) fail("malloc", path);
  ssize_t got = read(fd, bytes, *size);
  if (got < 0 || (size_t)got != *size) fail("read", path);
  close(fd);
  return bytes;
}

static size_t count_lines(const char* bytes, size_t size) {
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

static void write_stream(const char* path, size_t size) {
  static char block[BLOCK];
  FILE* out = fopen(path, "w");
  if (!out) fail("fopen", path);
  while (size > 0) {
    size_t piece = size < BLOCK ? size : BLOCK;
    if (fwrite(block, 1, piece, out) != piece) fail("fwrite", path);
    size -= piece;
  }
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
  char* source = load_source(argv[1], &size);
  g_lines = count_lines(source, size);
  write_blocks(argv[2], parse_count(argv[3]));
  write_stream(argv[4], parse_count(argv[5]));
  free(source);
  return 0;
}
