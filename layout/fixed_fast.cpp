// The short path of F fields.
//
// A finite double is m * 2^e with m odd. For shift = d + k from 0 to 27,
// v * 10^shift = m * 5^shift * 2^(e + shift); when m * 5^shift fits in 64
// bits, the whole number nearest to it (halfway away from zero) is one
// shift of that product with its remainder, and when that number fits in 64
// bits too, its digits go straight into the field two at a time. A real
// read from a 32-bit word has m < 2^24, so every such value with up to 16
// decimals and an integer part of up to about 19 digits takes this path.
#include "layout/fixed_fast.h"

#include <array>
#include <bit>
#include <cstring>

#include "layout/internal.h"

namespace layout {

namespace {

bool g_fast_paths = true;

constexpr int kMaxShift = 27;  // 5^27 < 2^63

constexpr std::array<uint64_t, kMaxShift + 1> make_pow5() {
  std::array<uint64_t, kMaxShift + 1> t{};
  uint64_t v = 1;
  for (size_t i = 0; i < t.size(); ++i) {
    t[i] = v;
    v *= 5;
  }
  return t;
}
constexpr auto kPow5 = make_pow5();

// The largest mantissa whose product with 5^i still fits in 64 bits.
constexpr std::array<uint64_t, kMaxShift + 1> make_max_mantissa() {
  std::array<uint64_t, kMaxShift + 1> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = UINT64_MAX / kPow5[i];
  return t;
}
constexpr auto kMaxMantissa = make_max_mantissa();

constexpr std::array<uint64_t, 20> make_pow10() {
  std::array<uint64_t, 20> t{};
  uint64_t v = 1;
  for (size_t i = 0; i < t.size(); ++i) {
    t[i] = v;
    v *= 10;
  }
  return t;
}
constexpr auto kPow10 = make_pow10();

// Number of decimal digits of n > 0.
inline int digit_count(uint64_t n) {
  // From the bit length: log10(2) ~ 1233 / 4096, then one comparison.
  const int bits = 64 - std::countl_zero(n);
  const int guess = (bits * 1233) >> 12;
  return guess + (guess < 20 && n >= kPow10[static_cast<size_t>(guess)] ? 1 : 0);
}

}  // namespace

void set_write_fast_paths(bool on) { g_fast_paths = on; }

bool put_fixed_short(char* p, int w, int d, double v, int64_t shift, bool plus) {
  if (!g_fast_paths || shift < 0 || shift > kMaxShift) return false;
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0x7ff) return false;  // not finite
  const int sh5 = static_cast<int>(shift);

  // n = v * 10^shift rounded to a whole number, halfway away from zero.
  uint64_t n = 0;
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  if (biased != 0 || m != 0) {
    int e;
    if (biased == 0) {
      e = -1074;
    } else {
      m |= uint64_t{1} << 52;
      e = biased - 1075;
    }
    const int tz = std::countr_zero(m);
    m >>= tz;
    e += tz;
    if (m > kMaxMantissa[static_cast<size_t>(sh5)]) return false;
    const uint64_t num = m * kPow5[static_cast<size_t>(sh5)];
    const int s = e + sh5;
    if (s >= 0) {
      // num * 2^s must stay below 2^64.
      if (s > std::countl_zero(num)) return false;
      n = num << s;
    } else if (s > -64) {
      const int down = -s;
      n = num >> down;
      const uint64_t rest = num & ((uint64_t{1} << down) - 1);
      if (rest >= uint64_t{1} << (down - 1)) ++n;
    } else if (s == -64) {
      n = num >> 63;  // the half is 2^63: num reaches it or not
    }
    // Below: num < 2^64 <= the half, n stays 0.
  }

  // The layout of the general writer: a zero result has no digits (and no
  // minus sign); up to d digits go after "0." (the zero dropped when only
  // it does not fit), more put the rest before the point.
  const int nd = n == 0 ? 0 : digit_count(n);
  const bool neg = v < 0 && n != 0;
  const int sign = (neg || plus) ? 1 : 0;
  const bool lead_zero = nd <= d;
  const int int_len = lead_zero ? 1 : nd - d;
  const int len = sign + int_len + 1 + d;
  bool drop_zero = false;
  if (len > w) {
    if (lead_zero && len - 1 == w) {
      drop_zero = true;
    } else {
      std::memset(p, '*', static_cast<size_t>(w));
      return true;
    }
  }

  // From the right end: d decimals, the point, the integer digits, the
  // sign, blanks.
  char* q = p + w;
  uint64_t x = n;
  int k = d;
  while (k >= 2) {
    const size_t pair = static_cast<size_t>(x % 100) * 2;
    x /= 100;
    q -= 2;
    q[0] = kDigitPairs[pair];
    q[1] = kDigitPairs[pair + 1];
    k -= 2;
  }
  if (k != 0) {
    *--q = static_cast<char>('0' + x % 10);
    x /= 10;
  }
  *--q = '.';
  if (!lead_zero) {
    q -= digits_before(x, q);
  } else if (!drop_zero) {
    *--q = '0';
  }
  if (sign) *--q = neg ? '-' : '+';
  while (q > p) *--q = ' ';
  return true;
}

}  // namespace layout
