// tavex3: the analysis program of the suite. It clears the object store for
// a work area of 500000 words and hands control to the analysis driver.
#include "analysis/mother.h"
#include "store/store.h"
#include "layout/layout.h"

int main() {
  store::mxtclr(500000);
  analysis::mother();
  layout::close_all();
  return 0;
}
