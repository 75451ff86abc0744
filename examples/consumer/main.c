/* The consumer's program: it fills the structs that the generated headers declare and reads
   the header of the compiled definition file, then prints what it found, so that a check can
   tell that both outputs are there and current. */
#include <stdio.h>
#include <string.h>

#include "shop.h"
#include "stock.h"

static unsigned u16_at(const unsigned char* bytes, size_t at) {
  return (unsigned)bytes[at] | (unsigned)bytes[at + 1] << 8;
}

int main(void) {
  struct order order;
  struct item item;
  struct shelf shelf;
  unsigned char header[128];
  FILE* dbd;

  memset(&order, 0, sizeof order);
  memset(&item, 0, sizeof item);
  memset(&shelf, 0, sizeof shelf);
  order.number = 1001;
  item.qty = 3;
  shelf.capacity = 40;
  printf("order %ld: note holds %u characters\n", order.number, (unsigned)sizeof order.note);
  printf("item: qty %u; shelf: label holds %u characters, capacity %u\n", item.qty,
         (unsigned)sizeof shelf.label, shelf.capacity);

  dbd = fopen(SHOP_DBD, "rb");
  if (!dbd || fread(header, 1, sizeof header, dbd) != sizeof header) {
    fprintf(stderr, "cannot read %s\n", SHOP_DBD);
    return 1;
  }
  fclose(dbd);
  printf("definition: prefix %.5s, %u records, %u connections, %u fields\n",
         (const char*)header + 104, u16_at(header, 96), u16_at(header, 98), u16_at(header, 102));
  return 0;
}
