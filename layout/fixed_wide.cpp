// Runs of F fields of 32-bit reals four values at a time on processors with
// AVX2, eight at a time with AVX-512 (chosen once, at the first run).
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

// A constant the compiler takes as unknown: a product with it stays one
// multiplication instead of a chain of shifts and additions.
TAVEX_WIDE inline __m256i opaque(__m256i c) {
  __asm__("" : "+x"(c));
  return c;
}

// The eight decimal digits of four whole numbers x < 10^8 (in 64-bit
// lanes), one per byte, most significant first: x / 10^4 is a 32 x 32-bit
// product and a shift (exact for x < 2^32); the halves in 32-bit lanes are
// split at 100 and those at 10 in 16-bit lanes, y / 100 = (y * 5243) >> 19
// for y < 10^4 and y / 10 = (y * 6554) >> 16 for y < 100.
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

// K fields from p, each from its sixteen characters (the integer part's
// eight, then the decimals), in a run ending at `end`: a field is stored as
// its sixteen columns when they end within the run (the columns past it are
// written over by the fields after it), else its own columns only.
template <int K>
[[gnu::always_inline]] TAVEX_WIDE inline void put_fields(char* p, int w, int lead, const char* end,
                                                         const __m128i (&chars)[K], const RunConstants& c) {
  const int width = lead + w;
  if (lead == 0 && end - (p + (K - 1) * width) >= 16) {
    // The usual group: fields of at most sixteen columns with room after
    // the last.
    for (int j = 0; j < K; ++j) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + static_cast<ptrdiff_t>(j) * width),
                       _mm_add_epi8(_mm_shuffle_epi8(chars[j], c.pick), c.add));
    }
    return;
  }
  for (int j = 0; j < K; ++j) {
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
}

// Four fields from p, from four values, in a run ending at `end` (see
// put_fields). False, with nothing written, when a value cannot take the
// lanes, a field overflows (the scalar path writes its asterisks) or a sign
// would stand before eight integer digits.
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
  put_fields(p, w, lead, end, chars, c);
  return true;
}

// Four fields from f, or the scalar path's when the lanes refuse them.
template <int D>
TAVEX_WIDE inline void group_of_four(char* f, int w, int shown, int lead, const unsigned char* data, bool plus,
                                     const char* end, const RunConstants& c, FieldWriter other) {
  if (!four_fields<D>(f, shown, lead, data, plus, end, c)) put_fixed_floats_scalar(f, w, D, data, 4, plus, other);
}

// The run from its field j on: groups of four, and for a short end the last
// four fields again when the run has four (the same characters over the
// ones already written), else the scalar path.
template <int D>
TAVEX_WIDE inline void rest_of_run(char* p, int w, int shown, int lead, const unsigned char* data, int32_t j,
                                   int32_t n, bool plus, const char* end, const RunConstants& c, FieldWriter other) {
  for (; j + 4 <= n; j += 4)
    group_of_four<D>(p + static_cast<ptrdiff_t>(j) * w, w, shown, lead, data + 4 * static_cast<size_t>(j), plus, end,
                     c, other);
  if (j < n) {
    if (n >= 4) {
      const int32_t k = n - 4;
      if (four_fields<D>(p + static_cast<ptrdiff_t>(k) * w, shown, lead, data + 4 * static_cast<size_t>(k), plus, end,
                         c))
        return;
    }
    put_fixed_floats_scalar(p + static_cast<ptrdiff_t>(j) * w, w, D, data + 4 * static_cast<size_t>(j), n - j,
                            plus, other);
  }
}

template <int D>
TAVEX_WIDE void wide_run(char* p, int w, const unsigned char* data, int32_t n, bool plus, FieldWriter other) {
  // A field wider than sixteen columns: its first columns are blanks (the
  // sign and digits fit in the last sixteen), the rest as a field of 16.
  const int lead = w > 16 ? w - 16 : 0;
  const int shown = w - lead;
  const RunConstants c = run_constants<D>(shown);
  rest_of_run<D>(p, w, shown, lead, data, 0, n, plus, p + static_cast<ptrdiff_t>(n) * w, c, other);
}

// ---- eight values at a time, on processors with AVX-512 (F and BW): the
// same numbers and characters in lanes twice as wide, masks in mask
// registers.

#define TAVEX_WIDER __attribute__((target("avx2,avx512f,avx512bw")))

