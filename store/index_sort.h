// The index sort: the permutation that orders an array of keys. It works on
// plain spans and needs nothing of the store, so that both the store (its
// directory listing) and the numerical routines can use it.
#pragma once

#include <cstdint>
#include <span>

namespace numeric {

// Permutation indx of 1..n that puts arrin in ascending order (heapsort on
// the index); n = 1 gives (1), n < 1 does nothing.
void indexx(int32_t n, std::span<const float> arrin, std::span<int32_t> indx);

}  // namespace numeric
