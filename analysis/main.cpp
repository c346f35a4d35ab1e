// tavex3: the analysis program of the suite. It sets aside the work area
// (500000 words, or the --work value), clears the object store and hands
// control to the analysis driver. A bad option ends it with status 2 before
// anything is read.
#include "analysis/mother.h"
#include "store/store.h"
#include "layout/layout.h"

int main(int argc, char** argv) {
  int32_t words = 0;
  if (!store::take_work_option(argc, argv, "tavex3", words)) return 2;
  store::mxtclr(words);
  analysis::mother();
  layout::close_all();
  return 0;
}
