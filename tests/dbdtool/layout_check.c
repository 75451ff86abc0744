/* Run-time check of DBDTOOL header: compiled (as C or C++) with a header and a table of its
   records, it reads the definition file named by argv[1] with its own decoder and compares
   every record's number and length and every field's offset and size with what the compiler
   laid out. The table, layout_table.inc, is written by the test:
     RECORD(tag)                        a record with fields
     FIELD(tag, member, position)       one of its fields
     EMPTY(tag)                         a record without fields
   It prints every mismatch and exits 1, or prints what it compared and exits 0. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "schema.h"
#include "schema.h" /* again: the include guard must make this harmless */

struct expected_record {
  const char *name;
  long number;
  size_t size; /* 0 for a record without fields */
};
struct expected_field {
  const char *record;
  long number;
  const char *name;
  size_t position, offset, size;
};

#define RECORD(tag) {#tag, tag##_RECORD, sizeof(struct tag)},
#define EMPTY(tag) {#tag, tag##_RECORD, 0},
#define FIELD(tag, member, position)
static const struct expected_record records[] = {
#include "layout_table.inc"
    {NULL, 0, 0}};
#undef RECORD
#undef EMPTY
#undef FIELD
#define RECORD(tag)
#define EMPTY(tag)
#define FIELD(tag, member, position)                                              \
  {#tag, tag##_RECORD, #member, position, offsetof(struct tag, member),           \
   sizeof(((struct tag *)0)->member)},
static const struct expected_field fields[] = {
#include "layout_table.inc"
    {NULL, 0, NULL, 0, 0, 0}};

static unsigned char image[7000000];
static size_t image_size;

static unsigned u16(size_t at) { return image[at] | (unsigned)image[at + 1] << 8; }
static size_t record_at(long n) { return 128 + 46 * (size_t)n; }
/* The field section follows the records (46 bytes), owners (4) and members (8). */
static size_t field_at(size_t n) {
  return 128 + 46 * (size_t)u16(96) + 4 * (size_t)u16(98) + 8 * (size_t)u16(100) + 40 * n;
}

static int mismatches;
static void mismatch(const char *what, const char *name, size_t file, size_t compiler) {
  printf("%s %s: file %lu, compiler %lu\n", what, name, (unsigned long)file,
         (unsigned long)compiler);
  ++mismatches;
}

int main(int argc, char **argv) {
  FILE *in = argc == 2 ? fopen(argv[1], "rb") : NULL;
  size_t n, checked_records = 0, checked_fields = 0;
  if (!in) return 2;
  image_size = fread(image, 1, sizeof image, in);
  fclose(in);
  if (image_size < 128) return 2;
  for (n = 0; records[n].name; ++n, ++checked_records) {
    size_t at = record_at(records[n].number);
    if (strcmp((const char *)image + at + 14, records[n].name) != 0)
      mismatch("record number of", records[n].name, 0, (size_t)records[n].number);
    if (u16(at + 12) != records[n].size) mismatch("size of", records[n].name, u16(at + 12), records[n].size);
  }
  for (n = 0; fields[n].name; ++n, ++checked_fields) {
    size_t rec = record_at(fields[n].number), first = u16(rec + 8), offset = 0, i;
    for (i = 0; i < fields[n].position; ++i) offset += u16(field_at(first + i) + 1);
    if (strcmp((const char *)image + field_at(first + fields[n].position) + 5, fields[n].name) != 0)
      mismatch("position of", fields[n].name, 0, fields[n].position);
    if (offset != fields[n].offset) mismatch("offset of", fields[n].name, offset, fields[n].offset);
    if (u16(field_at(first + fields[n].position) + 1) != fields[n].size)
      mismatch("size of", fields[n].name, u16(field_at(first + fields[n].position) + 1), fields[n].size);
  }
  printf("%lu records and %lu fields compared, %d mismatches\n", (unsigned long)checked_records,
         (unsigned long)checked_fields, mismatches);
  return mismatches ? 1 : 0;
}