// The compiler's own AVX-512 headers start many results from a deliberately
// undefined vector, which this compiler takes for a variable that may be
// used uninitialised: the warning says nothing of the code below.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

TAVEX_WIDER inline __m512i opaque(__m512i c) {
  __asm__("" : "+v"(c));
  return c;
}

// eight_digits of eight whole numbers x < 10^8 in 64-bit lanes.
TAVEX_WIDER inline __m512i eight_digits(__m512i x) {
  const __m512i high = _mm512_srli_epi64(_mm512_mul_epu32(x, _mm512_set1_epi64(0xD1B71759)), 45);
  const __m512i low = _mm512_sub_epi32(x, _mm512_mullo_epi32(high, _mm512_set1_epi64(10000)));
  __m512i v = _mm512_or_si512(high, _mm512_slli_epi64(low, 32));
  const __m512i hundreds = _mm512_srli_epi16(_mm512_mulhi_epu16(v, _mm512_set1_epi16(5243)), 3);
  const __m512i rest = _mm512_sub_epi16(v, _mm512_mullo_epi16(hundreds, opaque(_mm512_set1_epi16(100))));
  v = _mm512_or_si512(hundreds, _mm512_slli_epi32(rest, 16));
  const __m512i tens = _mm512_mulhi_epu16(v, _mm512_set1_epi16(6554));
  const __m512i units = _mm512_sub_epi16(v, _mm512_mullo_epi16(tens, opaque(_mm512_set1_epi16(10))));
  return _mm512_or_si512(tens, _mm512_slli_epi16(units, 8));
}

// Eight fields from p, from eight values, in a run ending at `end` (see
// four_fields, whose steps these are).
template <int D>
[[gnu::always_inline]] TAVEX_WIDER inline bool eight_fields(char* p, int w, int lead, const unsigned char* data,
                                                            bool plus, const char* end, const RunConstants& c) {
  constexpr double kScale = static_cast<double>(power_of_ten(D));
  const __m512d d = _mm512_cvtps_pd(_mm256_loadu_ps(reinterpret_cast<const float*>(data)));
  const __m512d x = _mm512_mul_pd(_mm512_abs_pd(d), _mm512_set1_pd(kScale));
  if (_mm512_cmp_pd_mask(x, _mm512_set1_pd(4503599627370496.0), _CMP_LT_OQ) != 0xff) return false;
  constexpr int kFloor = _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC;
  const __m512d n = _mm512_roundscale_pd(_mm512_add_pd(x, _mm512_set1_pd(0.5)), kFloor);
  __m512d q = n, r = _mm512_setzero_pd();
  if constexpr (D > 0) {
    q = _mm512_roundscale_pd(_mm512_div_pd(n, _mm512_set1_pd(kScale)), kFloor);
    r = _mm512_sub_pd(n, _mm512_mul_pd(q, _mm512_set1_pd(kScale)));
  }
  const __mmask8 negative = _mm512_cmp_pd_mask(d, _mm512_setzero_pd(), _CMP_LT_OQ) &
                            _mm512_cmp_pd_mask(n, _mm512_setzero_pd(), _CMP_NEQ_OQ);
  const __mmask8 with_sign = plus ? __mmask8{0xff} : negative;
  const __m512d limit = _mm512_mask_blend_pd(with_sign, _mm512_broadcast_f64x4(c.limit),
                                             _mm512_broadcast_f64x4(c.signed_limit));
  if (_mm512_cmp_pd_mask(q, limit, _CMP_LT_OQ) != 0xff) return false;

  const __m512i int_digits = eight_digits(_mm512_cvtepu32_epi64(_mm512_cvttpd_epu32(q)));
  __m512i seen = _mm512_or_si512(int_digits, _mm512_set1_epi64(int64_t{1} << 56));
  seen = _mm512_or_si512(seen, _mm512_slli_epi64(seen, 8));
  seen = _mm512_or_si512(seen, _mm512_slli_epi64(seen, 16));
  seen = _mm512_or_si512(seen, _mm512_slli_epi64(seen, 32));
  const __mmask64 leading = _mm512_cmpeq_epi8_mask(seen, _mm512_setzero_si512());
  // The last leading zero of a field (byte 7 of a field never leads, so the
  // next field's first byte does not reach into it), in a field with a sign.
  const __mmask64 signed_bytes = _mm512_movepi8_mask(_mm512_maskz_set1_epi64(with_sign, -1));
  const __mmask64 sign_at = leading & ~(leading >> 1) & signed_bytes;
  const __m512i sign_char = _mm512_mask_blend_epi64(negative, _mm512_set1_epi8('+'), _mm512_set1_epi8('-'));
  __m512i int_chars = _mm512_add_epi8(int_digits, _mm512_set1_epi8('0'));
  int_chars = _mm512_mask_mov_epi8(int_chars, leading, _mm512_set1_epi8(' '));
  int_chars = _mm512_mask_mov_epi8(int_chars, sign_at, sign_char);
  const __m512i dec_chars =
      _mm512_add_epi8(eight_digits(_mm512_cvtepu32_epi64(_mm512_cvttpd_epu32(r))), _mm512_set1_epi8('0'));

  // Per 128-bit lane k: fields 2k (low halves) and 2k + 1 (high halves).
  const __m512i even = _mm512_unpacklo_epi64(int_chars, dec_chars);
  const __m512i odd = _mm512_unpackhi_epi64(int_chars, dec_chars);
  const __m128i chars[8] = {_mm512_castsi512_si128(even),         _mm512_castsi512_si128(odd),
                            _mm512_extracti32x4_epi32(even, 1), _mm512_extracti32x4_epi32(odd, 1),
                            _mm512_extracti32x4_epi32(even, 2), _mm512_extracti32x4_epi32(odd, 2),
                            _mm512_extracti32x4_epi32(even, 3), _mm512_extracti32x4_epi32(odd, 3)};
  put_fields(p, w, lead, end, chars, c);
  return true;
}

