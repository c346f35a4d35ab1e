// Formatted and list-directed reading, from a unit or from a character
// field.
//
// A read consumes whole lines. A line is kept only as far as the read looks
// at it (a formatted read keeps the columns its fields reach; a list-directed
// read keeps one value at a time), so an endless line costs no memory. A
// unit's last line that ends without a line feed is reported as the end of
// file, or as a read error to a caller that asked only for read errors.
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#define LAYOUT_SSE2_READ 1
#include <emmintrin.h>
#endif

#include "layout/internal.h"

namespace layout {

namespace {

// The longest list-directed value kept; a longer one is a read error.
constexpr size_t kMaxToken = 4096;
// Significant digits kept for a decimal conversion; beyond them only
// whether any further digit is nonzero matters for correct rounding.
constexpr int kMaxDigits = 800;

enum class Cond { None, Error, End };

// Whether the short-number paths below are taken (tests turn them off to
// compare them with the general conversion).
bool g_fast_paths = true;

struct Outcome {
  Cond cond = Cond::None;
  const char* message = "";
};

// Character input with the line bookkeeping every read needs.
struct Reader {
  Input in;
  int64_t col = 0;  // characters taken from the current line
  bool unterminated = false;

  int get() {
    const int c = in.get();
    if (c == '\n') {
      col = 0;
    } else if (c >= 0) {
      ++col;
    } else if (col > 0 && in.unit >= 0) {
      unterminated = true;
    }
    return c;
  }
  int peek() { return in.peek(); }
  // Skips to just after the end of the current line.
  void skip_line() {
    for (;;) {
      // Fast scan of the buffered part.
      if (in.p != in.e) {
        const void* nl = std::memchr(in.p, '\n', static_cast<size_t>(in.e - in.p));
        if (nl) {
          in.p = static_cast<const char*>(nl) + 1;
          col = 0;
          return;
        }
        col += in.e - in.p;
        in.p = in.e;
      }
      if (get() < 0) return;
      if (col == 0) return;  // that was the line feed
    }
  }
};

// Walks the destinations of a read in order, runs expanded.
struct Dests {
  std::span<const Dest> d;
  size_t di = 0;
  int32_t k = 0;

  bool more() {
    while (di < d.size() && (k >= d[di].count || d[di].size < 0)) {
      ++di;
      k = 0;
    }
    return di < d.size();
  }
  Dest next() {
    const Dest& a = d[di];
    Dest one{a.kind, a.data + static_cast<size_t>(k) * static_cast<size_t>(a.size), a.size, 1};
    ++k;
    return one;
  }
};

void store_int(const Dest& s, int64_t v) {
  if (s.size >= 8) {
    std::memcpy(s.data, &v, 8);
  } else if (s.size >= 4) {
    const int32_t x = static_cast<int32_t>(v);
    std::memcpy(s.data, &x, 4);
  } else if (s.size >= 2) {
    const int16_t x = static_cast<int16_t>(v);
    std::memcpy(s.data, &x, 2);
  } else if (s.size == 1) {
    s.data[0] = static_cast<unsigned char>(v);
  }
}

void store_chars(const Dest& s, const char* p, size_t n) {
  const size_t len = static_cast<size_t>(s.size);
  const size_t k = std::min(n, len);
  if (k) std::memcpy(s.data, p, k);
  if (len > k) std::memset(s.data + k, ' ', len - k);
}

// A decimal number taken apart: significant digits, a decimal exponent that
// applies to them as an integer, and the sign.
struct Decimal {
  char digits[kMaxDigits + 2];
  int nd = 0;
  int64_t exp10 = 0;  // value = digits (as an integer) * 10^exp10
  bool negative = false;
  bool sticky = false;  // a nonzero digit was dropped
  uint64_t mant = 0;    // the digits as an integer while there are at most 19

