// List-directed reading: values separated by blanks, commas, slashes and
// line ends, with repeat counts and quoted characters, and the short paths
// for common numbers and runs of whole-number codes.
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "layout/read_internal.h"

namespace layout::reading {

namespace {

// ------------------------------------------------------------ list-directed

bool is_sep(int c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == '\n' || c < 0; }

struct Token {
  std::string text;      // the value's characters (bounded)
  std::string quoted;    // a quoted character value
  bool is_quoted = false;
  bool too_long = false;
  // Of the characters beyond the bound: whether one was a carriage return,
  // one something else, and one something else after a carriage return.
  bool dropped_return = false, dropped_other = false, dropped_after_return = false;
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
  t.dropped_return = t.dropped_other = t.dropped_after_return = false;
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
      if (c == '\r') {
        t.dropped_return = true;
      } else {
        t.dropped_other = true;
        t.dropped_after_return = t.dropped_after_return || t.dropped_return;
      }
    }
  }
}

// Whether a value's characters go on after a carriage return with others:
// for the look at what a record leaves on its last line a carriage return
// ends a value as a blank does (a line may end CR LF), so those others are
// values after it.
bool goes_on_after_return(const Token& t) {
  const size_t cr = t.text.find('\r');
  if (cr != std::string::npos && t.text.find_first_not_of('\r', cr) != std::string::npos) return true;
  return t.too_long && (t.dropped_after_return || (cr != std::string::npos && t.dropped_other));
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
[[gnu::always_inline]] inline bool short_token_word(const char* at, bool point_allowed, uint64_t& digits,
                                                   int& count, int& fraction, const char*& end) {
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
[[gnu::always_inline]] inline int32_t codes_window(const char*& at, int64_t& col, unsigned char* out,
                                                  int32_t want) {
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
[[gnu::always_inline]] inline bool fast_list_value(const char*& at, const char* e, const Dest& s) {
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

// Whether the rest of the line from the reader's place holds values: any
// character before the line's end, a "/" or the end of the data but blanks,
// tabs, carriage returns and, after a value, the one comma that ends it.
// Consumes at most those blanks and that comma (the line is skipped after
// the read as always).
bool line_goes_on(Reader& rd, bool after_value) {
  if (rd.in.p != rd.in.e && *rd.in.p == '\n') return false;  // the common case, at once
  int c = rd.peek();
  const auto blanks = [&] {
    while (c == ' ' || c == '\t' || c == '\r') {
      rd.get();
      c = rd.peek();
    }
  };
  blanks();
  if (c == ',' && after_value) {
    rd.get();
    c = rd.peek();
    blanks();
  }
  return !(c == '\n' || c == '/' || c < 0);
}

// One list-directed read; with kLook also whether the record leaves values
// on its last line (see read_list in layout.h), in *left when the read ends
// without a condition.
// The storage of the list reads' tokens, reused from read to read.
Token& token_storage() {
  static Token t;
  return t;
}

// Both reads take the short paths above inlined (forced so: with two
// reads the compiler would call them), so that the cursors stay in
// registers.
template <bool kLook>
Outcome list_read(Reader& rd, std::span<const Dest> dests, [[maybe_unused]] bool* left) {
  Dests ds{dests};
  bool after_value = false;
  // Values the token that ended the record leaves: copies of a repeat
  // beyond the destinations, characters after a carriage return.
  [[maybe_unused]] bool token_left = false;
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
      if constexpr (kLook) {
        *left = false;  // the record ends here
        return {};
      }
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
    Token& t = token_storage();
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
        int64_t k = 0;
        for (; k < r && ds.more(); ++k) ds.next();  // r empty values
        if constexpr (kLook) token_left = !ds.more() && k < r;
        continue;
      }
      int64_t k = 0;
      for (; k < r && ds.more(); ++k) {
        const Dest s = ds.next();
        // Characters after the value matter only when values follow the
        // last copy.
        const bool last = !(k + 1 == r && ds.more());
        Outcome o = store_list_value(t, from, s, last);
        if (o.cond != Cond::None) return o;
      }
      if constexpr (kLook) token_left = !ds.more() && (k < r || goes_on_after_return(t));
      continue;
    }
    const Dest s = ds.next();
    Outcome o = store_list_value(t, 0, s, !ds.more());
    if (o.cond != Cond::None) return o;
    if constexpr (kLook) token_left = !ds.more() && goes_on_after_return(t);
  }
  // Every destination has its value; the step that gave the last one ended
  // the loop (the fast paths and a comma leave nothing inside a value).
  if constexpr (kLook) *left = token_left || line_goes_on(rd, after_value);
  return {};
}

}  // namespace

Outcome run_list_read(Reader& rd, std::span<const Dest> dests) { return list_read<false>(rd, dests, nullptr); }

Outcome run_list_read(Reader& rd, std::span<const Dest> dests, bool& left) {
  return list_read<true>(rd, dests, &left);
}

}  // namespace layout::reading
