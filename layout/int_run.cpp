// Runs of 32-bit integers under Iw and Iw.m: every field is made without a
// branch that depends on the value (sign, number of digits), all ten digits
// at once from a few multiplications, and stored straight into the line.
//
// The text of one value is built in 16 columns: blanks, the sign column, then
// the digits right-aligned, so that the field is the last w of those columns
// (w <= 16) or the 16 columns after w - 16 blanks (w > 16). The characters
// are exactly those of the general I field writer: the digits without
// leading zeros (at least one, at least m under Iw.m, none for zero under
// Iw.0), "-" before a negative value, "+" before the others under SP, and
// w asterisks when sign and digits need more than w columns.
//
// Where the SSE2 instructions exist (every x86-64) the ten digits are made
// in one vector register; elsewhere the same text comes from 64-bit words.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "layout/internal.h"

namespace layout {

namespace {

// The number of decimal digits of m (one for zero) from the position b of
// its highest bit (b = 0 for m = 0 and 1): m has kDigitsBelow[b] digits, one
// more when it reaches kDigitsLimit[b].
constexpr auto kDigitsBelow = [] {
  struct T {
    uint8_t v[32];
  } t{};
  for (int b = 0; b < 32; ++b) {
    uint64_t low = uint64_t{1} << b;  // the least value with this highest bit
    int n = 0;
    for (uint64_t x = low; x > 0; x /= 10) ++n;
    t.v[b] = static_cast<uint8_t>(n);
  }
  return t;
}();
constexpr auto kDigitsLimit = [] {
  struct T {
    uint32_t v[32];
  } t{};
  for (int b = 0; b < 32; ++b) {
    uint64_t p = 1;
    for (int k = 0; k < kDigitsBelow.v[b]; ++k) p *= 10;
    t.v[b] = p > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(p);  // 10^10 is never reached
  }
  return t;
}();

inline int digit_count(uint32_t m) {
  const int b = 31 - std::countl_zero(m | 1);
  return kDigitsBelow.v[b] + (m >= kDigitsLimit.v[b] ? 1 : 0);
}

// Leading zero columns of m's ten digits placed in columns 6..15 (15 for
// zero: its one digit is shown), from the magnitude alone, so that it is
// known before the digits are.
inline int zero_columns(uint32_t m) { return 16 - digit_count(m); }

// The magnitude in three groups, each split off the magnitude directly so
// that no division waits for another's remainder: m = hi 10^8 + abcd 10^4 + efgh.
struct Groups {
  uint32_t hi, abcd, efgh;
};
inline Groups groups(uint32_t m) {
  const uint32_t q = m / 10000;
  const uint32_t hi = m / 100000000;  // 0 .. 21 (m <= 2^31)
  return {hi, q - hi * 10000, m - q * 10000};
}

// The number of blank columns before the sign or the digits, from the
// number of leading zero columns of the ten digits placed in columns 6..15:
// at least m digits are shown under Iw.m (`most` = 16 - m), at least one
// under Iw (`most` = 15), none for zero under Iw.0 (`blank_zero`).
inline int blank_columns(uint32_t mag, int most, bool blank_zero) {
  const int zeros = zero_columns(mag);
  const int k = zeros < most ? zeros : most;
  return blank_zero && mag == 0 ? 16 : k;
}

// Whether sign and digits need more than w columns (never for the blank
// field, k = 16): 16 - k digits shown and a sign column when `sign`.
inline bool too_wide(int k, int w, bool sign) { return k + w - (sign ? 1 : 0) < 16 && k < 16; }
constexpr int kMostNeeded = kIntRunMaxDigits + 1;  // ten digits and a sign

// The last `width` (1..15) of the 16 characters at t, ending just before
// `end`: two fixed-size copies that overlap instead of a copy of any length.
inline void copy_last(char* end, const char* t, size_t width) {
  if (width >= 8) {
    std::memcpy(end - 8, t + 8, 8);
    std::memcpy(end - width, t + 16 - width, 8);
  } else if (width >= 4) {
    std::memcpy(end - 4, t + 12, 4);
    std::memcpy(end - width, t + 16 - width, 4);
  } else {
    for (size_t i = 1; i <= width; ++i) end[-static_cast<ptrdiff_t>(i)] = t[16 - i];
  }
}

// ------------------------------------------------------------ words

// The eight decimal digits of abcd efgh (both < 10^4) as values 0..9, the
// most significant in the lowest byte (the first column), leading zeros
// included. The two groups sit in the two 32-bit lanes, split into pairs
// (x * 10486 >> 20 is x / 100 for every x < 10^4) and the pairs into digits
// (y * 103 >> 10 is y / 10 for every y < 100); no lane carries into the next.
constexpr uint64_t eight_digits(uint32_t abcd, uint32_t efgh) {
  const uint64_t x = abcd | (static_cast<uint64_t>(efgh) << 32);
  const uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Full;
  const uint64_t y = hundreds | ((x - 100 * hundreds) << 16);
  const uint64_t tens = ((y * 103) >> 10) & 0x000F000F000F000Full;
  return tens | ((y - 10 * tens) << 8);
}

// The two divisions by constants hold for every value they can meet.
constexpr bool eight_digits_exact() {
  for (uint32_t hi = 0; hi < 10000; ++hi) {
    const uint64_t w = eight_digits(hi, 9999 - hi);
    uint32_t a = 0, b = 0;
    for (int k = 0; k < 4; ++k) a = a * 10 + static_cast<uint32_t>((w >> (8 * k)) & 0xFF);
    for (int k = 4; k < 8; ++k) b = b * 10 + static_cast<uint32_t>((w >> (8 * k)) & 0xFF);
    if (a != hi || b != 9999 - hi) return false;
  }
  return true;
}
static_assert(eight_digits_exact());

// What is added to the 16 columns of digit values (zeros before the digits
// shown) to make the text, for k blank columns and a sign of kind
// 0 (none), 1 ("+") or 2 ("-"): a blank over each of the first k columns,
// the sign in column k - 1, the character '0' over the digits. With k = 16
// (the blank field of zero under Iw.0) there is no sign.
struct alignas(16) Columns {
  unsigned char c[16];
};

constexpr auto kAdjust = [] {
  struct Table {
    Columns t[3][17];
  } a{};
  constexpr unsigned char kSigns[3] = {' ', '+', '-'};
  for (int sign = 0; sign < 3; ++sign)
    for (int k = 0; k <= 16; ++k)
      for (int c = 0; c < 16; ++c)
        a.t[sign][k].c[c] = c >= k ? '0' : (c == k - 1 && k < 16) ? kSigns[sign] : ' ';
  return a;
}();

// The kind of sign before a value: [negative][SP].
constexpr int kSignKind[2][2] = {{0, 1}, {2, 2}};

// The two tens digits of hi <= 21, as values, tens in the low byte.
constexpr uint16_t kHighPair[22] = {0x0000, 0x0100, 0x0200, 0x0300, 0x0400, 0x0500, 0x0600, 0x0700,
                                    0x0800, 0x0900, 0x0001, 0x0101, 0x0201, 0x0301, 0x0401, 0x0501,
                                    0x0601, 0x0701, 0x0801, 0x0901, 0x0002, 0x0102};

// The 16 columns of one value's text as two words, the first column in the
// low byte of cols[0]; returns whether the field is too narrow for it.
inline bool int_text_words(int32_t v, int w, bool has_m, int m, bool plus, uint64_t cols[2]) {
  const uint32_t ones = static_cast<uint32_t>(v >> 31);  // all ones for a negative v
  const bool neg = ones != 0;
  const uint32_t mag = (static_cast<uint32_t>(v) ^ ones) - ones;
  const Groups g = groups(mag);
  const uint64_t low = eight_digits(g.abcd, g.efgh);
  const uint64_t high = static_cast<uint64_t>(kHighPair[g.hi]) << 48;
  const int k = blank_columns(mag, has_m ? 16 - m : 15, has_m && m == 0);
  uint64_t adjust[2];
  std::memcpy(adjust, kAdjust.t[kSignKind[neg][plus]][k].c, 16);
  // No byte carries into the next: digit values 0..9 plus at most '0'.
  cols[0] = high + adjust[0];
  cols[1] = low + adjust[1];
  return too_wide(k, w, neg || plus);
}

void put_run_words(char* p, int w, bool has_m, int m, const unsigned char* data, int32_t n, bool plus) {
  const size_t width = static_cast<size_t>(w);
  if (w > 16) std::memset(p, ' ', width * static_cast<size_t>(n));
  // From the last field to the first: a field's 16 columns may reach back
  // over the fields before it, which are made afterwards.
  for (int32_t j = n - 1; j >= 0; --j) {
    int32_t v;
    std::memcpy(&v, data + 4 * static_cast<size_t>(j), 4);
    uint64_t cols[2];
    const bool stars = int_text_words(v, w, has_m, m, plus, cols);
    char* end = p + width * static_cast<size_t>(j + 1);
    if (w < kMostNeeded && stars) {
      std::memset(end - width, '*', width);
    } else if (width * static_cast<size_t>(j + 1) >= 16) {
      std::memcpy(end - 16, &cols[0], 8);
      std::memcpy(end - 8, &cols[1], 8);
    } else {
      char text[16];
      std::memcpy(text, cols, 16);
      copy_last(end, text, width);
    }
  }
}

// ------------------------------------------------------------ vector

#if defined(__SSE2__)

// kHasM: Iw.m (else Iw, where at least one digit and at most ten are shown,
// so that the digit count alone gives the blank columns).
template <bool kHasM>
void put_run_sse2(char* p, int w, int m, const unsigned char* data, int32_t n, bool plus) {
  constexpr bool has_m = kHasM;
  // Four times a 4-digit group x (x < 10^4, so 4x fits 16 bits) in four
  // lanes becomes x / 1000, x / 100, x / 10, x by two high multiplications:
  // (4x * c) >> 16 >> s with x * 8389 >> 23, x * 5243 >> 19,
  // x * 13108 >> 17 and x exact for every x < 10^4.
  const __m128i div = _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768);
  const __m128i shift = _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7, 1 << 11, 1 << 13, -32768);
  const __m128i ten = _mm_set1_epi16(10);
  const size_t width = static_cast<size_t>(w);
  if (w > 16) std::memset(p, ' ', width * static_cast<size_t>(n));
  const int most = has_m ? 16 - m : 15;
  const bool blank_zero = has_m && m == 0;
  const Columns* const rows[2] = {kAdjust.t[plus ? 1 : 0], kAdjust.t[2]};
  // The text of value j (16 columns ending at the end of its field), and
  // whether its field is too narrow.
  auto text_of = [&](int32_t j, __m128i& out) __attribute__((always_inline)) {
    int32_t v;
    std::memcpy(&v, data + 4 * static_cast<size_t>(j), 4);
    // The magnitude without a branch on the sign (all ones for a negative v).
    const uint32_t ones = static_cast<uint32_t>(v >> 31);
    const bool neg = ones != 0;
    const uint32_t mag = (static_cast<uint32_t>(v) ^ ones) - ones;
    const Groups g = groups(mag);
    const int k = kHasM ? blank_columns(mag, most, blank_zero) : zero_columns(mag);
    __m128i x = _mm_cvtsi32_si128(static_cast<int>((g.abcd | (g.efgh << 16)) << 2));
    x = _mm_unpacklo_epi16(x, x);
    x = _mm_unpacklo_epi32(x, x);  // 4abcd four times, 4efgh four times
    const __m128i q = _mm_mulhi_epu16(_mm_mulhi_epu16(x, div), shift);
    const __m128i digits = _mm_sub_epi16(q, _mm_slli_epi64(_mm_mullo_epi16(q, ten), 16));
    // Columns 8..15 the eight digits, 6..7 the two of hi, 0..5 zeros.
    __m128i text = _mm_slli_si128(_mm_packus_epi16(digits, digits), 8);
    text = _mm_insert_epi16(text, kHighPair[g.hi], 3);
    out = _mm_add_epi8(text, _mm_load_si128(reinterpret_cast<const __m128i*>(rows[neg][k].c)));
    return w < kMostNeeded && too_wide(k, w, neg || plus);
  };
  // From the last field to the first: a field's 16 columns reach back over
  // the fields before it, which are made afterwards. The first fields, whose
  // 16 columns would reach before the run, are copied column by column.
  const int32_t first_whole = w >= 16 ? 0 : std::min<int32_t>(n, (16 + w - 1) / w - 1);
  char* end = p + width * static_cast<size_t>(n);
  for (int32_t j = n - 1; j >= first_whole; --j, end -= width) {
    __m128i out;
    if (text_of(j, out)) {
      std::memset(end - width, '*', width);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), out);
    }
  }
  for (int32_t j = first_whole - 1; j >= 0; --j, end -= width) {
    __m128i out;
    if (text_of(j, out)) {
      std::memset(end - width, '*', width);
    } else {
      alignas(16) char t[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(t), out);
      copy_last(end, t, width);
    }
  }
}

#endif

}  // namespace

void put_int_run(char* p, int w, bool has_m, int m, const unsigned char* data, int32_t n, bool plus) {
#if defined(__SSE2__)
  if (has_m) {
    put_run_sse2<true>(p, w, m, data, n, plus);
  } else {
    put_run_sse2<false>(p, w, m, data, n, plus);
  }
#else
  put_run_words(p, w, has_m, m, data, n, plus);
#endif
}

void put_int_run_words(char* p, int w, bool has_m, int m, const unsigned char* data, int32_t n, bool plus) {
  put_run_words(p, w, has_m, m, data, n, plus);
}

}  // namespace layout