  void add_digit(int c) {
    if (nd == 0 && c == '0') return;  // leading zeros carry nothing
    if (nd < kMaxDigits) {
      mant = mant * 10 + static_cast<uint64_t>(c - '0');
      digits[nd++] = static_cast<char>(c);
    } else {
      ++exp10;
      if (c != '0') sticky = true;
    }
  }
  void add_fraction_digit(int c) {
    if (nd == 0 && c == '0') {
      --exp10;
      return;
    }
    if (nd < kMaxDigits) {
      mant = mant * 10 + static_cast<uint64_t>(c - '0');
      digits[nd++] = static_cast<char>(c);
      --exp10;
    } else if (c != '0') {
      sticky = true;
    }
  }
};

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

// ------------------------------------------------------------ short numbers

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Stores digits * 10^exp10 (digits < 10^19, nonzero) when it can be done
// without the long decimal: exactly as store_real does for such a number -
// one correctly rounded operation on exact operands where both fit, else
// the same correctly rounding conversion of the same digits and exponent.
// False when the result would leave the normal range (the long decimal
// then decides between overflow and underflow) or the destination is not a
// float or double.
bool store_short_converted(const Dest& s, uint64_t digits, int64_t exp10, bool negative);

inline bool store_short(const Dest& s, uint64_t digits, int64_t exp10, bool negative) {
  if (s.size == 4) {
    if (digits < (1u << 24) && exp10 >= -10 && exp10 <= 10) {
      static constexpr float kPow[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                       1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
      // Up to seven decimals: the product with 10^-k in double precision,
      // rounded once to a float, is the correctly rounded quotient (see
      // kTenths) and spares the division.
      static constexpr double kTenthsHere[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
      float v = static_cast<float>(digits);
      if (exp10 < 0 && exp10 >= -7)
        v = static_cast<float>(static_cast<double>(digits) * kTenthsHere[-exp10]);
      else
        v = exp10 < 0 ? v / kPow[-exp10] : v * kPow[exp10];
      if (negative) v = -v;
      std::memcpy(s.data, &v, 4);
      return true;
    }
  } else if (s.size == 8) {
    if (digits < (uint64_t{1} << 53) && exp10 >= -22 && exp10 <= 22) {
      static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      double v = static_cast<double>(digits);
      v = exp10 < 0 ? v / kPow[-exp10] : v * kPow[exp10];
      if (negative) v = -v;
      std::memcpy(s.data, &v, 8);
      return true;
    }
  } else {
    return false;
  }
  return store_short_converted(s, digits, exp10, negative);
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

// Eight columns at once: a real field of at most 8 columns that is
// right-aligned - blanks, a sign, digits with at most one point, ending in
// the field's last column - taken apart from one 64-bit word (the field in
// its high bytes, the columns before it in the low ones read as blanks; the
// first column is the lowest byte). Any other shape is left to the
// column-by-column path. The shape is checked all at once, and nothing here
// branches on the value itself (its sign, its number of digits, where its
// point stands).

// The columns of one such word by class, one bit a column (bit i for
// byte i), and the digits' values (0 in the other columns).
struct Columns8 {
  unsigned blank, point, minus, sign, digit;
  uint64_t values;
};

// A field taken apart: value = digits * 10^exp10, negated when `negative`.
struct NarrowField {
  uint64_t digits;  // at most 8 digits
  int64_t exp10;
  bool negative;
};

// m / 10^k correctly rounded to a float, for m < 2^24 and 0 <= k <= 7,
// without a division: the product of m and 10^-k rounded to a double is
// within 2^-52 (relatively) of the quotient, and rounding it to a float
// gives the float nearest the quotient. That holds because the quotient
// never lies that close to a point halfway between two floats: for such a
// point (2j + 1) 2^(E - 24) (the quotient in [2^E, 2^(E + 1))),
// m 2^(24 - E) and (2j + 1) 10^k are different integers (a quotient that is
// a dyadic fraction is itself a float), so they lie at least 2^(E - 24) / 10^k
// apart, relatively more than 2^-25 / 10^7 > 2^-49.
inline constexpr int kMostTenths = 7;
inline constexpr double kTenths[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};

// For a run: the exponent of a field by the column of its point (8: none),
// and the bytes before that column; when every such exponent lies in -7..0
// (`tenths`), also the power 10^exp10 as a double.
struct NarrowRun {
  int d = 0, scale = 0;
  int64_t exp10[9];
  uint64_t before[9];
  double tenth[9];
  bool tenths = true;
  NarrowRun(int d_, int scale_) : d(d_), scale(scale_) {
    for (int at = 0; at < 8; ++at) {
      exp10[at] = -static_cast<int64_t>(7 - at) - scale;
      before[at] = (uint64_t{1} << (8 * at)) - 1;
    }
    exp10[8] = -static_cast<int64_t>(d) - scale;
    before[8] = 0;
    for (int at = 0; at <= 8; ++at) {
      tenths = tenths && exp10[at] <= 0 && exp10[at] >= -kMostTenths;
      tenth[at] = tenths ? kTenths[-exp10[at]] : 1.0;
    }
  }
};

// The tables of the last run's d and scale factor, made again only when
// they change (records of one layout reuse them).
const NarrowRun& narrow_run_for(int d, int scale) {
  static NarrowRun last(0, 0);
  if (last.d != d || last.scale != scale) last = NarrowRun(d, scale);
  return last;
}

// Columns8 of a word from 64-bit operations alone.
inline Columns8 classify_word(uint64_t eight) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // 0x80 in every byte that is zero (exact when no byte has its high bit set).
  auto zero_bytes = [](uint64_t v) { return ~(((v & ~kHigh) + ~kHigh) | v | ~kHigh); };
  auto equal = [&](unsigned char c) { return zero_bytes(eight ^ (kOnes * c)); };
  // The high bits of the bytes gathered into one bit a byte.
  auto bits = [](uint64_t m) { return static_cast<unsigned>(((m >> 7) * 0x0102040810204080ull) >> 56); };
  const uint64_t hi3 = zero_bytes((eight & 0xF0F0F0F0F0F0F0F0ull) ^ (kOnes * 0x30));
  const uint64_t low9 = zero_bytes(((eight & 0x0F0F0F0F0F0F0F0Full) + kOnes * 6) & 0xF0F0F0F0F0F0F0F0ull);
  // A byte above 0x7F belongs to no class.
  const uint64_t ascii = ~eight & kHigh;
  const uint64_t digit = hi3 & low9 & ascii;
  const uint64_t minus = equal('-') & ascii;
  Columns8 c;
  c.blank = bits(equal(' ') & ascii);
  c.point = bits(equal('.') & ascii);
  c.minus = bits(minus);
  c.sign = c.minus | bits(equal('+') & ascii);
  c.digit = bits(digit);
  c.values = eight & 0x0F0F0F0F0F0F0F0Full & ((digit >> 7) * 0xFF);
  return c;
}

inline bool narrow_field(const Columns8& c, const NarrowRun& run, NarrowField& out) {
  // Blanks only before the first other column, a sign only there, at most
  // one point, at least one digit, nothing else.
  const unsigned lead = ~c.blank & (c.blank + 1);  // the first column that is not blank
  if (((c.blank | c.point | c.sign | c.digit) != 0xFF) | (c.digit == 0) | (c.blank >= lead) |
      ((c.sign & ~lead) != 0) | ((c.point & (c.point - 1)) != 0))
    return false;
  // The point is taken out by moving the columns before it one column on
  // (the point's own column holds 0).
  const int at = std::countr_zero(c.point | 0x100u);
  const uint64_t before = run.before[at];
  const uint64_t x = ((c.values & before) << 8) | (c.values & ~before);
  // The eight columns as a number, most significant in the lowest byte.
  uint64_t v = x * 10 + (x >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
  out.digits = static_cast<uint32_t>(v);
  out.exp10 = run.exp10[at];
  out.negative = c.minus != 0;
  return true;
}

}  // namespace

float tenths_quotient(uint32_t m, int k) {
  return static_cast<float>(static_cast<double>(m) * kTenths[k]);
}

namespace {

// Stores a field taken apart; false (nothing stored) when only the general
// conversion can decide (the value leaves the normal range).
inline bool store_narrow(const NarrowField& f, unsigned char* out, int32_t size) {
  static constexpr float kPow[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  if (size == 4 && f.digits < (1u << 24) && f.exp10 >= -10 && f.exp10 <= 10) {
    // Both operands exact: one correctly rounded operation; the sign is the
    // sign bit (zero included: -0).
    const float m = static_cast<float>(static_cast<int32_t>(f.digits));
    const float v = f.exp10 < 0 ? m / kPow[-f.exp10] : m * kPow[f.exp10];
    const uint32_t bits = std::bit_cast<uint32_t>(v) | (static_cast<uint32_t>(f.negative) << 31);
    std::memcpy(out, &bits, 4);
    return true;
  }
  if (f.digits == 0) {
    if (size == 8) {
      const double z = f.negative ? -0.0 : 0.0;
      std::memcpy(out, &z, 8);
    } else {
      const float z = f.negative ? -0.0f : 0.0f;
      std::memcpy(out, &z, 4);
    }
    return true;
  }
  return store_short(Dest{Kind::Real, out, size, 1}, f.digits, f.exp10, f.negative);
}

// The fields of a run of Fw.d (1 <= w <= 8) from column `pos` of a line in
// place, while each lies whole in the line and has the narrow shape, stored
// into n destinations of `size` bytes (float or double) from `out`; returns
// how many were taken. The values are those of the general conversion.
[[gnu::noinline]] int32_t narrow_real_run(const char* line, size_t line_len, size_t pos, size_t w, int d,
                                          int scale, unsigned char* out, int32_t size, int32_t n) {
  if (pos > line_len || pos + w < 8) return 0;
  const int32_t whole = static_cast<int32_t>(std::min<size_t>((line_len - pos) / w, static_cast<size_t>(n)));
  if (whole == 0) return 0;
  const NarrowRun& run = narrow_run_for(d, scale);
  // The columns before a field narrower than 8 read as blanks.
  const uint64_t keep = ~uint64_t{0} << (8 * (8 - w));
  const uint64_t fill = w < 8 ? 0x2020202020202020ull >> (8 * w) : 0;
  const char* end = line + pos + w;
  int32_t j = 0;
#if defined(LAYOUT_SSE2_READ)
  // Two fields at a time: one in each half of a vector register.
  const __m128i keep2 = _mm_set1_epi64x(static_cast<int64_t>(keep));
  const __m128i fill2 = _mm_set1_epi64x(static_cast<int64_t>(fill));
  const __m128i blank = _mm_set1_epi8(' '), point = _mm_set1_epi8('.'), minus = _mm_set1_epi8('-'),
                plus = _mm_set1_epi8('+'), zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  const bool tenths = run.tenths && size == 4;
  for (; j + 1 < whole; j += 2, end += 2 * w, out += 2 * size) {
    const __m128i e = _mm_or_si128(
        _mm_and_si128(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(end - 8)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(end + w - 8))),
                      keep2),
        fill2);
    const __m128i t = _mm_sub_epi8(e, zero);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(t, nine), t);
    const unsigned mb = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(e, blank)));
    const unsigned mp = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(e, point)));
    const unsigned mm = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(e, minus)));
    const unsigned ms = mm | static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(e, plus)));
    const unsigned md = static_cast<unsigned>(_mm_movemask_epi8(digit));
    const __m128i values = _mm_and_si128(t, digit);
    if (tenths) {
      // Both fields of the common shape with at most 7 digits, into floats:
      // converted side by side, each exactly as store_narrow would.
      // In each half: the blanks a run from its first column (mb + 0x0101
      // then has the first other column's bit; a half of blanks only, whose
      // carry spoils the other half, has no digit and fails anyway), a sign
      // only in that column, at most one point, 1 to 7 digits.
      const unsigned pl = mp & 0xFF, ph = mp >> 8;
      const unsigned lead = mb + 0x0101;
      const bool ok = ((mb | mp | ms | md) == 0xFFFF) & ((mb & lead) == 0) & ((ms & ~lead) == 0) &
                      ((md & 0xFF) - 1u < 0xFEu) & ((md >> 8) - 1u < 0xFEu) & ((pl & (pl - 1)) == 0) &
                      ((ph & (ph - 1)) == 0);
      if (ok) {
        const int at_l = std::countr_zero(pl | 0x100u), at_h = std::countr_zero(ph | 0x100u);
        // The point taken out: the columns before it one column on.
        const __m128i before =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&run.before[at_l])),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&run.before[at_h])));
        const __m128i x = _mm_or_si128(_mm_slli_epi64(_mm_and_si128(values, before), 8),
                                       _mm_andnot_si128(before, values));
        // Pairs of columns (10a + b, no byte overflows), then groups of four,
        // then the eight columns of each field as a 32-bit integer.
        const __m128i pairs = _mm_and_si128(
            _mm_add_epi8(_mm_add_epi8(_mm_slli_epi64(x, 1), _mm_slli_epi64(x, 3)), _mm_srli_epi64(x, 8)),
            _mm_set1_epi16(0x00FF));
        const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32((1 << 16) | 100));
        const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32((1 << 16) | 10000));
        // Below 10^7: the quotients by the powers of ten through doubles,
        // correctly rounded (see kTenths).
        const __m128d tenth = _mm_unpacklo_pd(_mm_load_sd(&run.tenth[at_l]), _mm_load_sd(&run.tenth[at_h]));
        const __m128 q = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(eights), tenth));
        const uint64_t signs =
            (static_cast<uint64_t>((mm & 0xFF) != 0) << 31) | (static_cast<uint64_t>((mm >> 8) != 0) << 63);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(_mm_castps_si128(q), _mm_cvtsi64_si128(static_cast<int64_t>(signs))));
        continue;
      }
    }
    const Columns8 a{mb & 0xFF, mp & 0xFF, mm & 0xFF, ms & 0xFF, md & 0xFF,
                     static_cast<uint64_t>(_mm_cvtsi128_si64(values))};
    const Columns8 b{mb >> 8, mp >> 8, mm >> 8, ms >> 8, md >> 8,
                     static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(values, values)))};
    NarrowField f;
    if (!narrow_field(a, run, f) || !store_narrow(f, out, size)) return j;
    if (!narrow_field(b, run, f) || !store_narrow(f, out + size, size)) return j + 1;
  }
