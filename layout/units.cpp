// Units 0 to 99: the standard streams (5 input, 6 output, 0 error), files
// opened by name, and the files "fort.<n>" that a unit used before it was
// opened is connected to.
//
// Output is buffered per unit and written with plain system writes; every
// failed write is the fatal report. A file that was written ends, when it is
// closed or rewound, at the end of what was written (sequential files are
// rewritten from their start). Buffered output reaches its files at program
// end even when nobody calls close_all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "layout/internal.h"

namespace layout {

namespace {

constexpr int kUnits = 100;
// Bytes a read asks the system for at once: 16 KB for a unit's first
// megabyte, 64 KB after it. Every page of the read buffer comes in at its
// first read, which costs about as much as several reads do: a file of a
// few hundred kilobytes is read with few pages, a large one with few reads.
constexpr size_t kInChunk = 1 << 14;
constexpr size_t kInChunkLarge = 1 << 16;
constexpr uint64_t kInLargeAfter = 1 << 20;

enum class UKind { Closed, Std, File, Capture, Feed };

struct UnitState {
  UKind kind = UKind::Closed;
  int fd = -1;
  bool owns_fd = false;
  std::string name;
  Access access = Access::Text;
  bool eager = false;  // flush at the end of every write statement
  bool wrote = false;  // written since opened or rewound
  OutBuffer wbuf;
  std::string* sink = nullptr;
  // Read buffer: rbuf[rpos, rlen) not yet consumed.
  Storage rbuf;
  size_t rpos = 0;
  size_t rlen = 0;
  std::string pending;
  bool has_pending = false;
  // Size of the file as last seen by a binary read, or -1: a unit only read
  // since then keeps it, any write forgets it.
  int64_t file_size = -1;
  // The system's position in a unit's own file, or -1 when not known: it
  // follows every read, write and seek of the unit, so that the bytes left
  // in the file are known without asking the system again.
  int64_t fd_pos = -1;
  // Bytes the unit has read from its file since it was opened.
  uint64_t read_total = 0;
};

size_t in_chunk(const UnitState& s) { return s.read_total < kInLargeAfter ? kInChunk : kInChunkLarge; }

// Notes k bytes read or written at the system's position.
void advance(UnitState& s, ssize_t k) {
  if (s.fd_pos >= 0 && k > 0) s.fd_pos += k;
}

// Notes the outcome k of a read of the unit's file.
void note_read(UnitState& s, ssize_t k) {
  advance(s, k);
  if (k > 0) s.read_total += static_cast<uint64_t>(k);
}

// A seek of the unit's file; the new position is kept (a failed seek
// leaves it unknown).
off_t seek(UnitState& s, off_t offset, int whence) {
  const off_t at = ::lseek(s.fd, offset, whence);
  s.fd_pos = s.kind == UKind::File ? static_cast<int64_t>(at) : -1;
  return at;
}

// The system's position in the unit's file, asked of the system only when
// it is not known.
off_t position(UnitState& s) { return s.fd_pos >= 0 ? static_cast<off_t>(s.fd_pos) : seek(s, 0, SEEK_CUR); }

struct Units {
  std::array<UnitState, kUnits> u;
  bool exiting = false;
};

void at_program_end();

Units& units() {
  static Units* t = [] {
    auto* p = new Units();
    std::atexit(at_program_end);
    return p;
  }();
  return *t;
}

void set_std(UnitState& s, int fd, bool output) {
  s = UnitState{};
  s.kind = UKind::Std;
  s.fd = fd;
  s.eager = fd == 2 || (output && ::isatty(fd) == 1);
}

// The unit table once the standard streams are set up (null before).
Units* g_ready = nullptr;

void init_std_once() {
  if (g_ready) return;
  Units& t = units();
  set_std(t.u[5], 0, false);
  set_std(t.u[6], 1, true);
  set_std(t.u[0], 2, true);
  g_ready = &t;
}

// Every read and write statement looks its unit up here, so the table is
// one pointer away once it is set up.
UnitState& slot(int unit) {
  if (g_ready == nullptr) [[unlikely]] init_std_once();
  return g_ready->u[static_cast<size_t>(unit)];
}

bool valid(int unit) { return unit >= 0 && unit < kUnits; }

int write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return 0;
}

// Writes the unit's buffered output; returns the system error or 0.
int flush_unit(UnitState& s) {
  if (s.wbuf.empty()) return 0;
  int err = 0;
  if (s.kind == UKind::Capture) {
    if (s.sink) s.sink->append(s.wbuf.data(), s.wbuf.size());
  } else if (s.fd >= 0) {
    err = write_all(s.fd, s.wbuf.data(), s.wbuf.size());
    if (err) {
      s.fd_pos = -1;
    } else {
      advance(s, static_cast<ssize_t>(s.wbuf.size()));
    }
  }
  s.wbuf.clear();
  return err;
}

// Gives back read-ahead so that the system position is the logical one.
void drop_read_ahead(UnitState& s) {
  if (s.rlen > s.rpos && s.fd >= 0 && s.kind == UKind::File) {
    seek(s, -static_cast<off_t>(s.rlen - s.rpos), SEEK_CUR);
  }
  if (s.kind != UKind::Feed) {
    s.rpos = s.rlen = 0;
  }
}

// The pending open line is written as it stands when its unit is closed.
void emit_pending(UnitState& s) {
  if (!s.has_pending) return;
  s.wbuf.append(s.pending.data(), s.pending.size());
  s.pending.clear();
  s.has_pending = false;
}

// Ends a written file at the current position.
int truncate_here(UnitState& s) {
  if (s.kind != UKind::File || !s.wrote) return 0;
  s.wrote = false;
  const off_t here = position(s);
  if (here < 0) return 0;
  if (::ftruncate(s.fd, here) != 0) {
    struct stat st;
    if (::fstat(s.fd, &st) == 0 && !S_ISREG(st.st_mode)) return 0;  // a device
    return errno;
  }
  return 0;
}

// Flushes, truncates and closes; returns the first system error.
int close_unit(UnitState& s) {
  emit_pending(s);
  int err = flush_unit(s);
  drop_read_ahead(s);
  s.file_size = -1;
  const int terr = truncate_here(s);
  if (!err) err = terr;
  if (s.owns_fd && s.fd >= 0) {
    if (::close(s.fd) != 0 && !err && errno != EINTR) err = errno;
  }
  std::string name = std::move(s.name);
  s = UnitState{};
  // A failed close keeps the file's name for the report that follows.
  if (err) s.name = std::move(name);
  return err;
}

void report_write_error(int unit, int err, bool list, std::string_view fmt) {
  fatal_errno(list ? "lio" : "sfe", "write error", err, unit, false, true, fmt);
}

void at_program_end() {
  Units& t = units();
  t.exiting = true;
  for (int i = 0; i < kUnits; ++i) {
    UnitState& s = t.u[static_cast<size_t>(i)];
    if (s.kind == UKind::Closed) continue;
    int err;
    if (s.kind == UKind::Std) {
      emit_pending(s);
      err = flush_unit(s);
    } else if (s.kind == UKind::Capture) {
      s.wbuf.clear();
      err = 0;
    } else {
      err = close_unit(s);
    }
    if (err) report_write_error(i, err, false, {});
  }
}

// fd, or -1 with EISDIR (fd closed) when it names a folder.
int unless_directory(int fd, int& err) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    err = EISDIR;
    return -1;
  }
  return fd;
}

