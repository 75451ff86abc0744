/* A third program on the same schema, through the portable header that DBDTOOL writes: its
   structs have the records' exact layout with today's compilers, so sizeof gives the length
   the definition file stores. */
#include <stdio.h>

#include "shop_records.h"

int main(void) {
  printf("record %d, order: %u bytes\n", order_RECORD, (unsigned)sizeof(struct order));
  return 0;
}
