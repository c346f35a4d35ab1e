// Formatted reading: one record read field by field by the steps of a
// compiled layout, with the short paths for the common real fields.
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


}  // namespace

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

}  // namespace layout::reading