int open_fd(const std::string& path, int& err) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = errno;
    if (err == EACCES || err == EROFS || err == ETXTBSY || err == EISDIR) {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return -1;
    } else {
      return -1;
    }
  }
  return unless_directory(fd, err);
}

// Opens an existing file for reading only; never creates one.
int open_existing_fd(const std::string& path, int& err) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  return unless_directory(fd, err);
}

bool open_slot(int unit, std::string_view path, Access access, std::string* reason, bool create = true) {
  UnitState& s = slot(unit);
  if (s.kind == UKind::Std) {
    if (reason) *reason = "a standard stream cannot be reopened";
    return false;
  }
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    if (reason) *reason = "invalid file name";
    return false;
  }
  if (s.kind != UKind::Closed) {
    const int err = close_unit(s);
    if (err) report_write_error(unit, err, false, {});
  }
  std::string name(path);
  int err = 0;
  const int fd = create ? open_fd(name, err) : open_existing_fd(name, err);
  if (fd < 0) {
    if (reason) *reason = std::strerror(err);
    return false;
  }
  s = UnitState{};
  s.kind = UKind::File;
  s.fd = fd;
  s.owns_fd = true;
  s.name = std::move(name);
  s.access = access;
  return true;
}

void check_unit(int unit, bool reading, bool list, std::string_view fmt) {
  if (valid(unit)) return;
  FatalInfo info;
  info.place = "startio";
  info.message = "illegal unit number";
  info.unit = unit;
  info.format = fmt;
  info.reading = reading;
  info.formatted = true;
  (void)list;
  fatal(info);
}

