// The layout engine: numbered units, compiled layouts, formatted and
// list-directed writing and reading, and the fatal report.
//
// Every line the programs write and every text record they read passes
// through here. Values are handed over in place as typed byte ranges
// (a single value or a counted run); the layout's descriptor decides how a
// value's bytes are read, nothing is converted on the way in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace layout {

// ---------------------------------------------------------------- values

enum class Kind : uint8_t { Int, Real, Chars };

// A value or a run of `count` like values, each `size` bytes, read in place.
// Int: size 4 (int32). Real: size 4 (float) or 8 (double). Chars: a
// fixed-length character field of `size` characters.
// An Arg points at its value: it must not outlive it (build Args in the call).
struct Arg {
  Kind kind;
  const unsigned char* data;
  int32_t size;
  int32_t count;
};

inline Arg I(const int32_t& v) { return {Kind::Int, reinterpret_cast<const unsigned char*>(&v), 4, 1}; }
inline Arg R(const float& v) { return {Kind::Real, reinterpret_cast<const unsigned char*>(&v), 4, 1}; }
inline Arg D(const double& v) { return {Kind::Real, reinterpret_cast<const unsigned char*>(&v), 8, 1}; }
inline Arg A(std::string_view s) {
  return {Kind::Chars, reinterpret_cast<const unsigned char*>(s.data()), static_cast<int32_t>(s.size()), 1};
}
// Runs of n values stored one after another (for example a column of a
// matrix in the work area: pass View::bytes() of the column).
inline Arg Ints(const unsigned char* p, int32_t n) { return {Kind::Int, p, 4, n}; }
inline Arg Reals(const unsigned char* p, int32_t n) { return {Kind::Real, p, 4, n}; }
inline Arg Chars(const char* p, int32_t len, int32_t n) {
  return {Kind::Chars, reinterpret_cast<const unsigned char*>(p), len, n};
}

// A destination of a read: `count` like items of `size` bytes each.
struct Dest {
  Kind kind;
  unsigned char* data;
  int32_t size;
  int32_t count;
};

inline Dest IOut(int32_t& v) { return {Kind::Int, reinterpret_cast<unsigned char*>(&v), 4, 1}; }
inline Dest ROut(float& v) { return {Kind::Real, reinterpret_cast<unsigned char*>(&v), 4, 1}; }
inline Dest DOut(double& v) { return {Kind::Real, reinterpret_cast<unsigned char*>(&v), 8, 1}; }
inline Dest AOut(std::span<char> field) {
  return {Kind::Chars, reinterpret_cast<unsigned char*>(field.data()), static_cast<int32_t>(field.size()), 1};
}
inline Dest IntsOut(unsigned char* p, int32_t n) { return {Kind::Int, p, 4, n}; }
inline Dest RealsOut(unsigned char* p, int32_t n) { return {Kind::Real, p, 4, n}; }

// ---------------------------------------------------------------- layouts

struct Compiled;  // the step list of a layout

// A compiled layout. The program's own layouts are function-local statics,
// compiled once:   static const layout::Format kRow("(1H ,'( ',I5,'  )',10F12.5)");
// Compiling one of the program's own layouts that cannot be parsed is a
// fatal error (place "startio", "error in format").
class Format {
 public:
  explicit Format(std::string_view text);
  ~Format();
  Format(Format&&) noexcept;
  Format& operator=(Format&&) noexcept;
  Format(const Format&) = delete;
  Format& operator=(const Format&) = delete;

  // Compiles without ending the program; empty on a parse failure.
  // `too_complicated` is set when the layout needs more than 300 steps.
  static std::unique_ptr<Format> try_compile(std::string_view text, bool* too_complicated = nullptr);

  const std::string& text() const { return text_; }
  const Compiled& compiled() const { return *c_; }

 private:
  Format() = default;
  std::string text_;
  std::unique_ptr<Compiled> c_;
};

