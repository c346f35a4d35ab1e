// Runs of F fields of 32-bit reals four values at a time, on processors
// with AVX2 (chosen once, at the first run).
//
// The numbers are those of the short path, made in double lanes: |v| * 10^d
// is exact (a 24-bit mantissa times 5^d of 19 bits at most), and below 2^52
// so is adding 0.5, whose floor n is the rounded value, halfway away from
// zero. A correctly rounded quotient n / 10^d is within half a unit in the
// last place of the true one, which below 10^8 is less than 10^-8, so its
// floor is the integer part q; the decimals r = n - q * 10^d are exact. Both
// become eight digits in integer lanes. The integer part's leading zeros
// turn into blanks and the last of them into the sign, for all four fields
// at once; a field is then one byte shuffle of its integer characters and
// decimals, with constants fixed per run for the point and the columns
// before the integer part. A group with a value the lanes cannot take (not
// finite, too large for the field or for the eight integer characters) goes
// to the scalar path, which also writes asterisks; so does the short end of
// a run of fewer than four values.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "layout/fixed_fast.h"
#include "layout/internal.h"

namespace layout {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

#define TAVEX_WIDE __attribute__((target("avx2")))

constexpr uint64_t power_of_ten(int k) { return k == 0 ? 1 : 10 * power_of_ten(k - 1); }

// What a run of fields Fw.D (w <= 16 after the blanks a wider field starts
// with) keeps for all its fields: for each column of the field, where its
// character comes from among the sixteen characters of a field's digits
// (eight of the integer part, blanks and sign included, then eight of the
// decimals) and what is added to it.
struct RunConstants {
  __m128i pick;  // shuffle control: a character's index, or 0x80 for none
  __m128i add;   // '.' on the point's column, ' ' on a column before the
                 // eight of the integer part, 0 elsewhere
  // The integer part must fit before the point, and in the integer part's
  // characters the field shows (eight, seven for D = 8); with a sign, one
  // column less, the sign standing on one of those characters. The bounds
  // of the integer part without a sign and with one.
  __m256d limit, signed_limit;
};

// Made in a few vector operations: a run is often one row of ten fields.
template <int D>
TAVEX_WIDE inline RunConstants run_constants(int w) {
  // The column's place in the sixteen-character image whose last w columns
  // the field shows: the integer part's eight characters end just before
  // the point at 15 - D, the D decimals are the last of the decimals' eight;
  // places from 16 on lie past the field (written over by the next field).
  const __m128i place = _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                     _mm_set1_epi8(static_cast<char>(16 - w)));
  const __m128i past = _mm_cmpgt_epi8(place, _mm_set1_epi8(15));
  const __m128i decimal = _mm_andnot_si128(past, _mm_cmpgt_epi8(place, _mm_set1_epi8(15 - D)));
  const __m128i point = _mm_cmpeq_epi8(place, _mm_set1_epi8(15 - D));
  const __m128i before = _mm_cmpgt_epi8(_mm_set1_epi8(7 - D), place);
  const __m128i integer = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(decimal, point), _mm_or_si128(before, past)),
                                           _mm_set1_epi8(-1));
  RunConstants c;
  c.pick = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(decimal, place), _mm_and_si128(integer, _mm_sub_epi8(place, _mm_set1_epi8(7 - D)))),
      _mm_andnot_si128(_mm_or_si128(decimal, integer), _mm_set1_epi8(static_cast<char>(0x80))));
  c.add = _mm_or_si128(_mm_and_si128(point, _mm_set1_epi8('.')), _mm_and_si128(before, _mm_set1_epi8(' ')));
  static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  const int cap = std::min(w - D - 1, D <= 7 ? 8 : 7);  // 2 to 8
  c.limit = _mm256_set1_pd(kTens[cap]);
  c.signed_limit = _mm256_set1_pd(kTens[cap - 1]);
  return c;
}

// The eight decimal digits of four whole numbers x < 10^8 (in 64-bit
// lanes), one per byte, most significant first: x / 10^4 is a 32 x 32-bit
// product and a shift (exact for x < 2^32); the halves in 32-bit lanes are
// split at 100 and those at 10 in 16-bit lanes, y / 100 = (y * 5243) >> 19
// for y < 10^4 and y / 10 = (y * 6554) >> 16 for y < 100.
// A constant the compiler takes as unknown: a product with it stays one
// multiplication instead of a chain of shifts and additions.
TAVEX_WIDE inline __m256i opaque(__m256i c) {
  __asm__("" : "+x"(c));
  return c;
}