// Opens "fort.<n>" on a unit used before it was opened.
UnitState& use(int unit, bool reading, bool list, std::string_view fmt) {
  check_unit(unit, reading, list, fmt);
  UnitState& s = slot(unit);
  if (s.kind == UKind::Closed) {
    std::string reason;
    const std::string name = "fort." + std::to_string(unit);
    if (!open_slot(unit, name, Access::Text, &reason)) {
      static std::string msg;
      msg = "can't open file " + name + ": " + reason;
      FatalInfo info;
      info.place = list ? "lio" : "sfe";
      info.message = msg;
      info.unit = unit;
      info.format = fmt;
      info.reading = reading;
      fatal(info);
    }
  }
  return s;
}

void prepare_write(UnitState& s) {
  if (s.rlen > s.rpos || s.kind == UKind::File) drop_read_ahead(s);
  if (s.kind == UKind::File) s.wrote = true;
  s.file_size = -1;
}

void prepare_read(int unit, UnitState& s, bool list, std::string_view fmt) {
  if (!s.wbuf.empty()) {
    const int err = flush_unit(s);
    if (err) report_write_error(unit, err, list, fmt);
  }
  if (unit == kStdin) {
    UnitState& out = slot(kStdout);
    emit_pending(out);
    const int err = flush_unit(out);
    if (err) report_write_error(kStdout, err, false, {});
  }
}

}  // namespace

// ------------------------------------------------------------ write side

std::string& unit_pending_line(int unit) { return slot(unit).pending; }
void unit_set_pending(int unit, bool open) { slot(unit).has_pending = open; }
bool unit_has_pending(int unit) { return valid(unit) && slot(unit).has_pending; }

void unit_prepare(int unit, bool reading, bool list, std::string_view fmt) {
  UnitState& s = use(unit, reading, list, fmt);
  if (!reading) prepare_write(s);
}

void unit_emit(int unit, const char* p, size_t n, bool list, std::string_view fmt) {
  UnitState& s = slot(unit);
  if (s.kind == UKind::Capture) {
    if (s.sink) s.sink->append(p, n);
    return;
  }
  s.wbuf.append(p, n);
  if (s.wbuf.size() >= kOutChunk) {
    const int err = flush_unit(s);
    if (err) report_write_error(unit, err, list, fmt);
  }
}

WriteTarget unit_prepare_write(int unit, bool list, std::string_view fmt) {
  UnitState& s = use(unit, false, list, fmt);
  prepare_write(s);
  WriteTarget t;
  if ((s.kind == UKind::File || s.kind == UKind::Std) && !s.has_pending) t.out = &s.wbuf;
  t.eager = s.eager;
  return t;
}

void unit_committed(int unit, bool list, std::string_view fmt) {
  UnitState& s = slot(unit);
  if (s.wbuf.size() >= kOutChunk) {
    const int err = flush_unit(s);
    if (err) report_write_error(unit, err, list, fmt);
  }
}

void unit_end_statement(int unit) {
  UnitState& s = slot(unit);
  if (s.eager && !s.wbuf.empty()) {
    const int err = flush_unit(s);
    if (err) report_write_error(unit, err, false, {});
  }
}

// ------------------------------------------------------------ read side

Input unit_input(int unit, bool list, std::string_view fmt) {
  UnitState& s = use(unit, true, list, fmt);
  prepare_read(unit, s, list, fmt);
  Input in;
  in.unit = unit;
  in.list = list;
  in.fmt = fmt;
  in.p = s.rbuf.data() + s.rpos;
  in.e = s.rbuf.data() + s.rlen;
  return in;
}

