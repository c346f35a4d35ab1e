// Output fields: the exact characters of one value under one descriptor
// (I, F, E, D, G, A, L, O, Z) and the list-directed text of a real.
//
// Each field writer is a pure function from the value's bytes to exactly w
// characters; the descriptor decides how the bytes are read (a real under I
// shows its bit pattern as an integer, an integer under F its bits as a real).
#include <bit>
#include <cmath>
#include <cstring>

#include "layout/fixed_fast.h"
#include "layout/internal.h"

namespace layout {

namespace {

// Digit scratch reused by every field (one thread): no allocation per field
// once it has grown to the widest field seen.
std::string& scratch() {
  static std::string s = [] {
    std::string t;
    t.reserve(64);
    return t;
  }();
  return s;
}

void stars(char* p, int w) { std::memset(p, '*', static_cast<size_t>(w)); }

// Right-aligns `n` characters of `text` in w columns, asterisks if wider.
void right(char* p, int w, const char* text, int n) {
  if (n > w) {
    stars(p, w);
    return;
  }
  std::memset(p, ' ', static_cast<size_t>(w - n));
  std::memcpy(p + (w - n), text, static_cast<size_t>(n));
}

bool non_finite(char* p, int w, double v, bool plus) {
  if (std::isfinite(v)) return false;
  if (std::isnan(v)) {
    right(p, w, "NaN", 3);
  } else if (v < 0) {
    right(p, w, "-Inf", 4);
  } else if (plus) {
    right(p, w, "+Inf", 4);
  } else {
    right(p, w, "Inf", 3);
  }
  return true;
}

// Decimal magnitude of a value in base 10 or 8, least significant last.
int unsigned_digits(uint64_t mag, int base, char* buf /* >= 24 */) {
  if (base == 10) {
    char tmp[24];
    const int n = digits_before(mag, tmp + sizeof tmp);
    std::memcpy(buf, tmp + sizeof tmp - n, static_cast<size_t>(n));
    return n;
  }
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + mag % static_cast<uint64_t>(base));
    mag /= static_cast<uint64_t>(base);
  } while (mag != 0);
  for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  return n;
}

// Number of decimal digits of m (at least one).
int decimal_length(uint64_t m) {
  static constexpr uint64_t kPow10[] = {1ull,
                                        10ull,
                                        100ull,
                                        1000ull,
                                        10000ull,
                                        100000ull,
                                        1000000ull,
                                        10000000ull,
                                        100000000ull,
                                        1000000000ull,
                                        10000000000ull,
                                        100000000000ull,
                                        1000000000000ull,
                                        10000000000000ull,
                                        100000000000000ull,
                                        1000000000000000ull,
                                        10000000000000000ull,
                                        100000000000000000ull,
                                        1000000000000000000ull,
                                        10000000000000000000ull};
  if (m < 10) return 1;
  // From the bit length: log10(2) ~ 1233 / 4096, then one comparison.
  const int bits = 64 - std::countl_zero(m | 1);
  const int guess = (bits * 1233) >> 12;
  return guess + (guess < 20 && m >= kPow10[guess] ? 1 : 0);
}

// Iw without a minimum digit count, decimal: the digits are written
// straight into the right end of the field once they are known to fit.
void fmt_int_plain(char* p, int w, int64_t v, bool plus) {
  const bool neg = v < 0;
  const uint64_t mag = neg ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  const int nd = decimal_length(mag);
  const int sign = (neg || plus) ? 1 : 0;
  if (nd > w - sign) {
    stars(p, w);
    return;
  }
  digits_before(mag, p + w);
  const int blanks = w - sign - nd;
  if (sign) p[blanks] = neg ? '-' : '+';
  std::memset(p, ' ', static_cast<size_t>(blanks));
}