#endif
  for (; j < whole; ++j, end += w, out += size) {
    uint64_t eight;
    std::memcpy(&eight, end - 8, 8);
    NarrowField f;
    if (!narrow_field(classify_word((eight & keep) | fill), run, f) || !store_narrow(f, out, size)) break;
  }
  return j;
}

// A real field of the common shape - blanks, a sign, at most 19 digits with
// at most one point, blanks (only under BN) - converted straight from the
// columns. False for every other field (exponents, commas, embedded blanks,
// long digit strings, other characters), which the general field reader
// then reads from the start; nothing is stored then.
inline bool fast_real_field(const char* p, size_t n, const Dest& s, int d, int scale, bool blank_zero) {
  if (s.size != 4 && s.size != 8) return false;
  size_t i = 0;
  while (i < n && is_blank(p[i])) ++i;
  bool negative = false;
  if (i < n && (p[i] == '+' || p[i] == '-')) {
    negative = p[i] == '-';
    ++i;
  }
  uint64_t digits = 0;
  int count = 0;
  int fraction = 0;
  bool point = false;
  for (; i < n; ++i) {
    const unsigned dv = static_cast<unsigned>(p[i]) - '0';
    if (dv <= 9) {
      if (++count > 19) return false;
      digits = digits * 10 + dv;
      fraction += point ? 1 : 0;
    } else if (p[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (i < n) {
    // Trailing blanks mean nothing under BN; anything else is not short.
    if (blank_zero) return false;
    for (; i < n; ++i)
      if (!is_blank(p[i])) return false;
  }
  if (digits == 0) {
    if (s.size == 8) {
      const double z = negative ? -0.0 : 0.0;
      std::memcpy(s.data, &z, 8);
    } else {
      const float z = negative ? -0.0f : 0.0f;
      std::memcpy(s.data, &z, 4);
    }
    return true;
  }
  const int64_t exp10 = -static_cast<int64_t>(fraction) - (point ? 0 : d) - scale;
  return store_short(s, digits, exp10, negative);
}

// ------------------------------------------------------------ formatted

std::string& record_scratch() {
  static std::string s;
  return s;
}

// One record of a formatted read. When the whole line, line feed included,
// already lies in the input buffer (the usual case), it is used there in
// place after one scan for its end; otherwise the columns the fields reach
// are copied as they are looked at.
struct Record {
  Reader& r;
  std::string& buf;  // the columns looked at so far (storage reused)
  const char* line = nullptr;  // the line in place, when `whole`
  size_t line_len = 0;
  bool whole = false;
  bool ended = false;
  bool first = true;

  explicit Record(Reader& rd) : r(rd), buf(record_scratch()) {}

  // Starts the next line; false at the end of the data. A character field
  // always holds at least one line, even an empty one.
  bool begin() {
    buf.clear();
    ended = false;
    whole = false;
    const bool whole_field = first && r.in.unit < 0;
    first = false;
    if (!whole_field && r.peek() < 0) return false;
    Input& in = r.in;
    if (in.p != in.e) {
      const void* nl = std::memchr(in.p, '\n', static_cast<size_t>(in.e - in.p));
      if (nl) {
        line = in.p;
        line_len = static_cast<size_t>(static_cast<const char*>(nl) - in.p);
        whole = true;
      }
    }
    return true;
  }
  // The columns of the line known so far.
  const char* data() const { return whole ? line : buf.data(); }
  size_t size() const { return whole ? line_len : buf.size(); }
  void ensure(size_t upto) {
    if (whole) return;
    while (!ended && buf.size() < upto) {
      // Take a run of buffered characters at once.
      Input& in = r.in;
      if (in.p != in.e) {
        const size_t want = upto - buf.size();
        const size_t have = static_cast<size_t>(in.e - in.p);
        const size_t k = std::min(want, have);
        const void* nl = std::memchr(in.p, '\n', k);
        const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - in.p) : k;
        buf.append(in.p, take);
        in.p += take;
        r.col += static_cast<int64_t>(take);
        if (nl) {
          ++in.p;
          r.col = 0;
          ended = true;
        }
        continue;
      }
      const int c = r.get();
      if (c < 0 || c == '\n') {
        ended = true;
      } else {
        buf.push_back(static_cast<char>(c));
      }
    }
  }
  void end() {
    if (whole) {
      r.in.p = line + line_len + 1;
      r.col = 0;
      whole = false;
    } else if (!ended) {
      r.skip_line();
    }
    ended = true;
  }
};

struct FieldText {
  const char* p;
  size_t n;  // characters inside the line (the rest of the field is beyond it)
};

// The w columns from pos; numeric fields stop at a comma (which is used up).
FieldText take_field(Record& rec, size_t& pos, int w, bool numeric) {
  rec.ensure(pos + static_cast<size_t>(w));
  const size_t have = rec.size() > pos ? rec.size() - pos : 0;
  size_t n = std::min(have, static_cast<size_t>(w));
  const char* p = rec.data() + std::min(pos, rec.size());
  size_t advance = static_cast<size_t>(w);
  if (numeric) {
    const void* comma = std::memchr(p, ',', n);
    if (comma) {
      n = static_cast<size_t>(static_cast<const char*>(comma) - p);
      advance = n + 1;
    }
  }
  pos += advance;
  return {p, n};
}

Outcome read_int_field(FieldText f, const Dest& s, bool blank_zero, int base) {
  size_t i = 0;
  while (i < f.n && is_blank(f.p[i])) ++i;
  bool neg = false;
  if (i < f.n && (f.p[i] == '+' || f.p[i] == '-')) {
    neg = f.p[i] == '-';
    ++i;
  }
  uint64_t v = 0;
  const uint64_t limit = base == 10 ? (neg ? 2147483648ull : 2147483647ull) : UINT64_MAX;
  for (; i < f.n; ++i) {
    const char c = f.p[i];
    int dv;
    if (is_blank(c)) {
      if (!blank_zero) continue;
      dv = 0;
    } else if (c >= '0' && c <= '9') {
      dv = c - '0';
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      dv = c - 'A' + 10;
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      dv = c - 'a' + 10;
    } else {
      return {Cond::Error, "read unexpected character"};
    }
    if (dv >= base) return {Cond::Error, "read unexpected character"};
    if (base == 10) {
      v = v * 10 + static_cast<uint64_t>(dv);
      if (v > limit) return {Cond::Error, "integer overflow"};
    } else {
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(dv);
    }
  }
  const int64_t x = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  store_int(s, x);
  return {};
}

Outcome read_real_field(FieldText f, const Dest& s, int d, int scale, bool blank_zero) {
  Decimal dec;
  size_t i = 0;
  while (i < f.n && is_blank(f.p[i])) ++i;
  if (i < f.n && (f.p[i] == '+' || f.p[i] == '-')) {
    dec.negative = f.p[i] == '-';
    ++i;
  }
  bool point = false;
  bool has_exp = false;
  for (; i < f.n; ++i) {
    const char c = f.p[i];
    if (c >= '0' && c <= '9') {
      point ? dec.add_fraction_digit(c) : dec.add_digit(c);
    } else if (is_blank(c)) {
      if (blank_zero) point ? dec.add_fraction_digit('0') : dec.add_digit('0');
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == '+' || c == '-') {
      has_exp = true;
      break;
    } else {
      return {Cond::Error, "read unexpected character"};
    }
  }
  if (has_exp) {
    if (f.p[i] != '+' && f.p[i] != '-') ++i;
    bool eneg = false;
    while (i < f.n && is_blank(f.p[i])) ++i;
    if (i < f.n && (f.p[i] == '+' || f.p[i] == '-')) {
      eneg = f.p[i] == '-';
      ++i;
    }
    int64_t ev = 0;
    for (; i < f.n; ++i) {
      const char c = f.p[i];
      if (c >= '0' && c <= '9') {
        if (ev < 100000) ev = ev * 10 + (c - '0');
      } else if (is_blank(c)) {
        if (blank_zero && ev < 100000) ev *= 10;
      } else {
        return {Cond::Error, "read unexpected character"};
      }
    }
    dec.exp10 += eneg ? -ev : ev;
  }
  if (!point) dec.exp10 -= d;
  if (!has_exp) dec.exp10 -= scale;
  if (!store_real(s, dec)) return {Cond::Error, "numeric overflow"};
  return {};
}

Outcome read_logical_field(FieldText f, const Dest& s) {
  size_t i = 0;
  while (i < f.n && is_blank(f.p[i])) ++i;
  if (i < f.n && f.p[i] == '.') ++i;
  if (i >= f.n) {
    store_int(s, 0);
    return {};
  }
  const char c = f.p[i];
  if (c == 'T' || c == 't') {
    store_int(s, 1);
  } else if (c == 'F' || c == 'f') {
    store_int(s, 0);
  } else {
    return {Cond::Error, "read unexpected character"};
  }
  return {};
}

// A layout that is one real descriptor of at most 8 columns with its repeat
// count (say "(10F8.3)"), read into one run of reals that the record holds
// whole: the narrow run alone. True when it took every value (the record
// is then done); otherwise the general walk reads the record from its start
// (storing again what the run stored, the same values).
bool read_single_narrow(const Compiled& c, Record& rec, std::span<const Dest> dests) {
  if (!g_fast_paths || !rec.whole || c.steps.size() != 1 || dests.size() != 1) return false;
  const Step& s = c.steps[0];
  const Dest& d = dests[0];
  if (s.op != Op::Data || (s.desc != Desc::F && s.desc != Desc::E && s.desc != Desc::D && s.desc != Desc::G) ||
      s.w > 8 || d.count < 1 || d.count > s.repeat || (d.size != 4 && d.size != 8))
    return false;
  const int32_t k = narrow_real_run(rec.line, rec.line_len, 0, static_cast<size_t>(s.w), s.d, 0, d.data, d.size,
                                    d.count);
  if (k != d.count) return false;
  rec.end();
  return true;
}

Outcome run_read(const Compiled& c, Reader& rd, std::span<const Dest> dests) {
  Record rec(rd);
  Dests ds{dests};
  if (!rec.begin()) return {Cond::End, ""};
  if (read_single_narrow(c, rec, dests)) return {};
  size_t pos = 0;
  int scale = 0;
  bool blank_zero = false;
  std::array<int32_t, kMaxSteps> counts;
  int depth = 0;
  bool reverted = false;
  bool took_since_revert = false;
  const size_t nsteps = c.steps.size();
  size_t i = 0;
  Outcome out;
  // The most layout steps a read may walk without filling a destination,
  // far beyond any real layout: a runaway user layout is a read error.
  constexpr int64_t kMaxIdleSteps = 10'000'000;
  int64_t idle = 0;
  for (;;) {
    if (++idle > kMaxIdleSteps) {
      rec.end();
      return {Cond::Error, "format loop without values"};
    }
    if (i >= nsteps) {
      if (!c.has_data || !ds.more()) break;
      if (reverted && !took_since_revert) break;
      rec.end();
      if (!rec.begin()) return {Cond::End, ""};
      pos = 0;
      i = static_cast<size_t>(c.revert);
      depth = 0;
      reverted = true;
      took_since_revert = false;
      continue;
    }
    const Step& s = c.steps[i];
    switch (s.op) {
      case Op::Text:
        pos += static_cast<size_t>(s.len);
        break;
      case Op::Move:
        pos += static_cast<size_t>(s.arg);
        break;
      case Op::MoveTo:
        pos = static_cast<size_t>(s.arg) - 1;
        break;
      case Op::MoveLeft:
        pos = pos > static_cast<size_t>(s.arg) ? pos - static_cast<size_t>(s.arg) : 0;
        break;
      case Op::Slash:
        rec.end();
        if (!rec.begin()) return {Cond::End, ""};
        pos = 0;
        break;
      case Op::Colon:
        if (!ds.more()) goto done;
        break;
      case Op::GroupStart:
        counts[static_cast<size_t>(depth++)] = s.repeat;
        break;
      case Op::GroupEnd:
        if (--counts[static_cast<size_t>(depth - 1)] > 0) {
          i = static_cast<size_t>(s.arg) + 1;
          continue;
        }
        --depth;
        break;
      case Op::Data:
        for (int32_t r = 0; r < s.repeat; ++r) {
          if (!ds.more()) goto done;
          took_since_revert = true;
          idle = 0;
          if (g_fast_paths && rec.whole &&
              (s.desc == Desc::F || s.desc == Desc::E || s.desc == Desc::D || s.desc == Desc::G)) {
            // The rest of the run in the line in place, field after field,
            // as long as the fields are short numbers; the first that is
            // not goes to the general reader below.
            const Dest& d = ds.d[ds.di];
            const int32_t n = std::min(s.repeat - r, d.count - ds.k);
            const size_t w = static_cast<size_t>(s.w);
            const bool narrow = w >= 1 && w <= 8 && (d.size == 4 || d.size == 8);
            int32_t j = 0;
            while (j < n) {
              if (narrow) {
                const int32_t k = narrow_real_run(rec.line, rec.line_len, pos, w, s.d, scale,
                                                  d.data + static_cast<size_t>(ds.k) * static_cast<size_t>(d.size),
                                                  d.size, n - j);
                pos += static_cast<size_t>(k) * w;
                ds.k += k;
                j += k;
                if (j == n) break;
              }
              // A field the narrow run did not take: column by column.
              const size_t at = std::min(pos, rec.line_len);
              const size_t cols = std::min(rec.line_len - at, w);
              const Dest one{d.kind, d.data + static_cast<size_t>(ds.k) * static_cast<size_t>(d.size), d.size, 1};
              if (!fast_real_field(rec.line + at, cols, one, s.d, scale, blank_zero)) break;
              pos += w;
              ++ds.k;
              ++j;
            }
            if (j == n) {
              r += n - 1;
              continue;
            }
            r += j;
          }
          const Dest slot = ds.next();
          switch (s.desc) {
            case Desc::I:
              out = read_int_field(take_field(rec, pos, s.w, true), slot, blank_zero, 10);
              break;
            case Desc::O:
              out = read_int_field(take_field(rec, pos, s.w, true), slot, blank_zero, 8);
              break;
            case Desc::Z:
              out = read_int_field(take_field(rec, pos, s.w, true), slot, blank_zero, 16);
              break;
            case Desc::F:
            case Desc::E:
            case Desc::D:
            case Desc::G:
              if (g_fast_paths) {
                // The field's columns inside the line, as they stand.
                rec.ensure(pos + static_cast<size_t>(s.w));
                const size_t at = std::min(pos, rec.size());
                const size_t cols = std::min(rec.size() - at, static_cast<size_t>(s.w));
                if (fast_real_field(rec.data() + at, cols, slot, s.d, scale, blank_zero)) {
                  pos += static_cast<size_t>(s.w);
                  out = {};
                  break;
                }
              }
              out = read_real_field(take_field(rec, pos, s.w, true), slot, s.d, scale, blank_zero);
              break;
            case Desc::L:
              out = read_logical_field(take_field(rec, pos, s.w, true), slot);
              break;
            case Desc::A: {
              const int len = slot.size;
              const int w = s.has_w ? s.w : len;
              if (w >= len) {
                pos += static_cast<size_t>(w - len);
                const FieldText f = take_field(rec, pos, len, false);
                store_chars(slot, f.p, f.n);
              } else {
                const FieldText f = take_field(rec, pos, w, false);
                store_chars(slot, f.p, f.n);
              }
              break;
            }
          }
          if (out.cond != Cond::None) {
            rec.end();
            return out;
          }
        }
        break;
      case Op::Scale:
        scale = s.arg;
        break;
      case Op::BlankNull:
        blank_zero = false;
        break;
      case Op::BlankZero:
        blank_zero = true;
        break;
      case Op::SignPlus:
      case Op::SignDefault:
      case Op::Dollar:
        break;
    }
    ++i;
  }
done:
  rec.end();
  return out;
}

// ------------------------------------------------------------ list-directed

bool is_sep(int c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == '\n' || c < 0; }

struct Token {
  std::string text;      // the value's characters (bounded)
  std::string quoted;    // a quoted character value
  bool is_quoted = false;
  bool too_long = false;
};

bool all_digits(const std::string& s, size_t n) {
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

void read_token(Reader& rd, Token& t) {
  t.text.clear();
  t.quoted.clear();
  t.is_quoted = false;
  t.too_long = false;
  for (;;) {
    const int c = rd.peek();
    if (is_sep(c)) return;
    if ((c == '\'' || c == '"') &&
        (t.text.empty() || (t.text.back() == '*' && all_digits(t.text, t.text.size() - 1)))) {
      rd.get();
      t.is_quoted = true;
      for (;;) {
        const int q = rd.get();
        if (q < 0) return;
        if (q == '\n') continue;  // a quoted value may go on over line ends
        if (q == c) {
          if (rd.peek() == c) {
            rd.get();
          } else {
            return;
          }
        }
        if (t.quoted.size() < kMaxToken) t.quoted.push_back(static_cast<char>(q));
      }
    }
    rd.get();
    if (t.text.size() < kMaxToken) {
      t.text.push_back(static_cast<char>(c));
    } else {
      t.too_long = true;
    }
  }
}

// Reads a number at the start of s by the list-directed rules. For an
// integer destination a decimal point or an exponent letter is an error, a
// sign directly after the digits begins an exponent. `used` is how many
// characters the number took.
Outcome parse_list_number(std::string_view s, bool integer, Decimal& dec, size_t& used) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    dec.negative = s[i] == '-';
    ++i;
  }
  bool any = false;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      point ? dec.add_fraction_digit(c) : dec.add_digit(c);
      any = true;
    } else if (c == '.' && !point) {
      if (integer) return {Cond::Error, "invalid integer"};
      point = true;
    } else {
      break;
    }
  }
  if (!any) return {Cond::Error, integer ? "invalid integer" : "invalid number"};
  if (i < s.size()) {
    const char c = s[i];
    const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd';
    if (letter && integer) return {Cond::Error, "invalid integer"};
    if (letter || c == '+' || c == '-') {
      ++i;
      bool eneg = false;
      if (letter && i < s.size() && (s[i] == '+' || s[i] == '-')) {
        eneg = s[i] == '-';
        ++i;
      } else if (!letter) {
        eneg = c == '-';
      }
      int64_t ev = 0;
      bool edigits = false;
      for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (ev < 100000) ev = ev * 10 + (s[i] - '0');
        edigits = true;
      }
      if (!edigits) return {Cond::Error, "exponent field"};
      dec.exp10 += eneg ? -ev : ev;
    }
  }
  used = i;
  return {};
}

