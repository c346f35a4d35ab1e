// The uniform generator urand (a linear congruential generator whose
// constants follow from the integer word length) and the polar-method
// normal generator norand.
#include <cassert>
#include <cmath>
#include <cstdint>

#include "numeric/numeric.h"
#include "numeric/polar.h"

namespace numeric {
namespace {

// Integer arithmetic of the generator wraps at 32 bits; it is done on
// unsigned words and converted back, which is exact two's complement.
int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

struct UrandConstants {
  int32_t m2 = 0;       // half the modulus
  int32_t m = 0;        // the doubled value that wrapped
  int32_t itwo = 2;     // doubling factor
  double halfm = 0.0;   // m2 as a double
  int32_t ia = 0;       // multiplier, 5 modulo 8
  int32_t ic = 0;       // odd increment
  int32_t mic = 0;      // (m2 - ic) + m2
  float s = 0.0f;       // scale onto the unit interval
};

// The constants are derived once, on the first call, from the word length:
// doubling 1 until the product wraps leaves half the modulus in m2.
UrandConstants urand_setup() {
  UrandConstants k;
  k.m = 1;
  do {
    k.m2 = k.m;
    k.m = wrap_mul(k.itwo, k.m2);
  } while (k.m > k.m2);
  k.halfm = static_cast<double>(k.m2);
  k.ia = 8 * static_cast<int32_t>(std::trunc(k.halfm * std::atan(1.0) * 0.125)) + 5;
  k.ic = 2 * static_cast<int32_t>(std::trunc(k.halfm * (0.5 - std::sqrt(3.0) / 6.0))) + 1;
  k.mic = (k.m2 - k.ic) + k.m2;
  k.s = static_cast<float>(0.5 / k.halfm);
  return k;
}

}  // namespace

float urand(int32_t& iseed) {
  static const UrandConstants k = urand_setup();
  iseed = wrap_mul(iseed, k.ia);
  if (iseed > k.mic) iseed = (iseed - k.m2) - k.m2;
  iseed = wrap_add(iseed, k.ic);
  if (iseed / 2 > k.m2) iseed = wrap_sub(wrap_sub(iseed, k.m2), k.m2);
  if (iseed < 0) iseed = wrap_add(wrap_add(iseed, k.m2), k.m2);
  const float r = static_cast<float>(iseed);
  return r * k.s;
}

bool polar_pair(float u1, float u2, float& g1, float& g2) {
  // Every urand value is K / 2^31 with an integer K, so 2u - 1 is an integer
  // over 2^30, and so is its single-precision rounding. On that grid the
  // squares and their sum are exact in 64-bit integers (at most 2^61).
  constexpr double kGrid = 1073741824.0;  // 2^30
  assert(u1 >= 0.0f && u1 <= 1.0f && u2 >= 0.0f && u2 <= 1.0f);
  const float h1 = 2.0f * u1 - 1.0f;
  const float h2 = 2.0f * u2 - 1.0f;
  const int64_t n1 = static_cast<int64_t>(static_cast<double>(h1) * kGrid);
  const int64_t d = static_cast<int64_t>((2.0 * static_cast<double>(u2) - 1.0) * kGrid);
  assert(static_cast<double>(n1) == static_cast<double>(h1) * kGrid);
  assert(static_cast<double>(d) == (2.0 * static_cast<double>(u2) - 1.0) * kGrid);
  const uint64_t sum = static_cast<uint64_t>(n1 * n1) + static_cast<uint64_t>(d * d);
  constexpr uint64_t kOne = uint64_t{1} << 60;
  if (sum > kOne || sum == 0) return false;
  // w rounded once to single precision; the scaling by 2^-60 is exact.
  const float w = static_cast<float>(sum) * 0x1p-60f;
  const float lnw = static_cast<float>(std::log(static_cast<double>(w)));
  const float f = static_cast<float>(std::sqrt(-2.0 * static_cast<double>(lnw) / static_cast<double>(w)));
  g1 = f * h1;
  g2 = f * h2;
  return true;
}

void norand(int32_t& iseed, float& g1, float& g2) {
  for (;;) {
    const float u1 = urand(iseed);
    const float u2 = urand(iseed);
    if (polar_pair(u1, u2, g1, g2)) return;
  }
}

}  // namespace numeric
