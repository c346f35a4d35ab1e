// scalerep: the console report program of the suite.
#include "store/store.h"

int main() {
  store::mxtclr(500000);
  // The report routine exout2 (command loop and commands) is not built yet:
  // until it is, the program clears the store and ends.
  return 0;
}