// Stores one list-directed value into a destination.
Outcome store_list_value(const Token& t, size_t from, const Dest& s, bool last) {
  if (s.kind == Kind::Chars) {
    if (t.is_quoted) {
      store_chars(s, t.quoted.data(), t.quoted.size());
    } else {
      store_chars(s, t.text.data() + from, t.text.size() - from);
    }
    return {};
  }
  if (t.is_quoted) return {Cond::Error, "read unexpected character"};
  const std::string_view v(t.text.data() + from, t.text.size() - from);
  Decimal dec;
  size_t used = 0;
  const bool integer = s.kind == Kind::Int;
  Outcome o = parse_list_number(v, integer, dec, used);
  if (o.cond != Cond::None) return o;
  // Characters after the value are only examined when more values follow.
  if ((used < v.size() || t.too_long) && !last) return {Cond::Error, "read unexpected character"};
  if (!integer) {
    if (!store_real(s, dec)) return {Cond::Error, "numeric overflow"};
    return {};
  }
  // An integer: the digits times the power of ten, truncated toward zero.
  double x = 0;
  const Dest tmp{Kind::Real, reinterpret_cast<unsigned char*>(&x), 8, 1};
  if (!store_real(tmp, dec)) return {Cond::Error, "integer overflow"};
  x = std::trunc(x);
  if (!(x >= -2147483648.0 && x <= 2147483647.0)) return {Cond::Error, "integer overflow"};
  if (s.size >= 8) {
    store_int(s, static_cast<int64_t>(x));
  } else {
    store_int(s, static_cast<int32_t>(x));
  }
  return {};
}

