// Internal interfaces of the layout engine: the step list of a compiled
// layout, the exact decimal digit generator, the field formatters and the
// unit table as the write and read halves see them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "layout/layout.h"

namespace layout {

// ---------------------------------------------------------------- steps

enum class Op : uint8_t {
  Text,        // text item: texts[arg .. arg+len)
  Move,        // nX / TRn: n columns right (arg = n)
  MoveTo,      // Tc: to column c (arg = c, 1-based)
  MoveLeft,    // TLn: n columns left, never before column 1
  Slash,       // end of line
  Colon,       // end of the write when no values remain
  GroupStart,  // repeat = count, arg = index of the matching GroupEnd
  GroupEnd,    // arg = index of the matching GroupStart
  Data,        // data descriptor with its repeat count
  Scale,       // kP: arg = k
  SignPlus,    // SP
  SignDefault, // S, SS
  BlankNull,   // BN
  BlankZero,   // BZ
  Dollar,      // $: leave the line open at the end of the write
};

enum class Desc : uint8_t { I, F, E, D, G, A, L, O, Z };

struct Step {
  Op op;
  Desc desc = Desc::I;
  bool has_m = false;  // Iw.m / Ow.m / Zw.m written
  bool has_e = false;  // Ew.dEe / Gw.dEe written
  bool has_w = false;  // Aw (A alone takes the field's length)
  int32_t repeat = 1;
  int32_t w = 0;
  int32_t d = 0;  // decimals, or m for I/O/Z
  int32_t e = 0;
  int32_t arg = 0;
  int32_t len = 0;
};

struct Compiled {
  std::vector<Step> steps;  // the items inside the outer parentheses
  std::string texts;        // characters of the text items
  int32_t revert = 0;       // index where reversion resumes
  bool has_data = false;
};

// Parses a layout; false on a syntax error; *too_complicated when it needs
// more than kMaxSteps steps.
inline constexpr int kMaxSteps = 300;
bool compile_layout(std::string_view text, Compiled& out, bool* too_complicated);

// ---------------------------------------------------------------- decimals

// The two-digit pairs 00..99, for decimal digits two at a time.
inline constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// Decimal digits of m written backwards ending just before `end`; returns
// their number (at least one digit).
inline int digits_before(uint64_t m, char* end) {
  char* q = end;
  if (m <= UINT32_MAX) {
    // 32-bit divisions are the cheaper ones; four digits a step, whose two
    // pairs do not wait for each other.
    uint32_t v = static_cast<uint32_t>(m);
    while (v >= 10000) {
      const uint32_t four = v % 10000;
      v /= 10000;
      q -= 4;
      const uint32_t hi = (four / 100) * 2, lo = (four % 100) * 2;
      q[0] = kDigitPairs[hi];
      q[1] = kDigitPairs[hi + 1];
      q[2] = kDigitPairs[lo];
      q[3] = kDigitPairs[lo + 1];
    }
    while (v >= 100) {
      const uint32_t pair = (v % 100) * 2;
      v /= 100;
      q -= 2;
      q[0] = kDigitPairs[pair];
      q[1] = kDigitPairs[pair + 1];
    }
    m = v;
  }
  while (m >= 100) {
    const uint64_t pair = (m % 100) * 2;
    m /= 100;
    q -= 2;
    q[0] = kDigitPairs[pair];
    q[1] = kDigitPairs[pair + 1];
  }
  if (m >= 10) {
    q -= 2;
    q[0] = kDigitPairs[m * 2];
    q[1] = kDigitPairs[m * 2 + 1];
  } else {
    *--q = static_cast<char>('0' + m);
  }
  return static_cast<int>(end - q);
}

enum class Round : uint8_t { HalfAway, HalfEven };

// Decimal digits of N = a * 10^p rounded to a whole number (a finite, a >= 0),
// most significant first, without leading zeros ("" for N = 0).
// `out` is reused storage; returns the number of digits.
int scaled_digits(double a, int p, Round mode, std::string& out);

// The first `n` significant digits of a (finite, a > 0) rounded, and the
// decimal exponent x with a ~ 0.D * 10^x. Returns x; `out` holds n digits.
int significant_digits(double a, int n, Round mode, std::string& out);

// ---------------------------------------------------------------- fields

struct FieldState {
  int scale = 0;      // kP
  bool plus = false;  // SP
};

// A value as the descriptor sees it: the bytes of one item.
struct Item {
  Kind kind;
  const unsigned char* data;
  int32_t size;
};

// Each writes exactly `w` characters at `p` (w = the step's width, or for A
// without width the item's size).
int64_t item_integer(const Item& v);
double item_real(const Item& v);
int field_width(const Step& s, const Item& v);
void put_field(char* p, const Step& s, const Item& v, const FieldState& st);

// n fields Iw, or Iw.m with m <= kIntRunMaxDigits (has_m), of n 32-bit
// integers stored one after another, side by side from p: the same
// characters as put_field.
inline constexpr int kIntRunMaxDigits = 10;
void put_int_run(char* p, int w, bool has_m, int m, const unsigned char* data, int32_t n, bool plus);
// The same from 64-bit words only, as on machines without vector
// instructions (put_int_run uses SSE2 where it exists); for tests.
void put_int_run_words(char* p, int w, bool has_m, int m, const unsigned char* data, int32_t n, bool plus);

// List-directed text of a real: blank, sign column, "%.9G"-style digits.
void list_real(double v, std::string& out);

// m / 10^k correctly rounded to a float for m < 2^24 and 0 <= k <= 7,
// without a division (the narrow read path takes its quotients so).
float tenths_quotient(uint32_t m, int k);

// Turns the reads' short-number paths on (the default) or off, so that
// tests can compare them with the general conversion.
void set_read_fast_paths(bool on);

// ---------------------------------------------------------------- units

// A unit's buffered output is handed to the system once it holds this much.
inline constexpr size_t kOutChunk = 1 << 16;

// Storage of bytes that is not cleared when it is set aside: a unit's
// buffers are 64 KB, and clearing them would make every page of them
// resident even for a unit that reads a few commands or writes a few lines
// (the pages come in only as reads and writes reach them). Never null:
// without storage, data() is an empty area.
class Storage {
 public:
  char* data() { return bytes_ ? bytes_.get() : empty_; }
  const char* data() const { return bytes_ ? bytes_.get() : empty_; }
  size_t size() const { return size_; }
  // At least n bytes; the first `keep` of the old ones are kept.
  void reserve(size_t n, size_t keep) {
    if (n <= size_) return;
    std::unique_ptr<char[]> fresh(new char[n]);  // not cleared
    if (keep > 0) std::memcpy(fresh.get(), bytes_.get(), std::min(keep, size_));
    bytes_ = std::move(fresh);
    size_ = n;
  }
  void assign(std::string_view text) {
    bytes_.reset();
    size_ = 0;
    reserve(text.size(), 0);
    if (!text.empty()) std::memcpy(bytes_.get(), text.data(), text.size());
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  static inline char empty_[1] = {};
};

// A unit's output not yet handed to the system: bytes [0, used) of the
// storage. A write statement may build its lines in place just after them
// (room) and then count them in (commit), so that a line is never copied.
struct OutBuffer {
  Storage bytes;  // grows, never shrinks while the unit is open
  size_t used = 0;