// wide_run with groups of eight first.
template <int D>
TAVEX_WIDER void wider_run(char* p, int w, const unsigned char* data, int32_t n, bool plus, FieldWriter other) {
  const int lead = w > 16 ? w - 16 : 0;
  const int shown = w - lead;
  const RunConstants c = run_constants<D>(shown);
  const char* const end = p + static_cast<ptrdiff_t>(n) * w;
  int32_t j = 0;
  for (; j + 8 <= n; j += 8) {
    char* f = p + static_cast<ptrdiff_t>(j) * w;
    const unsigned char* at = data + 4 * static_cast<size_t>(j);
    if (!eight_fields<D>(f, shown, lead, at, plus, end, c)) {
      group_of_four<D>(f, w, shown, lead, at, plus, end, c, other);
      group_of_four<D>(f + static_cast<ptrdiff_t>(4) * w, w, shown, lead, at + 16, plus, end, c, other);
    }
  }
  rest_of_run<D>(p, w, shown, lead, data, j, n, plus, end, c, other);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool cpu_has_avx512() {
  static const bool has = __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
  return has;
}

bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

template <int D>
void run_of(bool wider, char* p, int w, const unsigned char* data, int32_t n, bool plus, FieldWriter other) {
  if (wider) {
    wider_run<D>(p, w, data, n, plus, other);
  } else {
    wide_run<D>(p, w, data, n, plus, other);
  }
}

int g_widest = 2;  // 2: groups of eight where the processor has them, 1: of four

}  // namespace

void set_write_vector_width(int level) { g_widest = level; }

bool put_fixed_floats_wide(char* p, int w, int d, const unsigned char* data, int32_t n, bool plus, FieldWriter other) {
  // At least two columns before the point, as the scalar layout of these
  // fields assumes; four values for one group.
  if (n < 4 || d > 8 || w - d - 1 < 2 || g_widest < 1 || !cpu_has_avx2()) return false;
  const bool wider = g_widest >= 2 && n >= 8 && cpu_has_avx512();
  switch (d) {
    case 0: run_of<0>(wider, p, w, data, n, plus, other); return true;
    case 1: run_of<1>(wider, p, w, data, n, plus, other); return true;
    case 2: run_of<2>(wider, p, w, data, n, plus, other); return true;
    case 3: run_of<3>(wider, p, w, data, n, plus, other); return true;
    case 4: run_of<4>(wider, p, w, data, n, plus, other); return true;
    case 5: run_of<5>(wider, p, w, data, n, plus, other); return true;
    case 6: run_of<6>(wider, p, w, data, n, plus, other); return true;
    case 7: run_of<7>(wider, p, w, data, n, plus, other); return true;
    case 8: run_of<8>(wider, p, w, data, n, plus, other); return true;
    default: return false;
  }
}

#else

void set_write_vector_width(int) {}
bool put_fixed_floats_wide(char*, int, int, const unsigned char*, int32_t, bool, FieldWriter) { return false; }

#endif

}  // namespace layout