// A layout that comes from outside (the OUTFMT setting, the raw data layout
// of a result file): kept as text, compiled when a write or read first uses
// it and then reused until the text changes. A text that cannot be parsed is
// reported by the fatal report of the write or read that uses it.
class UserFormat {
 public:
  UserFormat() = default;
  explicit UserFormat(std::string_view text) { set(text); }
  void set(std::string_view text);
  const std::string& text() const { return text_; }
  // The compiled layout; on a parse failure the fatal report for `unit`.
  const Format& get(int unit, bool reading) const;

 private:
  std::string text_;
  mutable std::unique_ptr<Format> compiled_;
};

// What data descriptors a layout text holds. `parsed` is false for a text
// that is no layout; `any` tells whether it has a data descriptor at all;
// `other` is the first data descriptor that is not F, E, D or G, as written
// ("I12", "A4", "A"), with its width (0 when it has none), or "" when every
// data descriptor reads and writes reals. Pure: compiles a copy, keeps
// nothing.
struct DataDescriptors {
  bool parsed = false;
  bool any = false;
  std::string other;
  int32_t other_width = 0;
  // Every data descriptor is F, E, D or G, and there is at least one.
  bool reals_only() const { return parsed && any && other.empty(); }
};
DataDescriptors data_descriptors(std::string_view text);

// ---------------------------------------------------------------- writing

// Formatted write: begins a new line on the unit, applies the layout to the
// values in order, finishes the line(s).
void write(int unit, const Format& f, std::span<const Arg> args);
inline void write(int unit, const Format& f, std::initializer_list<Arg> args) {
  write(unit, f, std::span<const Arg>(args.begin(), args.size()));
}
void write(int unit, const UserFormat& f, std::span<const Arg> args);
inline void write(int unit, const UserFormat& f, std::initializer_list<Arg> args) {
  write(unit, f, std::span<const Arg>(args.begin(), args.size()));
}

// List-directed write: one new line (wrapped at 80 columns) with the values.
void write_list(int unit, std::span<const Arg> args);
inline void write_list(int unit, std::initializer_list<Arg> args) {
  write_list(unit, std::span<const Arg>(args.begin(), args.size()));
}

// Formats a write into a string instead of a unit (lines joined with '\n',
// each line ended by '\n'); for tests and benchmarks.
std::string format_to_string(const Format& f, std::span<const Arg> args);
inline std::string format_to_string(const Format& f, std::initializer_list<Arg> args) {
  return format_to_string(f, std::span<const Arg>(args.begin(), args.size()));
}
std::string list_to_string(std::span<const Arg> args);
inline std::string list_to_string(std::initializer_list<Arg> args) {
  return list_to_string(std::span<const Arg>(args.begin(), args.size()));
}

// ---------------------------------------------------------------- reading

enum class Status { Ok = 0, Error = 1, End = 2 };

// Which conditions the caller wants returned instead of ending the program.
struct Want {
  bool error = false;  // read errors in a field
  bool end = false;    // end of file
};

// A record that ends the file without a line feed reads as End when the
// caller asked for end of file, otherwise as Error when it asked for read
// errors, otherwise the fatal end-of-file report.
Status read(int unit, const Format& f, std::span<const Dest> dests, Want want);
inline Status read(int unit, const Format& f, std::initializer_list<Dest> dests, Want want) {
  return read(unit, f, std::span<const Dest>(dests.begin(), dests.size()), want);
}
Status read(int unit, const UserFormat& f, std::span<const Dest> dests, Want want);
inline Status read(int unit, const UserFormat& f, std::initializer_list<Dest> dests, Want want) {
  return read(unit, f, std::span<const Dest>(dests.begin(), dests.size()), want);
}

