// Exact decimal digits of a double: N = a * 10^p rounded to a whole number,
// computed from the value's binary mantissa and exponent without any
// intermediate floating-point rounding.
//
// A double is m * 2^e with m < 2^53. For moderate p the product or quotient
// m * 5^p * 2^(e+p) fits in 128 bits and is rounded with one integer
// division; everything else goes through a slow path that expands the value
// exactly with multi-word integers.
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "layout/internal.h"

namespace layout {

namespace {

using u128 = unsigned __int128;

constexpr int kMaxPow5 = 27;  // 5^27 < 2^63

constexpr std::array<uint64_t, kMaxPow5 + 1> make_pow5() {
  std::array<uint64_t, kMaxPow5 + 1> t{};
  uint64_t v = 1;
  for (int i = 0; i <= kMaxPow5; ++i) {
    t[static_cast<size_t>(i)] = v;
    v *= 5;
  }
  return t;
}
constexpr auto kPow5 = make_pow5();

int bit_length(u128 v) {
  const uint64_t hi = static_cast<uint64_t>(v >> 64);
  if (hi) return 128 - std::countl_zero(hi);
  return 64 - std::countl_zero(static_cast<uint64_t>(v));
}

// Splits a finite a > 0 into m * 2^e with m odd.
void decompose(double a, uint64_t& m, int& e) {
  const uint64_t bits = std::bit_cast<uint64_t>(a);
  const int ex = static_cast<int>((bits >> 52) & 0x7ff);
  m = bits & ((uint64_t{1} << 52) - 1);
  if (ex == 0) {
    e = -1074;
  } else {
    m |= uint64_t{1} << 52;
    e = ex - 1075;
  }
  const int tz = std::countr_zero(m);
  m >>= tz;
  e += tz;
}

bool round_up(int next, bool sticky, bool last_odd, Round mode) {
  if (next > 5) return true;
  if (next < 5) return false;
  if (sticky) return true;
  return mode == Round::HalfAway || last_odd;
}

void u128_digits(u128 q, std::string& out) {
  if (q != 0 && q <= UINT64_MAX) {
    char small[24];
    const int n = digits_before(static_cast<uint64_t>(q), small + sizeof small);
    out.assign(small + sizeof small - n, static_cast<size_t>(n));
    return;
  }
  char buf[48];
  int n = 0;
  while (q != 0) {
    // Split off 19 digits at a time so that most divisions are 64-bit.
    uint64_t chunk;
    bool more = q >= static_cast<u128>(10000000000000000000ull);
    if (more) {
      chunk = static_cast<uint64_t>(q % 10000000000000000000ull);
      q /= 10000000000000000000ull;
    } else {
      chunk = static_cast<uint64_t>(q);
      q = 0;
    }
    int k = 0;
    while (chunk != 0 || (more && k < 19)) {
      buf[n++] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
      ++k;
    }
  }
  out.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = buf[n - 1 - i];
}

// ------------------------------------------------------------ slow path

// An unsigned integer of up to kLimbs 32-bit words, least significant first.
constexpr int kLimbs = 40;  // 1280 bits: 2^1024 and 1074 fraction bits fit
struct Big {
  std::array<uint32_t, kLimbs> w{};
  int n = 0;  // words in use

