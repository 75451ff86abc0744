/* Never compiled: the schema it includes has errors, so its header is never made. */
#include "broken.h"

int main(void) {
  struct order order = {0};
  return (int)order.number;
}
