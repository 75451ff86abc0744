/* The floor of the lister: the least that any lister of a definition file must do, written in
 * C and linked against the C library only, so that it starts as quickly as a program can. It
 * loads the file whole (open, fstat, one buffer, one read), makes one pass over its bytes, and
 * writes as many bytes to standard output as the lister's report holds, through the buffered
 * stream in blocks of 64 KiB.
 *
 *   floor_list DBD_FILE REPORT_SIZE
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

/* Where the sum of the bytes goes, so that the pass over them is not optimised away. */
volatile unsigned g_sum;

static void fail(const char* what, const char* path) {
  fprintf(stderr, "floor_list: %s %s: %s\n", what, path, strerror(errno));
  exit(1);
}

static size_t parse_count(const char* text) {
  char* end = NULL;
  unsigned long long value = strtoull(text, &end, 10);
  if (end == text || *end != '\0') {
    fprintf(stderr, "floor_list: bad byte count \"%s\"\n", text);
    exit(2);
  }
  return (size_t)value;
}

/* open, fstat, one buffer of the reported length, one read. */
static unsigned char* load_file(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open", path);
  struct stat info;
  if (fstat(fd, &info) != 0) fail("fstat", path);
  *size = (size_t)info.st_size;
  unsigned char* bytes = malloc(*size + 1);
  if (!bytes) fail("malloc", path);
  ssize_t got = read(fd, bytes, *size);
  if (got < 0 || (size_t)got != *size) fail("read", path);
  close(fd);
  return bytes;
}

static unsigned sum_bytes(const unsigned char* bytes, size_t size) {
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i)
    sum += bytes[i];
  return sum;
}

static void write_report(size_t size) {
  static char block[BLOCK];
  memset(block, ' ', sizeof block);
  while (size > 0) {
    size_t piece = size < BLOCK ? size : BLOCK;
    if (fwrite(block, 1, piece, stdout) != piece) fail("fwrite", "standard output");
    size -= piece;
  }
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