TAVEX_WIDE inline __m256i eight_digits(__m256i x) {
  const __m256i high = _mm256_srli_epi64(_mm256_mul_epu32(x, _mm256_set1_epi64x(0xD1B71759)), 45);
  const __m256i low = _mm256_sub_epi32(x, _mm256_mullo_epi32(high, _mm256_set1_epi64x(10000)));
  __m256i v = _mm256_or_si256(high, _mm256_slli_epi64(low, 32));
  const __m256i hundreds = _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(5243)), 3);
  const __m256i rest = _mm256_sub_epi16(v, _mm256_mullo_epi16(hundreds, opaque(_mm256_set1_epi16(100))));
  v = _mm256_or_si256(hundreds, _mm256_slli_epi32(rest, 16));
  const __m256i tens = _mm256_mulhi_epu16(v, _mm256_set1_epi16(6554));
  const __m256i units = _mm256_sub_epi16(v, _mm256_mullo_epi16(tens, opaque(_mm256_set1_epi16(10))));
  return _mm256_or_si256(tens, _mm256_slli_epi16(units, 8));
}

// Four whole numbers below 2^31 held in doubles, in 64-bit lanes.
TAVEX_WIDE inline __m256i to_lanes(__m256d x) { return _mm256_cvtepu32_epi64(_mm256_cvttpd_epi32(x)); }

// Four fields from p, from four values, in a run ending at `end`: a field
// is stored as its sixteen columns when they end within the run (the
// columns past it are written over by the fields after it), else its own
// columns only. False, with nothing written, when a value cannot take the
// lanes, a field overflows (the scalar path writes its asterisks) or a
// sign would stand before eight integer digits.
template <int D>
[[gnu::always_inline]] TAVEX_WIDE inline bool four_fields(char* p, int w, int lead, const unsigned char* data,
                                                          bool plus, const char* end, const RunConstants& c) {
  constexpr double kScale = static_cast<double>(power_of_ten(D));
  const __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(data));
  const __m256d x = _mm256_mul_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_cvtps_pd(v)), _mm256_set1_pd(kScale));
  // Not finite or 2^52 and more: the scalar path.
  if (_mm256_movemask_pd(_mm256_cmp_pd(x, _mm256_set1_pd(4503599627370496.0), _CMP_LT_OQ)) != 0xf) return false;
  const __m256d n = _mm256_floor_pd(_mm256_add_pd(x, _mm256_set1_pd(0.5)));
  __m256d q = n, r = _mm256_setzero_pd();
  if constexpr (D > 0) {
    // Correctly rounded, the quotient's floor is the integer part while it
    // is below 10^8 (the limits below see to that).
    q = _mm256_floor_pd(_mm256_div_pd(n, _mm256_set1_pd(kScale)));
    r = _mm256_sub_pd(n, _mm256_mul_pd(q, _mm256_set1_pd(kScale)));
  }
  // The sign of each field (a result of zero takes no minus sign), as a
  // mask of its 64-bit lane.
  const __m256d nonzero = _mm256_cmp_pd(n, _mm256_setzero_pd(), _CMP_NEQ_OQ);
  const __m256d negative = _mm256_and_pd(_mm256_cmp_pd(_mm256_cvtps_pd(v), _mm256_setzero_pd(), _CMP_LT_OQ), nonzero);
  const __m256d with_sign = plus ? _mm256_castsi256_pd(_mm256_set1_epi64x(-1)) : negative;
  const __m256d limit = _mm256_blendv_pd(c.limit, c.signed_limit, with_sign);
  if (_mm256_movemask_pd(_mm256_cmp_pd(q, limit, _CMP_LT_OQ)) != 0xf) return false;

  // The integer part's eight characters: leading zeros (all but the units
  // digit) become blanks, the last of them takes the sign.
  const __m256i int_digits = eight_digits(to_lanes(q));
  __m256i seen = _mm256_or_si256(int_digits, _mm256_set1_epi64x(int64_t{1} << 56));
  seen = _mm256_or_si256(seen, _mm256_slli_epi64(seen, 8));
  seen = _mm256_or_si256(seen, _mm256_slli_epi64(seen, 16));
  seen = _mm256_or_si256(seen, _mm256_slli_epi64(seen, 32));
  const __m256i leading = _mm256_cmpeq_epi8(seen, _mm256_setzero_si256());
  const __m256i sign_at = _mm256_and_si256(_mm256_andnot_si256(_mm256_srli_epi64(leading, 8), leading),
                                           _mm256_castpd_si256(with_sign));
  const __m256i sign_char = _mm256_blendv_epi8(_mm256_set1_epi8('+'), _mm256_set1_epi8('-'),
                                               _mm256_castpd_si256(negative));
  __m256i int_chars = _mm256_add_epi8(int_digits, _mm256_set1_epi8('0'));
  int_chars = _mm256_blendv_epi8(int_chars, _mm256_set1_epi8(' '), leading);
  int_chars = _mm256_blendv_epi8(int_chars, sign_char, sign_at);
  const __m256i dec_chars = _mm256_add_epi8(eight_digits(to_lanes(r)), _mm256_set1_epi8('0'));

  // Field j: the integer characters of lane j, then its decimals.
  const __m128i i01 = _mm256_castsi256_si128(int_chars), i23 = _mm256_extracti128_si256(int_chars, 1);
  const __m128i d01 = _mm256_castsi256_si128(dec_chars), d23 = _mm256_extracti128_si256(dec_chars, 1);
  const __m128i chars[4] = {_mm_unpacklo_epi64(i01, d01), _mm_unpackhi_epi64(i01, d01), _mm_unpacklo_epi64(i23, d23),
                            _mm_unpackhi_epi64(i23, d23)};
  const int width = lead + w;
  if (lead == 0 && end - (p + 3 * width) >= 16) {
    // The usual group: fields of at most sixteen columns with room after
    // the fourth.
    for (int j = 0; j < 4; ++j) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + static_cast<ptrdiff_t>(j) * width),
                       _mm_add_epi8(_mm_shuffle_epi8(chars[j], c.pick), c.add));
    }
    return true;
  }
  for (int j = 0; j < 4; ++j) {
    char* f = p + static_cast<ptrdiff_t>(j) * width;
    const __m128i field = _mm_add_epi8(_mm_shuffle_epi8(chars[j], c.pick), c.add);
    if (lead > 0) std::memset(f, ' ', static_cast<size_t>(lead));
    if (end - (f + lead) >= 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(f + lead), field);
    } else {
      alignas(16) char tmp[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(tmp), field);
      std::memcpy(f + lead, tmp, static_cast<size_t>(w));
    }
  }
  return true;
}

