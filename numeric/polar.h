// One trial of the polar method: a pair of uniform values in, a pair of
// standard normal values out when the pair lies inside the unit circle.
#pragma once

namespace numeric {

// u1 and u2 are values of urand: multiples of 2^-31 in [0, 1]. Returns
// whether the pair is accepted; only then are g1 and g2 set.
//   g1 = 2*u1 - 1 and g2 = 2*u2 - 1 are stored in single precision;
//   w = g1^2 + d^2, d being the unrounded second difference, is compared
//   with 1 exactly and kept rounded to single precision for the factor.
// A pair with w > 1 is rejected, and so is the pair with w = 0 (both values
// 0.5), whose factor would be ln 0 / 0.
bool polar_pair(float u1, float u2, float& g1, float& g2);

}  // namespace numeric
