// scalerep: the console report program of the suite. It sets aside the work
// area (500000 words, or the --work value), clears the object store, runs one
// report run on the commands of standard input, and stops with exit status 0
// when no command failed and 1 when one did (after one line on standard
// error). A bad option ends it with status 2 before the run starts.
#include <malloc.h>

#include "driver/driver.h"
#include "store/store.h"
#include "layout/layout.h"

int main(int argc, char** argv) {
  int32_t words = 0;
  // The sample scores fill much of the work area: on 2 MB pages that takes
  // far fewer page faults.
  store::prefer_huge_work_pages();
  // The pictures of many samples take arrays of their scores one after
  // another: freed ones stay with the program for the next instead of going
  // back to the system and faulting in again (arrays up to 32 MB, the
  // largest the allocator keeps this way).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  if (!store::take_work_option(argc, argv, "scalerep", words)) return 2;
  store::mxtclr(words);
  const int status = driver::exout2();
  layout::close_all();
  return status;
}
