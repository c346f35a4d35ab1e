// Runs of narrow real fields (Fw.d, w at most 8) read eight columns at a
// time: a field's shape checked all at once from one 64-bit word, its value
// from the digits without a division.
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "layout/read_internal.h"

namespace layout {
namespace reading {
namespace {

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
}  // namespace reading

float tenths_quotient(uint32_t m, int k) {
  return static_cast<float>(static_cast<double>(m) * reading::kTenths[k]);
}

namespace reading {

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
}  // namespace reading
}  // namespace layout