// The value of the first d (1 to 8) digit characters of the word w (bytes
// in reading order, the first the most significant): the digits at the top
// of the word behind leading '0's, then eight digits at once.
inline uint32_t word_digits(uint64_t w, int d) {
  uint64_t v = w << (8 * (8 - d));
  v |= 0x3030303030303030ull & (~uint64_t{0} >> (8 * d));
  v -= 0x3030303030303030ull;
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
       (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
      32;
  return static_cast<uint32_t>(v);
}

// A value of at most seven digits (and a point) that ends with a separator
// inside the eight characters at `at`, taken apart a word at a time: the
// digits' value, their count and the digits after the point; the end of the
// value in `end`. False for anything else (the character loop decides).
bool short_token_word(const char* at, bool point_allowed, uint64_t& digits, int& count, int& fraction,
                      const char*& end) {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    uint64_t w;
    std::memcpy(&w, at, 8);
    // Bit 7 of every byte that is not a digit.
    const uint64_t t = w ^ 0x3030303030303030ull;
    const uint64_t nondigit = (((t & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull) | t) & 0x8080808080808080ull;
    if (nondigit == 0) return false;  // eight digits or more
    const int a = std::countr_zero(nondigit) / 8;  // digits before the first other character
    int stop = a, f = 0;
    uint64_t merged = w;
    if (at[a] == '.' && point_allowed) {
      const uint64_t rest = nondigit & (nondigit - 1);
      if (rest == 0) return false;
      stop = std::countr_zero(rest) / 8;
      f = stop - a - 1;
      // Close up the point: the digits after it move down one byte.
      const uint64_t low = a == 0 ? 0 : w & (~uint64_t{0} >> (64 - 8 * a));
      merged = low | ((w >> (8 * (a + 1))) << (8 * a));
    }
    const int d = stop - (stop > a ? 1 : 0);  // digits without the point
    if (d == 0 || !is_sep(static_cast<unsigned char>(at[stop]))) return false;
    digits = word_digits(merged, d);
    count = d;
    fraction = f;
    end = at + stop;
    return true;
  }
}

#ifdef LAYOUT_SSE2_READ
// The whole-number codes that start sixteen characters at `at` (a code
// first, at least 24 characters left in the buffer), at most `want` of them,
// as reals into out: every code of one to seven digits that ends with a
// blank, tab or line end inside the window, up to the first other
// character. The characters are classified sixteen at a time, so that a
// code's place does not wait for the one before it. Returns how many were
// taken; `at` then stands after the blanks and line ends that follow the
// last of them (on the separator after it when `want` were taken), and
// `col` counts the columns of the current line as one character at a time
// would. 0, with nothing moved, when the window does not start with such a
// code.
inline int32_t codes_window(const char*& at, int64_t& col, unsigned char* out, int32_t want) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const uint32_t digit = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t)));
  // The first value must be such a code: a quick no for other values (a
  // sign, a point), which then go their own way for the rest of the record.
  const int first_end = std::countr_zero(~digit);
  if (first_end == 0 || first_end > 7) return 0;
  const char after_first = at[first_end];
  if (after_first != ' ' && after_first != '\n' && after_first != '\t') return 0;
  const __m128i line_end = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
  const uint32_t newline = static_cast<uint32_t>(_mm_movemask_epi8(line_end));
  const uint32_t sep = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))), line_end)));
  // Codes start where a digit follows no digit and end on the separator
  // after their last digit; a code whose digits run into another character
  // (or past the window) stops the taking.
  uint32_t starts = digit & ~(digit << 1);
  const uint32_t ends = sep & (digit << 1);
  const uint32_t other = ~(digit | sep) & 0xffffu;
  const int limit = other != 0 ? std::countr_zero(other) : 16;
  int32_t taken = 0;
  int after = 0;  // the separator after the last code taken
  while (taken < want && starts != 0) {
    const int start = std::countr_zero(starts);
    const uint32_t later = ends & (~0u << start);
    if (later == 0) break;
    const int end = std::countr_zero(later);
    const int len = end - start;
    if (end > limit || len > 7) break;
    uint32_t digits;
    if (len == 1) {
      digits = static_cast<uint32_t>(static_cast<unsigned char>(at[start]) - '0');
    } else {
      uint64_t w;
      std::memcpy(&w, at + start, 8);  // within the 24 characters
      digits = word_digits(w, len);
    }
    const float value = static_cast<float>(digits);  // below 10^7: exact
    std::memcpy(out + 4 * static_cast<size_t>(taken), &value, 4);
    ++taken;
    after = end;
    starts &= starts - 1;
  }
  if (taken == 0) return 0;
  int stop = after;
  if (taken < want) {
    // Past the separators that follow, within the window.
    const uint32_t rest = ~sep & 0xffffu & (~0u << after);
    stop = rest != 0 ? std::countr_zero(rest) : 16;
  }
  const uint32_t lines = newline & ((1u << stop) - 1);
  col = lines != 0 ? stop - (31 - std::countl_zero(lines)) - 1 : col + stop;
  at += stop;
  return taken;
}
#endif