void fmt_int(char* p, int w, int64_t v, bool has_m, int m, bool plus, int base) {
  if (!has_m && base == 10) {
    fmt_int_plain(p, w, v, plus);
    return;
  }
  if (has_m && m == 0 && v == 0) {
    std::memset(p, ' ', static_cast<size_t>(w));
    return;
  }
  const bool neg = v < 0;
  const uint64_t mag = neg ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char digits[24];
  const int nd = unsigned_digits(mag, base, digits);
  const int shown = has_m && m > nd ? m : nd;
  const int sign = (neg || plus) ? 1 : 0;
  // Compared as shown > w - sign: m may be as large as an int holds.
  if (shown > w - sign) {
    stars(p, w);
    return;
  }
  char* q = p;
  std::memset(q, ' ', static_cast<size_t>(w - sign - shown));
  q += w - sign - shown;
  if (sign) *q++ = neg ? '-' : '+';
  std::memset(q, '0', static_cast<size_t>(shown - nd));
  q += shown - nd;
  std::memcpy(q, digits, static_cast<size_t>(nd));
}

// The exact powers of ten a double holds.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether a >= 10^k, for a finite a > 0. From 10^0 to 10^22 the power is
// exact; beyond, a is scaled by exact powers step by step, so a value
// within a few roundings of the power may be judged on the wrong side.
inline bool reaches_pow10(double a, int k) {
  if (k >= 0 && k <= 22) return a >= kExactPow10[k];
  if (k > 22) {
    while (k > 22) {
      a /= kExactPow10[22];
      k -= 22;
    }
    return a >= kExactPow10[k];
  }
  k = -k;
  while (k > 22) {
    a *= kExactPow10[22];
    k -= 22;
  }
  return a * kExactPow10[k] >= 1.0;
}

// floor(log10(a)) for a finite a > 0, without a logarithm: the binary
// exponent gives an estimate, comparisons with powers of ten settle it.
// Exact from 1 up; below 1 and above 10^22 a value within a rounding of a
// power of ten may come out one off, which the F field's width check
// tolerates (a field so many digits wide is asterisks either way).
int decimal_exponent(double a) {
  const uint64_t bits = std::bit_cast<uint64_t>(a);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  // floor(log2 a); a subnormal counts from its leading fraction bit.
  const int b = biased != 0 ? biased - 1023
                            : -1075 + (64 - std::countl_zero(bits & ((uint64_t{1} << 52) - 1)));
  // About b * log10(2) (78913 / 2^18), rounded down.
  int q = static_cast<int>((static_cast<int64_t>(b) * 78913) >> 18);
  if (reaches_pow10(a, q + 1)) {
    ++q;
  } else if (!reaches_pow10(a, q)) {
    --q;
  }
  return q;
}

// Fixed-point form: d decimals of v * 10^scale, halfway away from zero.
void fmt_f(char* p, int w, int d, double v, int scale, bool plus) {
  if (non_finite(p, w, v, plus)) return;
  // The point and d decimals need d + 1 columns: a wider d never fits, and
  // neither does a value with more integer digits than the field has
  // columns. Both are asterisks before any digit is made, so a layout's d
  // or scale factor never decides how many digits are generated.
  if (d >= w) {
    stars(p, w);
    return;
  }
  int64_t shift = static_cast<int64_t>(d) + scale;
  // Most values are done by 64-bit integer arithmetic; the width check
  // below only saves work, the short path's own layout gives the same
  // asterisks.
  if (put_fixed_short(p, w, d, v, shift, plus)) return;
  const double mag = std::fabs(v);
  if (mag != 0 && static_cast<int64_t>(decimal_exponent(mag)) + shift > static_cast<int64_t>(w) + 1) {
    stars(p, w);
    return;
  }
  // Below 10^-400 every double rounds to no digits at all.
  if (shift < -400) shift = -400;
  const bool neg = v < 0;
  std::string& dig = scratch();
  const int n = scaled_digits(mag, static_cast<int>(shift), Round::HalfAway, dig);
  const bool all_zero = n == 0;
  const int sign = ((neg && !all_zero) || plus) ? 1 : 0;
  const char sign_char = (neg && !all_zero) ? '-' : '+';
  const bool lead_zero = n <= d;
  const int int_len = lead_zero ? 1 : n - d;
  int len = sign + int_len + 1 + d;
  bool drop_zero = false;
  if (len > w) {
    if (lead_zero && len - 1 == w) {
      drop_zero = true;
      --len;
    } else {
      stars(p, w);
      return;
    }
  }
  char* q = p;
  std::memset(q, ' ', static_cast<size_t>(w - len));
  q += w - len;
  if (sign) *q++ = sign_char;
  if (lead_zero) {
    if (!drop_zero) *q++ = '0';
    *q++ = '.';
    std::memset(q, '0', static_cast<size_t>(d - n));
    q += d - n;
    std::memcpy(q, dig.data(), static_cast<size_t>(n));
  } else {
    std::memcpy(q, dig.data(), static_cast<size_t>(int_len));
    q += int_len;
    *q++ = '.';
    std::memcpy(q, dig.data() + int_len, static_cast<size_t>(d));
  }
}