bool Input::refill() {
  if (unit < 0) return false;
  UnitState& s = slot(unit);
  s.rpos = s.rlen;
  if (s.kind == UKind::Feed || s.fd < 0) return false;
  const size_t chunk = in_chunk(s);
  s.rbuf.reserve(chunk, 0);  // everything in it has been taken
  for (;;) {
    const ssize_t k = ::read(s.fd, s.rbuf.data(), chunk);
    note_read(s, k);
    if (k < 0) {
      if (errno == EINTR) continue;
      fatal_errno(list ? "list in" : "fmt", "read error", errno, unit, true, true, fmt);
    }
    s.rpos = 0;
    s.rlen = static_cast<size_t>(k);
    p = s.rbuf.data();
    e = p + k;
    return k > 0;
  }
}

void Input::finish() {
  if (unit < 0) return;
  UnitState& s = slot(unit);
  s.rpos = static_cast<size_t>(p - s.rbuf.data());
}

// ------------------------------------------------------------ public units

bool open(int unit, std::string_view path, Access access, std::string* reason) {
  check_unit(unit, false, false, {});
  return open_slot(unit, path, access, reason);
}

bool open_existing(int unit, std::string_view path, Access access, std::string* reason) {
  check_unit(unit, false, false, {});
  return open_slot(unit, path, access, reason, false);
}

