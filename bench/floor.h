/* What both floors share: the C library only, a message and status 1 for a failed call, a
 * byte count from the command line, a file loaded whole (open, fstat, one buffer of the
 * reported length, one read) and a count of bytes written through a buffered stream in blocks
 * of 64 KiB. A floor defines FLOOR_NAME, the name its messages begin with, before including
 * this header, and includes it before any other.
 */
#ifndef FLOOR_H
#define FLOOR_H

#define _POSIX_C_SOURCE 200809L /* open's O_CLOEXEC under strict C11 */

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef FLOOR_NAME
#error "a floor defines FLOOR_NAME before it includes floor.h"
#endif

enum { BLOCK = 64 * 1024 };

static inline void fail(const char* what, const char* path) {
  fprintf(stderr, FLOOR_NAME ": %s %s: %s\n", what, path, strerror(errno));
  exit(1);
}

static inline size_t parse_count(const char* text) {
  char* end = NULL;
  unsigned long long value = strtoull(text, &end, 10);
  if (end == text || *end != '\0') {
    fprintf(stderr, FLOOR_NAME ": bad byte count \"%s\"\n", text);
    exit(2);
  }
  return (size_t)value;
}

/* open, fstat, one buffer of the reported length, one read. */
static inline unsigned char* load_file(const char* path, size_t* size) {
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

/* `size` bytes of `block` (BLOCK bytes long) to `out`, a block at a time. */
static inline void write_stream(FILE* out, const char* block, size_t size, const char* path) {
  while (size > 0) {
    size_t piece = size < BLOCK ? size : BLOCK;
    if (fwrite(block, 1, piece, out) != piece) fail("fwrite", path);
    size -= piece;
  }
}

#endif
