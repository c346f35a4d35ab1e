// Index sort: the permutation that orders an array of keys, found by a
// heapsort on the index so that the keys never move.
#include <span>
#include <stdexcept>
#include <string>

#include "store/index_sort.h"

namespace numeric {

// indx(1..n) becomes a permutation of 1..n with arrin(indx(1)) <= ... <=
// arrin(indx(n)); keys are compared only by a strict less-than, and the
// order among equal keys is the heapsort's own.
void indexx(int32_t n, std::span<const float> arrin, std::span<int32_t> indx) {
  if (n < 1) return;
  if (static_cast<size_t>(n) > arrin.size() || static_cast<size_t>(n) > indx.size())
    throw std::out_of_range("indexx: " + std::to_string(n) + " keys do not fit the arrays");
  // 1-based element access, as the steps count.
  auto key = [&](int32_t k) { return arrin[static_cast<size_t>(k - 1)]; };
  auto ix = [&](int32_t k) -> int32_t& { return indx[static_cast<size_t>(k - 1)]; };

  for (int32_t j = 1; j <= n; ++j) ix(j) = j;
  // A single key is already in order; the heap steps below need two.
  if (n == 1) return;

  int32_t l = n / 2 + 1;
  int32_t ir = n;
  for (;;) {
    int32_t t;
    if (l > 1) {
      // Building the heap: sift the next parent down.
      --l;
      t = ix(l);
    } else {
      // Taking the heap apart: the largest goes to the end.
      t = ix(ir);
      ix(ir) = ix(1);
      --ir;
      if (ir == 1) {
        ix(1) = t;
        return;
      }
    }
    const float q = key(t);
    // j runs in 64 bits: doubling a position near the top of a huge array
    // must not wrap.
    int32_t i = l;
    int64_t j = int64_t{l} + l;
    while (j <= ir) {
      const int32_t c = static_cast<int32_t>(j);
      if (c < ir && key(ix(c)) < key(ix(c + 1))) ++j;
      const int32_t k = static_cast<int32_t>(j);
      if (q < key(ix(k))) {
        ix(i) = ix(k);
        i = k;
        j += j;
      } else {
        break;
      }
    }
    ix(i) = t;
  }
}

}  // namespace numeric
