// Formatted and list-directed writing: walks a compiled layout over the
// values of a write, builds each line in a growing line buffer and hands
// finished lines to the unit.
#include <algorithm>
#include <array>
#include <cstring>

#include "layout/fixed_fast.h"
#include "layout/internal.h"

namespace layout {

namespace {

// The line being written: a write position and a high-water mark. Columns
// passed over by a move are filled with blanks only when a later character
// is written, so a move at the end of a line adds nothing.
// Longest line one write may build, and the most layout steps a write may
// walk without transferring a value: bounds that no real layout comes near,
// so that a user's layout such as "(2147483647X,'A')" or
// "(30000(30000(30000/)))" ends in the fatal report instead of exhausting
// memory or running for hours.
constexpr size_t kMaxLine = size_t{1} << 24;
constexpr int64_t kMaxIdleSteps = 10'000'000;

struct Runaway {
  const char* message;
};

// The line is built in an output buffer just after the bytes it holds: the
// unit's own buffer when the write can go there in place, else a scratch
// buffer from which the finished line is copied.
struct LineBuf {
  OutBuffer* out;
  size_t len = 0;  // furthest column written
  size_t pos = 0;  // next column

  void reset() { len = pos = 0; }
  const char* data() const { return out->data() + out->used; }
  char* put(size_t n) {
    const size_t end = pos + n;
    if (end > kMaxLine || pos > kMaxLine) throw Runaway{"line too long"};
    char* base = out->room(end + 1);
    if (pos > len) std::memset(base + len, ' ', pos - len);
    char* p = base + pos;
    pos = end;
    if (end > len) len = end;
    return p;
  }
  void text(const char* p, size_t n) { std::memcpy(put(n), p, n); }
};

// Where finished lines go: a unit (in place in its buffer, or through
// unit_emit), or a string (tests, benchmarks).
struct Sink {
  int unit = -1;
  std::string* str = nullptr;
  bool list = false;
  std::string_view fmt;
  OutBuffer* in_place = nullptr;
  bool eager = false;

  void line(LineBuf& l) {
    char* base = l.out->room(l.len + 1);
    base[l.len] = '\n';
    if (in_place) {
      in_place->used += l.len + 1;
      if (in_place->used >= kOutChunk) unit_committed(unit, list, fmt);
    } else if (str) {
      str->append(base, l.len + 1);
    } else {
      unit_emit(unit, base, l.len + 1, list, fmt);
    }
    l.reset();
  }
};

// Walks the values of a write in order, runs expanded.
struct Values {
  std::span<const Arg> args;
  size_t ai = 0;
  int32_t k = 0;