// Exponent form with scale factor k; letter is the exponent letter.
void fmt_e(char* p, int w, int d, int e, bool has_e, double v, int k, bool plus) {
  if (non_finite(p, w, v, plus)) return;
  // The point and d digits alone need more than w columns.
  if (d >= w || k <= -d || k >= d + 2) {
    stars(p, w);
    return;
  }
  const bool neg = v < 0;
  const double a = std::fabs(v);
  const int sig = k <= 0 ? d + k : d + 1;
  std::string& dig = scratch();
  int ex = 0;
  if (a == 0) {
    dig.assign(static_cast<size_t>(sig), '0');
  } else {
    const int x = significant_digits(a, sig, Round::HalfAway, dig);
    ex = x - k;
  }
  // Exponent text: the letter, the sign and e digits. An exponent width
  // whose text is wider than the field cannot fit; any other is written
  // with leading zeros, however large e is.
  const int ew = has_e ? e : 2;
  if (static_cast<int64_t>(ew) + 2 > w) {
    stars(p, w);
    return;
  }
  static thread_local std::string etext_buf;
  etext_buf.resize(static_cast<size_t>(ew) + 2);
  char* const etext = etext_buf.data();
  int elen = 0;
  {
    char digits[24];
    const uint64_t mag = static_cast<uint64_t>(ex < 0 ? -static_cast<int64_t>(ex) : ex);
    const int nd = unsigned_digits(mag, 10, digits);
    if (!has_e && nd == 3) {
      etext[elen++] = ex < 0 ? '-' : '+';
      std::memcpy(etext + elen, digits, 3);
      elen += 3;
    } else if (nd > ew) {
      stars(p, w);
      return;
    } else {
      etext[elen++] = 'E';
      etext[elen++] = ex < 0 ? '-' : '+';
      for (int i = 0; i < ew - nd; ++i) etext[elen++] = '0';
      std::memcpy(etext + elen, digits, static_cast<size_t>(nd));
      elen += nd;
    }
  }
  const int sign = (neg || plus) ? 1 : 0;
  const int body = k <= 0 ? d + 1 : d + 2;
  int blanks = w - (sign + body + elen);
  if (blanks < 0) {
    stars(p, w);
    return;
  }
  bool zero_before = false;
  if (k <= 0 && blanks > 0) {
    zero_before = true;
    --blanks;
  }
  char* q = p;
  std::memset(q, ' ', static_cast<size_t>(blanks));
  q += blanks;
  if (sign) *q++ = neg ? '-' : '+';
  if (k <= 0) {
    if (zero_before) *q++ = '0';
    *q++ = '.';
    std::memset(q, '0', static_cast<size_t>(-k));
    q += -k;
    std::memcpy(q, dig.data(), static_cast<size_t>(sig));
    q += sig;
  } else {
    std::memcpy(q, dig.data(), static_cast<size_t>(k));
    q += k;
    *q++ = '.';
    std::memcpy(q, dig.data() + k, static_cast<size_t>(sig - k));
    q += sig - k;
  }
  std::memcpy(q, etext, static_cast<size_t>(elen));
}

