// Numerical routines: the eigen solver with its quotient guard, the uniform
// and normal random number generators, and the index sort (declared beside
// the store, which uses it for its directory listing).
#pragma once

#include <cstdint>
#include <span>

#include "store/index_sort.h"
#include "store/view.h"

namespace numeric {

// Uniform random number in [0, 1]; advances the caller's seed.
float urand(int32_t& iseed);
// Two independent standard normal values by the polar method.
void norand(int32_t& iseed, float& g1, float& g2);

// Whether x / y may be formed: 1 would overflow (or y = 0), 2 fine, 3 would
// underflow.
void odvchk(float x, float y, int32_t& iflag);

// The nr largest eigenvalues of the symmetric matrix a (leading dimension nm,
// order n, both triangles filled; destroyed) in ev, descending, and unit
// eigenvectors of the nv largest in the columns of vec. The seed is advanced
// for random start vectors of close eigenvalues. w1..w6 hold n reals, w7
// n + 2, iw8 n integers.
void givho1(int32_t nm, int32_t n, store::RealView a, int32_t nr, store::RealView ev, int32_t nv,
            store::RealView vec, int32_t& iseed, store::RealView w1, store::RealView w2,
            store::RealView w3, store::RealView w4, store::RealView w5, store::RealView w6,
            store::RealView w7, store::IntView iw8);

}  // namespace numeric
