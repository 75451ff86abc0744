/* layout: prints the layout of a definition file through libdbd, one line per record (its
 * number, name, length and how many owners, members and fields it has) and one per field (its
 * record, name, type, length, dimension and key number), with the columns CATVIEW shows them in.
 * Plain C99; built with pkg-config or with the CMake package (see CMakeLists.txt).
 * Usage: layout FILE.dbd */
#include <dbd.h>
#include <stdio.h>

int main(int argc, char **argv) {
  dbd_definition *schema = NULL;
  dbd_diagnostic why;
  uint16_t n, i;

  if (argc != 2) {
    fprintf(stderr, "usage: layout FILE.dbd\n");
    return 2;
  }
  if (dbd_open_file(argv[1], DBD_BORROW, NULL, &schema, &why) != DBD_OK) {
    fprintf(stderr, "%s: %s\n", argv[1], why.text);
    return 1;
  }
  printf("libdbd %lu, format %s, prefix %.*s\n", dbd_version_number(), dbd_format_version(),
         (int)dbd_prefix(schema).length, dbd_prefix(schema).data);
  for (n = 0; n < dbd_record_count(schema); n++) {
    dbd_record r = dbd_record_at(schema, n);
    printf("record %u %.*s %u %u %u %u\n", (unsigned)r.number, (int)r.name.length, r.name.data,
           (unsigned)r.length, (unsigned)r.owner_count, (unsigned)r.member_count,
           (unsigned)r.field_count);
    for (i = 0; i < r.field_count; i++) {
      dbd_field f = dbd_field_at(schema, n, i);
      printf("field %.*s|%.*s|%.*s|%u|%u|%s|%u\n", (int)r.name.length, r.name.data,
             (int)f.name.length, f.name.data, (int)f.type_name.length, f.type_name.data,
             (unsigned)f.length, (unsigned)f.dimension, f.is_key ? "Yes" : "No",
             (unsigned)f.key_number);
    }
  }
  dbd_close(schema);
  return 0;
}