Status read_list(int unit, std::span<const Dest> dests, Want want);
inline Status read_list(int unit, std::initializer_list<Dest> dests, Want want) {
  return read_list(unit, std::span<const Dest>(dests.begin(), dests.size()), want);
}
// The same read, which also tells whether the record leaves values on its
// last line: copies of a repeat beyond the destinations, or, between the
// last value the read took and the end of its line (or a "/" there), any
// character but blanks, tabs, carriage returns and, after a value, the one
// comma that ends it (after an empty value a comma is another). A carriage
// return ends a value for this look, as CR LF line ends have one after the
// last value: what follows it inside the value is left over. A read that a
// "/" ends leaves nothing. values_left is false unless the status is Ok.
Status read_list(int unit, std::span<const Dest> dests, Want want, bool& values_left);
// List-directed read from a character field (the end of the text is the end
// of file).
Status read_list(std::string_view text, std::span<const Dest> dests, Want want);
inline Status read_list(std::string_view text, std::initializer_list<Dest> dests, Want want) {
  return read_list(text, std::span<const Dest>(dests.begin(), dests.size()), want);
}
// Formatted read from a character field holding one or more lines.
Status read(std::string_view text, const Format& f, std::span<const Dest> dests, Want want);
inline Status read(std::string_view text, const Format& f, std::initializer_list<Dest> dests, Want want) {
  return read(text, f, std::span<const Dest>(dests.begin(), dests.size()), want);
}

// Reads the next line of a text unit as "(A)" would into `head` (padded
// with blanks, cut to its length) and tells whether the rest of the line,
// beyond the length of `head`, holds any character other than a blank; a
// carriage return that ends the line (a CR LF line end), with at most
// blanks after it, does not count. The rest is looked at, never kept. The
// end of the file, and a last line without a line feed, are End when the
// caller asked for it, as for read.
Status read_head(int unit, std::span<char> head, bool& text_beyond, Want want);

// ---------------------------------------------------------------- units

inline constexpr int kStdin = 5;
inline constexpr int kStdout = 6;
inline constexpr int kStderr = 0;

enum class Access { Text, Binary };

// Opens the file `path` on `unit` (closing what the unit held first). The
// file is created when it does not exist; an existing file is not emptied;
// the unit is positioned at its start. A text unit that is written is
// rewritten from its start: what the file held beyond the written lines is
// gone when the unit is closed. Returns false with the system's reason when
// the file cannot be opened. Units 0, 5 and 6 cannot be reopened.
bool open(int unit, std::string_view path, Access access, std::string* reason);
// Opens the existing file `path` on `unit` for reading only (closing what
// the unit held first); a missing file is never created. Returns false with
// the system's reason when the file cannot be opened.
bool open_existing(int unit, std::string_view path, Access access, std::string* reason);
// The unit, other than `except`, whose open file (a named file or a
// redirected standard stream) is the regular file `path`; -1 when none is.
int unit_holding(std::string_view path, int except);
void close(int unit);
void rewind(int unit);
bool is_open(int unit);
// The file name a unit is connected to ("" for the standard streams).
std::string unit_name(int unit);
void flush_all();
void close_all();  // flushes and closes every unit; the standard streams stay

// Binary record access (the saved-object file on unit 1). Reads up to n
// bytes; returns the number read (short only at the end of the file).
// A system read error is the fatal report ("do_us", "read error").
size_t read_bytes(int unit, void* dst, size_t n);
// Skips n bytes; returns the number skipped.
size_t skip_bytes(int unit, size_t n);
// Bytes left between the position and the end of the file.
uint64_t bytes_remaining(int unit);
// Appends bytes to a binary unit.
void write_bytes(int unit, const void* src, size_t n);

// Test hooks: a unit whose output is appended to a string, and a unit that
// reads from a string. Both replace whatever the unit held.
void capture(int unit, std::string* sink);
void feed(int unit, std::string text);
// Restores every unit to its state at program start (standard streams, the
// rest unopened); for tests.
void reset_units();

// ---------------------------------------------------------------- fatal report

struct FatalInfo {
  std::string_view place;    // "startio", "fmt", "list in", "lio", "sfe", "do_us", "start"
  std::string_view message;  // "error in format", "invalid integer", ...
  bool end_of_file = false;  // message line "%s: end of file"
  int unit = -1;
  std::string_view format;   // the layout in use, if any
  bool reading = false;
  bool formatted = true;
  bool internal = false;     // a read from a character field, not a unit
};

// Raised instead of ending the program when the fatal mode is Throw; `what`
// is the report as it would appear on standard error.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class FatalMode { Exit, Throw };
void set_fatal_mode(FatalMode mode);

// Writes the fatal report on standard error, flushes and closes every unit
// and ends the program with exit status 2 (or throws FatalError).
[[noreturn]] void fatal(const FatalInfo& info);

}  // namespace layout
