// The short path of F fields.
//
// A finite double is m * 2^e with m odd. For shift = d + k from 0 to 27,
// v * 10^shift = m * 5^shift * 2^(e + shift); when m * 5^shift fits in 64
// bits, the whole number nearest to it (halfway away from zero) is one
// shift of that product with its remainder, and when that number fits in 64
// bits too, its digits go straight into the field two at a time. A real
// read from a 32-bit word has m < 2^24, so with up to 16 decimals every
// such value takes this path unless its rounded form, decimals included,
// has about 20 digits or more (a field that wide is rare, and asterisks in
// most layouts).
#include "layout/fixed_fast.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "layout/internal.h"

namespace layout {

namespace {

bool g_fast_paths = true;

constexpr int kMaxShift = 27;  // 5^27 < 2^63

// base^0, base^1, ..., base^(N - 1).
template <uint64_t Base, size_t N>
constexpr std::array<uint64_t, N> make_powers() {
  std::array<uint64_t, N> t{};
  uint64_t v = 1;
  for (size_t i = 0; i < N; ++i) {
    t[i] = v;
    if (i + 1 < N) v *= Base;
  }
  return t;
}
constexpr auto kPow5 = make_powers<5, kMaxShift + 1>();

// The largest mantissa whose product with 5^i still fits in 64 bits.
constexpr std::array<uint64_t, kMaxShift + 1> make_max_mantissa() {
  std::array<uint64_t, kMaxShift + 1> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = UINT64_MAX / kPow5[i];
  return t;
}
constexpr auto kMaxMantissa = make_max_mantissa();

constexpr auto kPow10 = make_powers<10, 20>();

// Number of decimal digits of n > 0.
inline int digit_count(uint64_t n) {
  // From the bit length: log10(2) ~ 1233 / 4096, then one comparison.
  const int bits = 64 - std::countl_zero(n);
  const int guess = (bits * 1233) >> 12;
  return guess + (guess < 20 && n >= kPow10[static_cast<size_t>(guess)] ? 1 : 0);
}

// Completes the field of n = v * 10^shift rounded, whose d decimals are
// already written from q = p + w - d: the point, int_part = n / 10^d before
// it, the sign and blanks on the left; asterisks instead when the field is
// too narrow.
inline bool finish(char* p, int w, int d, uint64_t int_part, char* q, bool neg, bool plus) {
  const int sign = (neg || plus) ? 1 : 0;
  const int int_len = int_part == 0 ? 1 : digit_count(int_part);
  const int len = sign + int_len + 1 + d;
  bool drop_zero = false;
  if (len > w) {
    if (int_part == 0 && len - 1 == w) {
      drop_zero = true;
    } else {
      std::memset(p, '*', static_cast<size_t>(w));
      return true;
    }
  }
  *--q = '.';
  if (int_part != 0) {
    q -= digits_before(int_part, q);
  } else if (!drop_zero) {
    *--q = '0';
  }
  if (sign) *--q = neg ? '-' : '+';
  while (q > p) *--q = ' ';
  return true;
}

inline void put_pair(char* q, uint32_t two_digits) {
  std::memcpy(q, kDigitPairs + 2 * two_digits, 2);
}

template <class T>
inline void store(char* q, T v) {
  std::memcpy(q, &v, sizeof v);
}

inline uint64_t pair_word(uint32_t two_digits) {
  uint16_t v;
  std::memcpy(&v, kDigitPairs + 2 * two_digits, 2);
  return v;
}

// The D decimals frac ending just before `end`, two digits at a time; the
// first of them.
template <int D>
inline char* put_decimals(char* end, uint32_t frac) {
  char* q = end;
  for (int k = 0; k < D / 2; ++k) {
    q -= 2;
    put_pair(q, frac % 100);
    frac /= 100;
  }
  if (D % 2 != 0) *--q = static_cast<char>('0' + frac);
  return q;
}

constexpr uint64_t kBlanks = 0x2020202020202020ull;

// The everyday field: d <= 8 decimals, fewer than nine integer digits and
// at least two columns before the point. The characters before the point
// are composed in one 64-bit word (eight digits, the leading zeros turned
// into blanks, the sign put in by masks) and stored with stores of fixed
// sizes: no branch depends on the value's sign or number of digits, which
// change from field to field, and nothing written is read back.
template <int D>
[[gnu::always_inline]] inline bool place_word(char* p, int w, uint32_t int_part, uint32_t frac, bool neg,
                                              bool plus) {
  const int room = w - D - 1;  // columns before the point
  // A zero integer part shows as its "0" (digit_count(0) is 0).
  const int int_len = digit_count(int_part) + (int_part == 0 ? 1 : 0);
  const int sign = (neg || plus) ? 1 : 0;
  if (sign + int_len > room) {
    // With two or more columns before the point "0" never gives way.
    std::memset(p, '*', static_cast<size_t>(w));
    return true;
  }
  char* q = put_decimals<D>(p + w, frac);
  *--q = '.';
  char* const point = q;

  // The eight digits, most significant in the lowest byte (the first in
  // memory on this little-endian machine).
  const uint32_t high4 = int_part / 10000, low4 = int_part % 10000;
  const uint64_t digits = pair_word(high4 / 100) | pair_word(high4 % 100) << 16 | pair_word(low4 / 100) << 32 |
                          pair_word(low4 % 100) << 48;
  const uint64_t keep = ~uint64_t{0} << (8 * (8 - int_len));
  uint64_t word = (digits & keep) | (kBlanks & ~keep);
  // The sign just before the digits, when it lies within the word.
  const int at = 8 * (7 - (int_len & 7));
  const uint64_t sign_mask = (sign != 0 && int_len < 8) ? uint64_t{0xff} << at : 0;
  const uint64_t sign_char = static_cast<unsigned char>(neg ? '-' : '+');
  word = (word & ~sign_mask) | ((sign_char << at) & sign_mask);

  if (room >= 8) {
    store(p, kBlanks);
    if (room > 16) std::memset(p, ' ', static_cast<size_t>(room - 8));
    store(point - 8, word);
    if (sign != 0 && int_len == 8) point[-9] = static_cast<char>(sign_char);
  } else if (room >= 4) {
    // The last `room` bytes of the word, in two overlapping stores.
    store(p, static_cast<uint32_t>(word >> (8 * (8 - room))));
    store(point - 4, static_cast<uint32_t>(word >> 32));
  } else {
    store(p, static_cast<uint16_t>(word >> (8 * (8 - room))));
    store(point - 2, static_cast<uint16_t>(word >> 48));
  }
  return true;
}

// d (a constant) decimals: the split at 10^d and the decimals' digits are
// multiplications by constants, the decimals written two at a time.
template <int D>
[[gnu::always_inline]] inline bool place(char* p, int w, uint64_t n, bool negative, bool plus) {
  constexpr uint64_t kScale = kPow10[D];
  const uint64_t int_part = n / kScale;
  uint32_t frac = static_cast<uint32_t>(n - int_part * kScale);
  if (std::endian::native == std::endian::little && int_part < 100000000 && w - D - 1 >= 2) {
    return place_word<D>(p, w, static_cast<uint32_t>(int_part), frac, negative && n != 0, plus);
  }
  char* q = put_decimals<D>(p + w, frac);
  // A result of zero takes no minus sign.
  return finish(p, w, D, int_part, q, negative && n != 0, plus);
}

// Any other d (up to 27): the decimals digit pair by digit pair.
bool place_any(char* p, int w, int d, uint64_t n, bool negative, bool plus) {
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
  return finish(p, w, d, x, q, negative && n != 0, plus);
}

// The fields of a run of 32-bit reals under Fw.D without a scale factor.
// A 32-bit real has a mantissa of 24 bits and 5^D (D <= 8) one of 19 at
// most, so |v| * 10^D is exact as a double; below 2^52, adding 0.5 is
// exact too, and the whole part of the sum is |v| * 10^D rounded halfway
// away from zero: the number the short path makes from the bits, found with
// two operations. Other values (not finite, or too large) are left to
// `other`.
template <int D>
void float_run(char* p, int w, const unsigned char* data, int32_t n, bool plus, FieldWriter other) {
  constexpr double kScale = static_cast<double>(kPow10[D]);
  constexpr double kLimit = 4503599627370496.0;  // 2^52
  for (int32_t j = 0; j < n; ++j, p += w, data += 4) {
    float v;
    std::memcpy(&v, data, 4);
    const double x = std::fabs(static_cast<double>(v)) * kScale;
    if (!(x < kLimit)) {
      other(p, w, D, static_cast<double>(v), plus);
      continue;
    }
    place<D>(p, w, static_cast<uint64_t>(x + 0.5), v < 0, plus);
  }
}

}  // namespace

bool put_fixed_floats(char* p, int w, int d, const unsigned char* data, int32_t n, bool plus, FieldWriter other) {
  if (!g_fast_paths || d >= w) return false;
  if (put_fixed_floats_wide(p, w, d, data, n, plus, other)) return true;
  return put_fixed_floats_scalar(p, w, d, data, n, plus, other);
}

bool put_fixed_floats_scalar(char* p, int w, int d, const unsigned char* data, int32_t n, bool plus,
                             FieldWriter other) {
  switch (d) {
    case 0: float_run<0>(p, w, data, n, plus, other); return true;
    case 1: float_run<1>(p, w, data, n, plus, other); return true;
    case 2: float_run<2>(p, w, data, n, plus, other); return true;
    case 3: float_run<3>(p, w, data, n, plus, other); return true;
    case 4: float_run<4>(p, w, data, n, plus, other); return true;
    case 5: float_run<5>(p, w, data, n, plus, other); return true;
    case 6: float_run<6>(p, w, data, n, plus, other); return true;
    case 7: float_run<7>(p, w, data, n, plus, other); return true;
    case 8: float_run<8>(p, w, data, n, plus, other); return true;
    default: return false;
  }
}

void set_write_fast_paths(bool on) { g_fast_paths = on; }

bool put_fixed_short(char* p, int w, int d, double v, int64_t shift, bool plus) {
  if (!g_fast_paths || shift < 0 || shift > kMaxShift || d >= w) return false;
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
      // Added, not branched on: whether a value rounds up is as good as
      // random from one field to the next.
      n += static_cast<uint64_t>(rest >= uint64_t{1} << (down - 1));
    } else if (s == -64) {
      n = num >> 63;  // the half is 2^63: num reaches it or not
    }
    // Below: num < 2^64 <= the half, n stays 0.
  }

  // The layout of the general writer: a zero result has no digits (and no
  // minus sign); a result below 10^d goes after "0." (the zero dropped when
  // only it does not fit), a larger one puts its leading digits before the
  // point.
  switch (d) {
    case 0: return place<0>(p, w, n, v < 0, plus);
    case 1: return place<1>(p, w, n, v < 0, plus);
    case 2: return place<2>(p, w, n, v < 0, plus);
    case 3: return place<3>(p, w, n, v < 0, plus);
    case 4: return place<4>(p, w, n, v < 0, plus);
    case 5: return place<5>(p, w, n, v < 0, plus);
    case 6: return place<6>(p, w, n, v < 0, plus);
    case 7: return place<7>(p, w, n, v < 0, plus);
    case 8: return place<8>(p, w, n, v < 0, plus);
    default: break;
  }
  return place_any(p, w, d, n, v < 0, plus);
}

}  // namespace layout