  bool empty() const { return used == 0; }
  size_t size() const { return used; }
  const char* data() const { return bytes.data(); }
  void clear() { used = 0; }
  // Storage for n more bytes after the used ones; what lies beyond `used`
  // is kept when the storage grows.
  char* room(size_t n) {
    if (n > bytes.size() - used) [[unlikely]] grow(n);
    return bytes.data() + used;
  }
  // The first growth takes a whole chunk and room for a line after it: a
  // unit's buffer is handed to the system once it holds a chunk.
  [[gnu::noinline]] void grow(size_t n) {
    bytes.reserve(std::max({used + n, bytes.size() * 2, kOutChunk + 4096}), bytes.size());
  }
  void append(const char* p, size_t n) {
    std::memcpy(room(n), p, n);
    used += n;
  }
};

// Output of finished bytes on a unit (opening it on first use); `place`
// names the statement kind for a fatal report.
struct UnitRef;
// The pending (open) line of a unit after a write that ended with "$".
std::string& unit_pending_line(int unit);
void unit_set_pending(int unit, bool open);
bool unit_has_pending(int unit);
// Appends bytes to the unit's output (opening it on first use).
void unit_emit(int unit, const char* p, size_t n, bool list, std::string_view fmt);
// Marks the end of a write statement (stderr and terminals flush here).
void unit_end_statement(int unit);
// Where a formatted or list-directed write on a unit builds its lines: the
// unit's output buffer when lines can be made there in place (a file or a
// standard stream with no line left open by "$"), else null (the lines
// then go through unit_emit). Checks and prepares the unit as unit_prepare.
struct WriteTarget {
  OutBuffer* out = nullptr;
  bool eager = false;  // unit_end_statement has work to do
};
WriteTarget unit_prepare_write(int unit, bool list, std::string_view fmt);
// After lines were counted into a unit's buffer in place: hands the buffer
// to the system when it is full.
void unit_committed(int unit, bool list, std::string_view fmt);
// Checks a unit number and opens "fort.<n>" on first use; fatal otherwise.
void unit_prepare(int unit, bool reading, bool list, std::string_view fmt);

// Character input of a read statement: a window on the unit's read buffer,
// or on a character field. get() gives the next byte (a line feed ends a
// line), -1 at the end of the data.
struct Input {
  const char* p = nullptr;
  const char* e = nullptr;
  int unit = -1;  // -1: a character field
  bool list = false;
  std::string_view fmt;

  int get() {
    if (p == e && !refill()) return -1;
    return static_cast<unsigned char>(*p++);
  }
  int peek() {
    if (p == e && !refill()) return -1;
    return static_cast<unsigned char>(*p);
  }
  bool refill();
  // Hands the consumed position back to the unit at the end of the read.
  void finish();
};

// The input of a unit for one read statement (opens it on first use).
Input unit_input(int unit, bool list, std::string_view fmt);

// Writes the fatal report of a failed unit operation with the system's
// reason (errno).
[[noreturn]] void fatal_errno(std::string_view place, std::string_view what, int err, int unit,
                              bool reading, bool formatted, std::string_view fmt);

// The text of the fatal report, and the report of a layout of more than
// kMaxSteps steps.
std::string fatal_report_text(const FatalInfo& info);
[[noreturn]] void fatal_too_complicated(std::string_view text);

// Flushes every unit without reporting failures (and closes the files when
// asked); used on the way out of the program after a fatal report.
void flush_quietly(bool close_files);
// True while the program-end flush runs (a fatal report then ends at once).
bool program_exiting();

}  // namespace layout
