// The conversion of a decimal number taken apart to a correctly rounded
// real: the general path over any number of digits, and the rest of the
// short-number path.
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "layout/read_internal.h"

namespace layout::reading {


// Converts to a real of the destination's size. False on overflow.
bool store_real(const Dest& s, const Decimal& dec) {
  if (s.size < 4) return true;
  const bool dbl = s.size >= 8;
  if (dec.nd == 0) {
    if (dbl) {
      const double z = dec.negative ? -0.0 : 0.0;
      std::memcpy(s.data, &z, 8);
    } else {
      const float z = dec.negative ? -0.0f : 0.0f;
      std::memcpy(s.data, &z, 4);
    }
    return true;
  }
  // Short numbers: both operands are exact, so one correctly rounded
  // multiplication or division gives the correctly rounded result.
  if (!dec.sticky && dec.nd <= 19) {
    if (!dbl && dec.mant < (1u << 24) && dec.exp10 >= -10 && dec.exp10 <= 10) {
      static constexpr float kPow[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                       1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
      float v = static_cast<float>(dec.mant);
      v = dec.exp10 < 0 ? v / kPow[-dec.exp10] : v * kPow[dec.exp10];
      if (dec.negative) v = -v;
      std::memcpy(s.data, &v, 4);
      return true;
    }
    if (dbl && dec.mant < (uint64_t{1} << 53) && dec.exp10 >= -22 && dec.exp10 <= 22) {
      static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      double v = static_cast<double>(dec.mant);
      v = dec.exp10 < 0 ? v / kPow[-dec.exp10] : v * kPow[dec.exp10];
      if (dec.negative) v = -v;
      std::memcpy(s.data, &v, 8);
      return true;
    }
  }
  char buf[kMaxDigits + 40];
  int n = 0;
  if (dec.negative) buf[n++] = '-';
  std::memcpy(buf + n, dec.digits, static_cast<size_t>(dec.nd));
  n += dec.nd;
  int64_t e = dec.exp10;
  if (dec.sticky) {
    buf[n++] = '1';
    --e;
  }
  // Far outside every range: clamp so that the text stays short.
  const int64_t mag = e + (dec.sticky ? dec.nd + 1 : dec.nd);
  if (mag > 400) return false;
  if (mag < -400) e = -800 - (dec.sticky ? dec.nd + 1 : dec.nd);
  buf[n++] = 'e';
  const auto r = std::to_chars(buf + n, buf + sizeof(buf), e);
  const char* end = r.ptr;
  if (dbl) {
    double v = 0;
    const auto res = std::from_chars(buf, end, v);
    if (res.ec == std::errc::result_out_of_range) {
      if (mag > 0) return false;
      v = dec.negative ? -0.0 : 0.0;
    }
    std::memcpy(s.data, &v, 8);
  } else {
    float v = 0;
    const auto res = std::from_chars(buf, end, v);
    if (res.ec == std::errc::result_out_of_range) {
      if (mag > 0) return false;
      v = dec.negative ? -0.0f : 0.0f;
    }
    std::memcpy(s.data, &v, 4);
  }
  return true;
}


// The rest of store_short: the digits and exponent through the correctly
// rounding conversion of the standard library.
[[gnu::noinline]] bool store_short_converted(const Dest& s, uint64_t digits, int64_t exp10, bool negative) {
  if (exp10 < -400 || exp10 > 400) return false;
  char buf[48];
  int n = 0;
  if (negative) buf[n++] = '-';
  const auto m = std::to_chars(buf + n, buf + sizeof buf - 8, digits);
  if (m.ec != std::errc()) return false;
  char* end = m.ptr;
  *end++ = 'e';
  const auto x = std::to_chars(end, buf + sizeof buf, exp10);
  if (x.ec != std::errc()) return false;
  end = x.ptr;
  if (s.size == 4) {
    float v = 0;
    const auto res = std::from_chars(buf, end, v);
    if (res.ec != std::errc() || !std::isnormal(v)) return false;
    std::memcpy(s.data, &v, 4);
  } else {
    double v = 0;
    const auto res = std::from_chars(buf, end, v);
    if (res.ec != std::errc() || !std::isnormal(v)) return false;
    std::memcpy(s.data, &v, 8);
  }
  return true;
}

}  // namespace layout::reading