  bool zero() const { return n == 0; }
  void trim() {
    while (n > 0 && w[static_cast<size_t>(n - 1)] == 0) --n;
  }
  void set(uint64_t v) {
    w.fill(0);
    w[0] = static_cast<uint32_t>(v);
    w[1] = static_cast<uint32_t>(v >> 32);
    n = 2;
    trim();
  }
  void shl(int s) {
    const int words = s / 32, bits = s % 32;
    for (int i = n - 1 + words + 1; i >= 0; --i) {
      uint64_t hi = 0, lo = 0;
      const int src = i - words;
      if (src >= 0 && src < n) hi = w[static_cast<size_t>(src)];
      if (src - 1 >= 0 && src - 1 < n) lo = w[static_cast<size_t>(src - 1)];
      uint64_t v = bits ? ((hi << bits) | (lo >> (32 - bits))) : hi;
      if (i < kLimbs) w[static_cast<size_t>(i)] = static_cast<uint32_t>(v);
    }
    n = std::min(kLimbs, n + words + 1);
    trim();
  }
  // Multiplies by small k and returns nothing (fits by construction).
  void mul(uint32_t k) {
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      uint64_t v = static_cast<uint64_t>(w[static_cast<size_t>(i)]) * k + carry;
      w[static_cast<size_t>(i)] = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry && n < kLimbs) w[static_cast<size_t>(n++)] = static_cast<uint32_t>(carry);
  }
  // Divides by small k, returns the remainder.
  uint32_t divmod(uint32_t k) {
    uint64_t r = 0;
    for (int i = n - 1; i >= 0; --i) {
      uint64_t v = (r << 32) | w[static_cast<size_t>(i)];
      w[static_cast<size_t>(i)] = static_cast<uint32_t>(v / k);
      r = v % k;
    }
    trim();
    return static_cast<uint32_t>(r);
  }
  // Takes the bits at and above `s` off as a small value (the integer part of
  // a fixed-point number with s fraction bits), keeping the fraction.
  uint32_t take_above(int s) {
    const int words = s / 32, bits = s % 32;
    uint64_t v = 0;
    if (words < n) v = w[static_cast<size_t>(words)] >> bits;
    if (words + 1 < n && bits) v |= static_cast<uint64_t>(w[static_cast<size_t>(words + 1)]) << (32 - bits);
    // clear bits >= s
    for (int i = words + 1; i < n; ++i) w[static_cast<size_t>(i)] = 0;
    if (words < n) w[static_cast<size_t>(words)] &= bits ? ((uint32_t{1} << bits) - 1) : 0;
    trim();
    return static_cast<uint32_t>(v);
  }
};

int slow_scaled(uint64_t m, int e, int p, Round mode, std::string& out) {
  // Integer part digits.
  std::string ip;
  Big frac;
  int fbits = 0;
  {
    Big big;
    big.set(m);
    if (e >= 0) {
      big.shl(e);
    } else {
      fbits = -e;
      if (fbits < 64) {
        frac.set(m & ((uint64_t{1} << fbits) - 1));
        big.set(m >> fbits);
      } else {
        frac.set(m);
        big.set(0);
      }
    }
    char chunk[9];
    while (!big.zero()) {
      uint32_t r = big.divmod(1000000000u);
      for (int i = 8; i >= 0; --i) {
        chunk[i] = static_cast<char>('0' + r % 10);
        r /= 10;
      }
      ip.insert(0, chunk, 9);
    }
    const size_t nz = ip.find_first_not_of('0');
    ip.erase(0, nz == std::string::npos ? ip.size() : nz);
  }
  auto next_frac_digit = [&]() -> int {
    if (frac.zero()) return 0;
    frac.mul(10);
    return static_cast<int>(frac.take_above(fbits));
  };

  out = ip;
  int next = 0;
  bool sticky = false;
  if (p >= 0) {
    for (int i = 0; i < p; ++i) {
      if (frac.zero()) {
        out.append(static_cast<size_t>(p - i), '0');
        break;
      }
      out.push_back(static_cast<char>('0' + next_frac_digit()));
    }
    next = next_frac_digit();
    sticky = !frac.zero();
  } else {
    const int64_t keep = static_cast<int64_t>(ip.size()) + p;
    if (keep < 0) {
      out.clear();
      return 0;
    }
    next = keep < static_cast<int64_t>(ip.size()) ? ip[static_cast<size_t>(keep)] - '0' : 0;
    sticky = !frac.zero();
    for (size_t i = static_cast<size_t>(keep) + 1; i < ip.size() && !sticky; ++i) sticky = ip[i] != '0';
    out.resize(static_cast<size_t>(keep));
  }
  const bool last_odd = !out.empty() && ((out.back() - '0') & 1);
  if (round_up(next, sticky, last_odd, mode)) {
    int i = static_cast<int>(out.size()) - 1;
    while (i >= 0 && out[static_cast<size_t>(i)] == '9') out[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++out[static_cast<size_t>(i)];
    } else {
      out.insert(out.begin(), '1');
    }
  }
  const size_t nz = out.find_first_not_of('0');
  out.erase(0, nz == std::string::npos ? out.size() : nz);
  return static_cast<int>(out.size());
}

}  // namespace

int scaled_digits(double a, int p, Round mode, std::string& out) {
  out.clear();
  if (a == 0) return 0;
  uint64_t m;
  int e;
  decompose(a, m, e);
  u128 q = 0;
  bool done = false;
  if (p >= 0 && p <= kMaxPow5) {
    const u128 num = static_cast<u128>(m) * kPow5[static_cast<size_t>(p)];
    const int s = e + p;
    if (s >= 0) {
      if (bit_length(num) + s <= 127) {
        q = num << s;
        done = true;
      }
    } else {
      const int sh = -s;
      if (sh >= 127) {
        q = 0;  // num < 2^117 is below half a unit
        done = true;
      } else {
        q = num >> sh;
        const u128 r = num & ((static_cast<u128>(1) << sh) - 1);
        const u128 half = static_cast<u128>(1) << (sh - 1);
        if (r > half || (r == half && (mode == Round::HalfAway || (q & 1)))) ++q;
        done = true;
      }
    }
  } else if (p < 0 && -p <= kMaxPow5) {
    const uint64_t den5 = kPow5[static_cast<size_t>(-p)];
    const int s = e + p;
    u128 num = m, den = den5;
    bool fits = true;
    if (s >= 0) {
      if (53 + s <= 127) {
        num <<= s;
      } else {
        fits = false;
      }
    } else {
      if (bit_length(den) + (-s) <= 125) {
        den <<= -s;
      } else {
        // Below half a unit: a * 10^p < 2^53 / 2^126.
        fits = false;
        q = 0;
        done = true;
      }
    }
    if (fits) {
      q = num / den;
      const u128 r2 = (num % den) * 2;
      if (r2 > den || (r2 == den && (mode == Round::HalfAway || (q & 1)))) ++q;
      done = true;
    }
  }
  if (!done) return slow_scaled(m, e, p, mode, out);
  if (q == 0) return 0;
  u128_digits(q, out);
  return static_cast<int>(out.size());
}

int significant_digits(double a, int n, Round mode, std::string& out) {
  int x = static_cast<int>(std::floor(std::log10(a))) + 1;
  for (int tries = 0; tries < 6; ++tries) {
    const int len = scaled_digits(a, n - x, mode, out);
    if (len == n) return x;
    if (len > n) {
      ++x;
    } else {
      --x;
    }
  }
  // Not reached for finite positive values; keep the digits in range.
  out.resize(static_cast<size_t>(n), '0');
  return x;
}

}  // namespace layout