// A list-directed value of the common shape - a sign, digits, at most one
// point (none for an integer) - that lies whole in the input buffer with
// its separator after it, stored straight from the buffer. False for every
// other value (repeat counts, quotes, exponents, character destinations, a
// value that runs to the end of the buffer), which the general reader then
// reads from the same place; nothing is consumed or stored then.
// The cursor `at` moves past the value when it is taken; the buffer ends at
// `e`. Cursors held by the caller in locals stay in registers across the
// stores into the destination.
bool fast_list_value(const char*& at, const char* e, const Dest& s) {
  if (s.kind == Kind::Chars) return false;
  const char* q = at;
  bool negative = false;
  if (q < e && (*q == '+' || *q == '-')) {
    negative = *q == '-';
    ++q;
  }
  uint64_t digits = 0;
  int count = 0;
  int fraction = 0;
  bool point = false;
  if (e - q >= 8) {
    const char* end = nullptr;
    if (short_token_word(q, s.kind == Kind::Real, digits, count, fraction, end)) {
      q = end;
      goto convert;
    }
    digits = 0;
    count = 0;
    fraction = 0;
  }
  for (; q < e; ++q) {
    const unsigned dv = static_cast<unsigned>(*q) - '0';
    if (dv <= 9) {
      if (++count > 19) return false;
      digits = digits * 10 + dv;
      fraction += point ? 1 : 0;
    } else if (*q == '.' && !point && s.kind == Kind::Real) {
      point = true;
    } else {
      break;
    }
  }
  if (q == e || count == 0 || !is_sep(static_cast<unsigned char>(*q))) return false;
convert:
  if (s.kind == Kind::Int) {
    if (count > 9) return false;  // up to 999999999: always inside the range
    const int64_t v = static_cast<int64_t>(digits);
    store_int(s, negative ? -v : v);
  } else if (digits == 0) {
    if (s.size == 8) {
      const double z = negative ? -0.0 : 0.0;
      std::memcpy(s.data, &z, 8);
    } else if (s.size == 4) {
      const float z = negative ? -0.0f : 0.0f;
      std::memcpy(s.data, &z, 4);
    } else {
      return false;
    }
  } else if (!store_short(s, digits, -fraction, negative)) {
    return false;
  }
  at = q;
  return true;
}

