// The pieces the formatted and the list-directed readers share: the
// character input with its line bookkeeping, the walk over the destinations
// of a read, a decimal number taken apart, and the short-number path of its
// conversion to a real.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#if defined(__SSE2__) && defined(__x86_64__)
#define LAYOUT_SSE2_READ 1
#include <emmintrin.h>
#endif

#include "layout/internal.h"

namespace layout::reading {

// The longest list-directed value kept; a longer one is a read error.
constexpr size_t kMaxToken = 4096;
// Significant digits kept for a decimal conversion; beyond them only
// whether any further digit is nonzero matters for correct rounding.
constexpr int kMaxDigits = 800;

enum class Cond { None, Error, End };

// Whether the short-number paths below are taken (tests turn them off to
// compare them with the general conversion).
extern bool g_fast_paths;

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

inline void store_int(const Dest& s, int64_t v) {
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

inline void store_chars(const Dest& s, const char* p, size_t n) {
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
bool store_real(const Dest& s, const Decimal& dec);

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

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

// The fields of a run of Fw.d (1 <= w <= 8) from column `pos` of a line in
// place, while each lies whole in the line and has the narrow shape, stored
// into n destinations of `size` bytes (float or double) from `out`; returns
// how many were taken. The values are those of the general conversion.
int32_t narrow_real_run(const char* line, size_t line_len, size_t pos, size_t w, int d,
                                          int scale, unsigned char* out, int32_t size, int32_t n);

// One formatted record (read_formatted.cpp) and one list-directed read
// (read_list.cpp); the line is left ended.
Outcome run_read(const Compiled& c, Reader& rd, std::span<const Dest> dests);
Outcome run_list_read(Reader& rd, std::span<const Dest> dests);
// The same, and whether the record leaves values on its last line (the
// rules of read_list with values_left in layout.h); the line is left where
// that look stopped, to be skipped.
Outcome run_list_read(Reader& rd, std::span<const Dest> dests, bool& left);

}  // namespace layout::reading
