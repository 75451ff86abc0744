/* A second program on the same schema, so that two targets share one compiled header. */
#include <stdio.h>

#include "shop.h"

int main(void) {
  struct order order;
  printf("%u\n", (unsigned)sizeof order.note);
  return 0;
}