// Blanks and line ends in the buffer from `at` to `e`, without a call a
// character; the column `col` follows them.
inline void skip_blanks(const char*& at, const char* e, int64_t& col) {
  for (; at != e; ++at) {
    if (*at == ' ' || *at == '\t') {
      ++col;
    } else if (*at == '\n') {
      col = 0;
    } else {
      break;
    }
  }
}

inline void skip_buffered_blanks(Reader& rd) { skip_blanks(rd.in.p, rd.in.e, rd.col); }

Outcome run_list_read(Reader& rd, std::span<const Dest> dests) {
  Dests ds{dests};
  static Token t;  // storage reused from read to read
  bool after_value = false;
  for (;;) {
    if (!ds.more()) break;
    if (g_fast_paths) skip_buffered_blanks(rd);
    int c = rd.peek();
    while (c == ' ' || c == '\t' || c == '\n') {
      rd.get();
      c = rd.peek();
    }
    if (c < 0) {
      rd.get();  // notes a last line without a line feed
      return {Cond::End, ""};
    }
    if (c == '/') {
      rd.get();
      break;
    }
    if (c == ',') {
      rd.get();
      if (after_value) {
        after_value = false;
      } else {
        ds.next();  // an empty value: the destination keeps its value
      }
      continue;
    }
    if (g_fast_paths) {
      // Values of this destination one after another while they take the
      // short path and only blanks and line ends lie between them; anything
      // else (a comma, a slash, the end of the buffer, another kind of
      // value) goes back to the steps above.
      const Dest& d = ds.d[ds.di];
      bool took = false;
      const char* at = rd.in.p;
      const char* const e = rd.in.e;
      int64_t col = rd.col;
      // Whole-number codes into reals while the values are such codes;
      // after the first that is not, the short path alone.
      bool codes = d.kind == Kind::Real && d.size == 4;
      while (ds.k < d.count) {
        unsigned char* const next = d.data + static_cast<size_t>(ds.k) * static_cast<size_t>(d.size);
        int32_t got = 0;
#ifdef LAYOUT_SSE2_READ
        if (codes && e - at >= 24) got = codes_window(at, col, next, d.count - ds.k);
#endif
        if (got == 0) {
          codes = false;
          const char* const from = at;
          if (!fast_list_value(at, e, Dest{d.kind, next, d.size, 1})) break;
          col += at - from;
          got = 1;
        }
        ds.k += got;
        took = true;
        // The record may end with this value: what follows is not looked at.
        if (ds.k >= d.count) break;
        skip_blanks(at, e, col);
        if (at == e) break;
      }
      rd.in.p = at;
      rd.col = col;
      if (took) {
        after_value = true;
        continue;
      }
    }
    read_token(rd, t);
    after_value = true;
    // A repeat count r*: digits without a sign, not all zeros.
    size_t star = t.is_quoted ? t.text.size() - 1 : t.text.find('*');
    if (star != std::string::npos && star < t.text.size() && t.text[star] == '*') {
      if (!all_digits(t.text, star)) {
        return {Cond::Error, "bad repetition count"};
      }
      int64_t r = 0;
      for (size_t k = 0; k < star; ++k) {
        r = r * 10 + (t.text[k] - '0');
        if (r > INT32_MAX) return {Cond::Error, "bad repetition count"};
      }
      if (r == 0) return {Cond::Error, "zero repetition count"};
      const size_t from = star + 1;
      if (from >= t.text.size() && !t.is_quoted) {
        for (int64_t k = 0; k < r && ds.more(); ++k) ds.next();  // r empty values
        continue;
      }
      for (int64_t k = 0; k < r && ds.more(); ++k) {
        const Dest s = ds.next();
        // Characters after the value matter only when values follow the
        // last copy.
        const bool last = !(k + 1 == r && ds.more());
        Outcome o = store_list_value(t, from, s, last);
        if (o.cond != Cond::None) return o;
      }
      continue;
    }
    const Dest s = ds.next();
    Outcome o = store_list_value(t, 0, s, !ds.more());
    if (o.cond != Cond::None) return o;
  }
  return {};
}

