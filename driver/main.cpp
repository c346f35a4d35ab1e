// scalerep: the console report program of the suite. It clears the object
// store, runs one report run on the commands of standard input, and stops
// with exit status 0.
#include "driver/driver.h"
#include "store/store.h"
#include "layout/layout.h"

int main() {
  store::mxtclr(500000);
  driver::exout2();
  layout::close_all();
  return 0;
}