  bool more() {
    while (ai < args.size() && (k >= args[ai].count || args[ai].size < 0)) {
      ++ai;
      k = 0;
    }
    return ai < args.size();
  }
  Item next() {
    const Arg& a = args[ai];
    Item it{a.kind, a.data + static_cast<size_t>(k) * static_cast<size_t>(a.size), a.size};
    ++k;
    return it;
  }
};

OutBuffer& line_scratch() {
  static OutBuffer b;
  return b;
}

// The line of a write, where its sink builds it.
LineBuf line_for(const Sink& s) { return LineBuf{s.in_place ? s.in_place : &line_scratch()}; }

// Starts the line of a write: the open line a "$" write left, or empty.
void begin_line(LineBuf& l, const Sink& s) {
  l.reset();
  if (s.str == nullptr && s.in_place == nullptr && unit_has_pending(s.unit)) {
    std::string& p = unit_pending_line(s.unit);
    l.text(p.data(), p.size());
    p.clear();
    unit_set_pending(s.unit, false);
  }
}

void end_write(LineBuf& l, Sink& s, bool open_line) {
  if (open_line && s.str == nullptr) {
    unit_pending_line(s.unit).assign(l.data(), l.len);
    unit_set_pending(s.unit, true);
    l.reset();
  } else {
    s.line(l);
  }
  if (s.str == nullptr && s.eager) unit_end_statement(s.unit);
}

void run_format(const Compiled& c, std::span<const Arg> args, Sink& sink) {
  LineBuf line = line_for(sink);
  begin_line(line, sink);
  Values vals{args};
  FieldState st;
  std::array<int32_t, kMaxSteps> counts;
  int depth = 0;
  bool dollar = false;
  bool reverted = false;
  bool took_since_revert = false;
  const size_t nsteps = c.steps.size();
  size_t i = 0;
  int64_t idle = 0;
  for (;;) {
    if (++idle > kMaxIdleSteps) throw Runaway{"format loop without values"};
    if (i >= nsteps) {
      // The closing parenthesis of the layout.
      if (!c.has_data || !vals.more()) break;
      // A reverted part without data descriptors could never take the
      // remaining values: they are dropped.
      if (reverted && !took_since_revert) break;
      sink.line(line);
      i = static_cast<size_t>(c.revert);
      depth = 0;
      reverted = true;
      took_since_revert = false;
      continue;
    }
    const Step& s = c.steps[i];
    switch (s.op) {
      case Op::Text:
        line.text(c.texts.data() + s.arg, static_cast<size_t>(s.len));
        break;
      case Op::Move:
        line.pos += static_cast<size_t>(s.arg);
        break;
      case Op::MoveTo:
        line.pos = static_cast<size_t>(s.arg) - 1;
        break;
      case Op::MoveLeft:
        line.pos = line.pos > static_cast<size_t>(s.arg) ? line.pos - static_cast<size_t>(s.arg) : 0;
        break;
      case Op::Slash:
        sink.line(line);
        break;
      case Op::Colon:
        if (!vals.more()) goto done;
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
        for (int32_t r = 0; r < s.repeat;) {
          if (!vals.more()) goto done;
          const Arg& a = vals.args[vals.ai];
          if (s.desc == Desc::A && (!s.has_w || s.w == a.size)) {
            // Values copied whole and lying side by side (a row of A1
            // cells, say): the rest of the run goes in one copy.
            const int32_t n = std::min(s.repeat - r, a.count - vals.k);
            line.text(reinterpret_cast<const char*>(a.data) + static_cast<size_t>(vals.k) * static_cast<size_t>(a.size),
                      static_cast<size_t>(n) * static_cast<size_t>(a.size));
            vals.k += n;
            r += n;
          } else {
            // The rest of the run under this descriptor: like values of one
            // width, so their fields are made side by side in one stretch
            // of the line.
            const int32_t n = std::min(s.repeat - r, a.count - vals.k);
            if (s.desc == Desc::I && (!s.has_m || s.d <= kIntRunMaxDigits) && s.has_w && a.kind == Kind::Int &&
                a.size == 4) {
              // 32-bit integers under Iw or Iw.m: straight from their bytes.
              const size_t w = static_cast<size_t>(s.w);
              char* p = line.put(w * static_cast<size_t>(n));
              put_int_run(p, s.w, s.has_m, s.d, a.data + static_cast<size_t>(vals.k) * 4, n, st.plus);
              vals.k += n;
              r += n;
              took_since_revert = true;
              idle = 0;
              continue;
            }
            if (s.desc == Desc::F && s.has_w && a.kind == Kind::Real && a.size == 4) {
              // 32-bit reals under Fw.d: field after field from their bytes.
              const size_t w = static_cast<size_t>(s.w);
              char* p = line.put(w * static_cast<size_t>(n));
              put_real_f_run(p, s.w, s.d, a.data + static_cast<size_t>(vals.k) * 4, n, st.scale, st.plus);
              vals.k += n;
              r += n;
              took_since_revert = true;
              idle = 0;
              continue;
            }
            const Item first = vals.next();
            const size_t w = static_cast<size_t>(field_width(s, first));
            char* p = line.put(w * static_cast<size_t>(n));
            put_field(p, s, first, st);
            for (int32_t j = 1; j < n; ++j) put_field(p + w * static_cast<size_t>(j), s, vals.next(), st);
            r += n;
          }
          took_since_revert = true;
          idle = 0;
        }
        break;
      case Op::Scale:
        st.scale = s.arg;
        break;
      case Op::SignPlus:
        st.plus = true;
        break;
      case Op::SignDefault:
        st.plus = false;
        break;
      case Op::BlankNull:
      case Op::BlankZero:
        break;
      case Op::Dollar:
        dollar = true;
        break;
    }
    ++i;
  }
done:
  end_write(line, sink, dollar);
}

void run_list(std::span<const Arg> args, Sink& sink) {
  LineBuf line = line_for(sink);
  begin_line(line, sink);
  Values vals{args};
  static std::string text;
  char digits[24];
  while (vals.more()) {
    const Item it = vals.next();
    const char* p = nullptr;
    size_t n = 0;
    size_t width = 0;
    switch (it.kind) {
      case Kind::Int: {
        const int64_t v = item_integer(it);
        uint64_t mag = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        int nd = 0;
        char tmp[24];
        do {
          tmp[nd++] = static_cast<char>('0' + mag % 10);
          mag /= 10;
        } while (mag);
        size_t k = 0;
        digits[k++] = ' ';
        if (v < 0) digits[k++] = '-';
        for (int j = nd - 1; j >= 0; --j) digits[k++] = tmp[j];
        p = digits;
        n = k;
        width = static_cast<size_t>(nd);
        break;
      }
      case Kind::Real:
        list_real(item_real(it), text);
        p = text.data();
        n = text.size();
        width = n;
        break;
      case Kind::Chars:
        p = reinterpret_cast<const char*>(it.data);
        n = static_cast<size_t>(it.size);
        width = n;
        break;
    }
    if (line.len > 0 && line.len + width >= 80) sink.line(line);
    if (it.kind == Kind::Chars && line.len == 0) line.text(" ", 1);
    line.text(p, n);
  }
  end_write(line, sink, false);
}

// A write whose layout runs away ends in the fatal report of its unit.
void run_format_bounded(const Compiled& c, std::span<const Arg> args, Sink& sink) {
  try {
    run_format(c, args, sink);
  } catch (const Runaway& r) {
    FatalInfo info;
    info.place = "fmt";
    info.message = r.message;
    info.unit = sink.unit;
    info.format = sink.fmt;
    fatal(info);
  }
}

}  // namespace

void write(int unit, const Format& f, std::span<const Arg> args) {
  const WriteTarget t = unit_prepare_write(unit, false, f.text());
  Sink sink{unit, nullptr, false, f.text(), t.out, t.eager};
  run_format_bounded(f.compiled(), args, sink);
}

void write(int unit, const UserFormat& f, std::span<const Arg> args) {
  unit_prepare(unit, false, false, f.text());
  const Format& compiled = f.get(unit, false);
  const WriteTarget t = unit_prepare_write(unit, false, compiled.text());
  Sink sink{unit, nullptr, false, compiled.text(), t.out, t.eager};
  run_format_bounded(compiled.compiled(), args, sink);
}

void write_list(int unit, std::span<const Arg> args) {
  const WriteTarget t = unit_prepare_write(unit, true, {});
  Sink sink{unit, nullptr, true, {}, t.out, t.eager};
  run_list(args, sink);
}

std::string format_to_string(const Format& f, std::span<const Arg> args) {
  std::string out;
  Sink sink{-1, &out, false, f.text()};
  run_format_bounded(f.compiled(), args, sink);
  return out;
}

std::string list_to_string(std::span<const Arg> args) {
  std::string out;
  Sink sink{-1, &out, true, {}};
  run_list(args, sink);
  return out;
}

}  // namespace layout