int unit_holding(std::string_view path, int except) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return -1;
  struct stat target;
  if (::stat(std::string(path).c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return -1;
  for (int i = 0; i < kUnits; ++i) {
    if (i == except) continue;
    const UnitState& s = slot(i);
    if (s.fd < 0 || (s.kind != UKind::File && s.kind != UKind::Std)) continue;
    struct stat st;
    if (::fstat(s.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == target.st_dev &&
        st.st_ino == target.st_ino)
      return i;
  }
  return -1;
}

void close(int unit) {
  check_unit(unit, false, false, {});
  UnitState& s = slot(unit);
  int err = 0;
  if (s.kind == UKind::Std) {
    emit_pending(s);
    err = flush_unit(s);
  } else if (s.kind == UKind::File) {
    err = close_unit(s);
  } else if (s.kind != UKind::Closed) {
    s = UnitState{};
    if (unit == kStdin || unit == kStdout || unit == kStderr) {
      set_std(s, unit == kStdin ? 0 : unit == kStdout ? 1 : 2, unit != kStdin);
    }
  }
  if (err) report_write_error(unit, err, false, {});
}

void rewind(int unit) {
  check_unit(unit, false, false, {});
  UnitState& s = slot(unit);
  if (s.kind == UKind::Closed) return;
  emit_pending(s);
  int err = flush_unit(s);
  if (s.kind == UKind::Feed) {
    s.rpos = 0;
    return;
  }
  drop_read_ahead(s);
  s.file_size = -1;
  const int terr = truncate_here(s);
  if (!err) err = terr;
  if (err) report_write_error(unit, err, false, {});
  if (s.fd >= 0 && s.kind == UKind::File) seek(s, 0, SEEK_SET);
}

bool is_open(int unit) { return valid(unit) && slot(unit).kind != UKind::Closed; }

std::string unit_name(int unit) {
  if (!valid(unit)) return "";
  return slot(unit).name;
}

void flush_all() {
  for (int i = 0; i < kUnits; ++i) {
    UnitState& s = slot(i);
    const int err = flush_unit(s);
    if (err) report_write_error(i, err, false, {});
  }
}

void close_all() {
  for (int i = 0; i < kUnits; ++i) {
    UnitState& s = slot(i);
    int err = 0;
    if (s.kind == UKind::File) {
      err = close_unit(s);
    } else {
      emit_pending(s);
      err = flush_unit(s);
    }
    if (err) report_write_error(i, err, false, {});
  }
}

// ------------------------------------------------------------ binary access

size_t read_bytes(int unit, void* dst, size_t n) {
  UnitState& s = use(unit, true, false, {});
  prepare_read(unit, s, false, {});
  auto* out = static_cast<char*>(dst);
  size_t got = 0;
  const size_t have = s.rlen - s.rpos;
  if (have > 0) {
    const size_t k = std::min(have, n);
    std::memcpy(out, s.rbuf.data() + s.rpos, k);
    s.rpos += k;
    got = k;
  }
  if (s.kind == UKind::Feed || s.fd < 0) return got;
  while (got < n) {
    // Small reads (the words of a record header) go through the read-ahead
    // buffer, large ones straight into place.
    const size_t chunk = in_chunk(s);
    const bool ahead = n - got < chunk;
    if (ahead) s.rbuf.reserve(chunk, 0);  // what it held has been taken
    const ssize_t k = ahead ? ::read(s.fd, s.rbuf.data(), chunk) : ::read(s.fd, out + got, n - got);
    note_read(s, k);
    if (k < 0) {
      if (errno == EINTR) continue;
      fatal_errno("do_us", "read error", errno, unit, true, false, {});
    }
    if (k == 0) break;
    if (ahead) {
      const size_t c = std::min(static_cast<size_t>(k), n - got);
      std::memcpy(out + got, s.rbuf.data(), c);
      s.rpos = c;
      s.rlen = static_cast<size_t>(k);
      got += c;
    } else {
      got += static_cast<size_t>(k);
    }
  }
  return got;
}

size_t skip_bytes(int unit, size_t n) {
  const uint64_t left = bytes_remaining(unit);
  UnitState& s = slot(unit);
  const size_t k = static_cast<size_t>(std::min<uint64_t>(left, n));
  const size_t have = s.rlen - s.rpos;
  if (k <= have) {
    s.rpos += k;
    return k;
  }
  s.rpos = s.rlen;
  if (s.fd >= 0) seek(s, static_cast<off_t>(k - have), SEEK_CUR);
  return k;
}

uint64_t bytes_remaining(int unit) {
  UnitState& s = use(unit, true, false, {});
  prepare_read(unit, s, false, {});
  const uint64_t buffered = s.rlen - s.rpos;
  if (s.kind == UKind::Feed || s.fd < 0) return buffered;
  const off_t here = position(s);
  if (here < 0) return buffered;
  if (s.file_size < 0) {
    struct stat st;
    if (::fstat(s.fd, &st) != 0 || !S_ISREG(st.st_mode)) return buffered;
    s.file_size = st.st_size;
  }
  const uint64_t size = static_cast<uint64_t>(s.file_size);
  const uint64_t pos = static_cast<uint64_t>(here);
  return buffered + (size > pos ? size - pos : 0);
}

void write_bytes(int unit, const void* src, size_t n) {
  UnitState& s = use(unit, false, false, {});
  prepare_write(s);
  unit_emit(unit, static_cast<const char*>(src), n, false, {});
}

// ------------------------------------------------------------ test hooks

void capture(int unit, std::string* sink) {
  check_unit(unit, false, false, {});
  UnitState& s = slot(unit);
  if (s.kind == UKind::File) close_unit(s);
  s = UnitState{};
  s.kind = UKind::Capture;
  s.sink = sink;
}

void feed(int unit, std::string text) {
  check_unit(unit, true, false, {});
  UnitState& s = slot(unit);
  if (s.kind == UKind::File) close_unit(s);
  s = UnitState{};
  s.kind = UKind::Feed;
  s.rlen = text.size();
  s.rbuf.assign(text);
}

void reset_units() {
  Units& t = units();
  init_std_once();
  for (int i = 0; i < kUnits; ++i) {
    UnitState& s = t.u[static_cast<size_t>(i)];
    if (s.kind == UKind::File) {
      close_unit(s);
    } else if (s.kind == UKind::Std) {
      emit_pending(s);
      flush_unit(s);
    }
    s = UnitState{};
  }
  set_std(t.u[5], 0, false);
  set_std(t.u[6], 1, true);
  set_std(t.u[0], 2, true);
}

// Quiet flush used by the fatal report: errors are not reported again.
void flush_quietly(bool close_files) {
  Units& t = units();
  for (int i = 0; i < kUnits; ++i) {
    UnitState& s = t.u[static_cast<size_t>(i)];
    if (close_files && s.kind == UKind::File) {
      close_unit(s);
    } else {
      if (close_files) emit_pending(s);
      flush_unit(s);
    }
  }
}

bool program_exiting() { return units().exiting; }

}  // namespace layout