// ------------------------------------------------------------ statuses

Status conclude(Reader& rd, Outcome o, Want want, const char* place, std::string_view fmt) {
  if (o.cond == Cond::None || o.cond == Cond::Error) rd.skip_line();
  rd.in.finish();
  if (rd.unterminated) {
    // The last line of the unit ended without a line feed.
    if (want.end) return Status::End;
    if (want.error) return Status::Error;
    o.cond = Cond::End;
  }
  if (o.cond == Cond::None) return Status::Ok;
  if (o.cond == Cond::Error && want.error) return Status::Error;
  if (o.cond == Cond::End && want.end) return Status::End;
  FatalInfo info;
  info.place = place;
  info.message = o.message;
  info.end_of_file = o.cond == Cond::End;
  info.unit = rd.in.unit;
  info.format = fmt;
  info.reading = true;
  info.formatted = true;
  info.internal = rd.in.unit < 0;
  fatal(info);
}

Status formatted(Reader& rd, const Format& f, std::span<const Dest> dests, Want want) {
  Outcome o = run_read(f.compiled(), rd, dests);  // leaves the line ended
  rd.in.finish();
  if (rd.unterminated) {
    if (want.end) return Status::End;
    if (want.error) return Status::Error;
    o.cond = Cond::End;
  }
  if (o.cond == Cond::None) return Status::Ok;
  if (o.cond == Cond::Error && want.error) return Status::Error;
  if (o.cond == Cond::End && want.end) return Status::End;
  FatalInfo info;
  info.place = "fmt";
  info.message = o.message;
  info.end_of_file = o.cond == Cond::End;
  info.unit = rd.in.unit;
  info.format = f.text();
  info.reading = true;
  info.internal = rd.in.unit < 0;
  fatal(info);
}

Input text_input(std::string_view text) {
  Input in;
  in.p = text.data();
  in.e = text.data() + text.size();
  in.unit = -1;
  return in;
}

}  // namespace

Status read(int unit, const Format& f, std::span<const Dest> dests, Want want) {
  Reader rd{unit_input(unit, false, f.text())};
  return formatted(rd, f, dests, want);
}

Status read(int unit, const UserFormat& f, std::span<const Dest> dests, Want want) {
  if (unit < 0 || unit > 99) unit_prepare(unit, true, false, f.text());
  const Format& compiled = f.get(unit, true);
  return read(unit, compiled, dests, want);
}

Status read(std::string_view text, const Format& f, std::span<const Dest> dests, Want want) {
  Reader rd{text_input(text)};
  return formatted(rd, f, dests, want);
}

Status read_list(int unit, std::span<const Dest> dests, Want want) {
  Reader rd{unit_input(unit, true, {})};
  Outcome o = run_list_read(rd, dests);
  return conclude(rd, o, want, "list in", {});
}

void set_read_fast_paths(bool on) { g_fast_paths = on; }

Status read_list(std::string_view text, std::span<const Dest> dests, Want want) {
  Reader rd{text_input(text)};
  Outcome o = run_list_read(rd, dests);
  return conclude(rd, o, want, "list in", {});
}

}  // namespace layout