template <int D>
TAVEX_WIDE void wide_run(char* p, int w, const unsigned char* data, int32_t n, bool plus, FieldWriter other) {
  // A field wider than sixteen columns: its first columns are blanks (the
  // sign and digits fit in the last sixteen), the rest as a field of 16.
  const int lead = w > 16 ? w - 16 : 0;
  const int shown = w - lead;
  const RunConstants c = run_constants<D>(shown);
  const char* const end = p + static_cast<ptrdiff_t>(n) * w;
  int32_t j = 0;
  for (; j + 4 <= n; j += 4) {
    char* f = p + static_cast<ptrdiff_t>(j) * w;
    if (!four_fields<D>(f, shown, lead, data + 4 * static_cast<size_t>(j), plus, end, c))
      put_fixed_floats_scalar(f, w, D, data + 4 * static_cast<size_t>(j), 4, plus, other);
  }
  if (j < n) {
    // The short end: the last four fields again when the run has four
    // (the same characters over the ones already written), else scalar.
    if (n >= 4) {
      const int32_t k = n - 4;
      char* f = p + static_cast<ptrdiff_t>(k) * w;
      if (four_fields<D>(f, shown, lead, data + 4 * static_cast<size_t>(k), plus, end, c)) return;
    }
    put_fixed_floats_scalar(p + static_cast<ptrdiff_t>(j) * w, w, D, data + 4 * static_cast<size_t>(j), n - j,
                            plus, other);
  }
}

bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

}  // namespace

bool put_fixed_floats_wide(char* p, int w, int d, const unsigned char* data, int32_t n, bool plus, FieldWriter other) {
  // At least two columns before the point, as the scalar layout of these
  // fields assumes; four values for one group.
  if (n < 4 || d > 8 || w - d - 1 < 2 || !cpu_has_avx2()) return false;
  switch (d) {
    case 0: wide_run<0>(p, w, data, n, plus, other); return true;
    case 1: wide_run<1>(p, w, data, n, plus, other); return true;
    case 2: wide_run<2>(p, w, data, n, plus, other); return true;
    case 3: wide_run<3>(p, w, data, n, plus, other); return true;
    case 4: wide_run<4>(p, w, data, n, plus, other); return true;
    case 5: wide_run<5>(p, w, data, n, plus, other); return true;
    case 6: wide_run<6>(p, w, data, n, plus, other); return true;
    case 7: wide_run<7>(p, w, data, n, plus, other); return true;
    case 8: wide_run<8>(p, w, data, n, plus, other); return true;
    default: return false;
  }
}

#else

bool put_fixed_floats_wide(char*, int, int, const unsigned char*, int32_t, bool, FieldWriter) { return false; }

#endif

}  // namespace layout