// Whether a < 10^i, exactly for the powers a double holds exactly.
bool below_pow10(double a, int i) {
  static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (i <= 22) return a < kPow[i];
  return a < std::pow(10.0, i);
}

void fmt_g(char* p, int w, int d, int e, bool has_e, double v, const FieldState& st) {
  if (non_finite(p, w, v, st.plus)) return;
  const double a = std::fabs(v);
  if (a > 0 && a < 0.1) {
    fmt_e(p, w, d, e, has_e, v, st.scale, st.plus);
    return;
  }
  int i = -1;
  if (a == 0) {
    if (d >= 1) i = 1;
  } else {
    for (int t = 0; t <= d; ++t) {
      if (below_pow10(a, t)) {
        i = t;
        break;
      }
    }
  }
  if (i < 0) {
    fmt_e(p, w, d, e, has_e, v, st.scale, st.plus);
    return;
  }
  // The blanks that stand for the exponent: e + 2 of them (e may be as
  // large as an int holds), 4 without e.
  const int64_t n = has_e ? int64_t{e} + 2 : 4;
  if (w - n < 1) {
    stars(p, w);
    return;
  }
  const int f = static_cast<int>(w - n);
  fmt_f(p, f, d - i, v, 0, st.plus);
  std::memset(p + f, ' ', static_cast<size_t>(n));
}

void fmt_z(char* p, int w, bool has_m, int m, const Item& v) {
  static const char kHex[] = "0123456789ABCDEF";
  // Most significant byte first: the last byte in memory on this
  // little-endian layout of values.
  int first = v.size - 1;
  while (first > 0 && v.data[first] == 0) --first;
  int nd = 0;
  if (v.size > 0) nd = 2 * (first + 1) - ((v.data[first] >> 4) == 0 ? 1 : 0);
  if (nd == 0) nd = 1;
  const int shown = has_m && m > nd ? m : nd;
  if (shown > w) {
    stars(p, w);
    return;
  }
  std::memset(p, ' ', static_cast<size_t>(w - shown));
  char* q = p + (w - shown);
  std::memset(q, '0', static_cast<size_t>(shown - nd));
  q += shown - nd;
  // Emit nd nibbles, from the most significant.
  for (int k = nd - 1; k >= 0; --k) {
    const int byte = k / 2;
    const unsigned char b = byte < v.size ? v.data[byte] : 0;
    *q++ = kHex[(k % 2) ? (b >> 4) : (b & 0xf)];
  }
}

void fmt_a(char* p, int w, bool has_w, const Item& v) {
  const int len = v.size;
  if (!has_w || w == len) {
    std::memcpy(p, v.data, static_cast<size_t>(len));
  } else if (w > len) {
    std::memset(p, ' ', static_cast<size_t>(w - len));
    std::memcpy(p + (w - len), v.data, static_cast<size_t>(len));
  } else {
    std::memcpy(p, v.data, static_cast<size_t>(w));
  }
}

}  // namespace

void put_real_f_run(char* p, int w, int d, const unsigned char* data, int32_t n, int scale, bool plus) {
  const FieldWriter general = [](char* q, int w2, int d2, double v, bool plus2) { fmt_f(q, w2, d2, v, 0, plus2); };
  if (scale == 0 && put_fixed_floats(p, w, d, data, n, plus, general)) return;
  for (int32_t j = 0; j < n; ++j, p += w, data += 4) {
    float v;
    std::memcpy(&v, data, 4);
    fmt_f(p, w, d, static_cast<double>(v), scale, plus);
  }
}

int64_t item_integer(const Item& v) {
  if (v.size >= 8) {
    int64_t x;
    std::memcpy(&x, v.data, 8);
    return x;
  }
  if (v.size >= 4) {
    int32_t x;
    std::memcpy(&x, v.data, 4);
    return x;
  }
  if (v.size >= 2) {
    int16_t x;
    std::memcpy(&x, v.data, 2);
    return x;
  }
  if (v.size == 1) return static_cast<int8_t>(v.data[0]);
  return 0;
}

double item_real(const Item& v) {
  if (v.size >= 8) {
    double x;
    std::memcpy(&x, v.data, 8);
    return x;
  }
  float f;
  if (v.size >= 4) {
    std::memcpy(&f, v.data, 4);
  } else {
    unsigned char b[4] = {0, 0, 0, 0};
    if (v.size > 0) std::memcpy(b, v.data, static_cast<size_t>(v.size));
    std::memcpy(&f, b, 4);
  }
  return static_cast<double>(f);
}

int field_width(const Step& s, const Item& v) { return s.has_w ? s.w : v.size; }

void put_field(char* p, const Step& s, const Item& v, const FieldState& st) {
  switch (s.desc) {
    case Desc::I:
      fmt_int(p, s.w, item_integer(v), s.has_m, s.d, st.plus, 10);
      return;
    case Desc::O:
      fmt_int(p, s.w, item_integer(v), s.has_m, s.d, st.plus, 8);
      return;
    case Desc::F:
      fmt_f(p, s.w, s.d, item_real(v), st.scale, st.plus);
      return;
    case Desc::E:
    case Desc::D:
      fmt_e(p, s.w, s.d, s.e, s.has_e, item_real(v), st.scale, st.plus);
      return;
    case Desc::G:
      fmt_g(p, s.w, s.d, s.e, s.has_e, item_real(v), st);
      return;
    case Desc::A:
      fmt_a(p, s.w, s.has_w, v);
      return;
    case Desc::L:
      std::memset(p, ' ', static_cast<size_t>(s.w - 1));
      p[s.w - 1] = item_integer(v) != 0 ? 'T' : 'F';
      return;
    case Desc::Z:
      fmt_z(p, s.w, s.has_m, s.d, v);
      return;
  }
}

void list_real(double v, std::string& out) {
  out.clear();
  out.push_back(' ');
  if (std::isnan(v)) {
    out.append(" NaN");
    return;
  }
  const bool neg = v < 0;
  out.push_back(neg ? '-' : ' ');
  if (std::isinf(v)) {
    out.append("Inf");
    return;
  }
  const double a = std::fabs(v);
  if (a == 0) {
    out.append("0.");
    return;
  }
  std::string& dig = scratch();
  const int x = significant_digits(a, 9, Round::HalfEven, dig) - 1;  // d.ddd form
  int last = 8;
  if (x >= -4 && x < 9) {
    if (x >= 0) {
      while (last > x && dig[static_cast<size_t>(last)] == '0') --last;
      out.append(dig, 0, static_cast<size_t>(x + 1));
      out.push_back('.');
      if (last > x) out.append(dig, static_cast<size_t>(x + 1), static_cast<size_t>(last - x));
    } else {
      while (last > 0 && dig[static_cast<size_t>(last)] == '0') --last;
      out.append("0.");
      out.append(static_cast<size_t>(-x - 1), '0');
      out.append(dig, 0, static_cast<size_t>(last + 1));
    }
    return;
  }
  while (last > 0 && dig[static_cast<size_t>(last)] == '0') --last;
  out.push_back(dig[0]);
  out.push_back('.');
  if (last > 0) out.append(dig, 1, static_cast<size_t>(last));
  out.push_back('E');
  out.push_back(x < 0 ? '-' : '+');
  char digits[24];
  const int ax = x < 0 ? -x : x;
  const int nd = unsigned_digits(static_cast<uint64_t>(ax), 10, digits);
  for (int i = nd; i < 3; ++i) out.push_back('0');
  out.append(digits, static_cast<size_t>(nd));
}

}  // namespace layout
