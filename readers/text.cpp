// The field-level rules of the CSV reader: trimming, missing texts, UTF-8
// validity and numbers (an optional sign, digits with at most one decimal
// mark and at least one digit, an optional exponent), read correctly
// rounded to 32-bit reals.
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "readers/csv.h"

namespace readers {

std::string_view trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_nocase(std::string_view a, std::string_view lower_b) {
  if (a.size() != lower_b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower_b[i]) return false;
  return true;
}

bool digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

}  // namespace

bool is_standard_missing(std::string_view t) {
  switch (t.size()) {
    case 0:
      return true;
    case 1:
      return t[0] == '.';
    case 2:
      return equal_nocase(t, "na");
    case 3:
      return equal_nocase(t, "n/a") || equal_nocase(t, "nan");
    default:
      return false;
  }
}

bool valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* e = p + text.size();
  while (p < e) {
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n = 0;
    unsigned lo = 0x80, hi = 0xbf;  // the range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
      n = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      n = 2;
      if (c == 0xe0) lo = 0xa0;  // no overlong forms
      if (c == 0xed) hi = 0x9f;  // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      n = 3;
      if (c == 0xf0) lo = 0x90;
      if (c == 0xf4) hi = 0x8f;  // nothing beyond U+10FFFF
    } else {
      return false;
    }
    if (e - p <= n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int k = 2; k <= n; ++k)
      if ((p[k] & 0xc0) != 0x80) return false;
    p += n + 1;
  }
  return true;
}

// The syntax is checked here, and the value taken from the digits: a short
// number (fewer than 2^24 as digits, a power of ten up to 10^10 either way)
// is one correctly rounded float operation on exact operands; any other goes
// to std::from_chars, which rounds correctly for any number of digits.
NumberRead read_number(std::string_view text, char decimal, float& out) {
  const char* p = text.data();
  const char* const e = p + text.size();
  if (p == e) return NumberRead::NotNumber;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  uint64_t mant = 0;   // the significant digits, up to 19 of them
  int nd = 0;          // how many are in mant
  int64_t exp10 = 0;   // value = mant * 10^exp10 when nothing was dropped
  bool dropped = false;
  bool any = false;
  for (; p < e && digit(*p); ++p) {
    any = true;
    const unsigned d = static_cast<unsigned>(*p - '0');
    if (mant == 0 && d == 0) continue;
    if (nd < 19) {
      mant = mant * 10 + d;
      ++nd;
    } else {
      ++exp10;
      dropped = dropped || d != 0;
    }
  }
  if (p < e && *p == decimal) {
    for (++p; p < e && digit(*p); ++p) {
      any = true;
      const unsigned d = static_cast<unsigned>(*p - '0');
      if (mant == 0 && d == 0) {
        --exp10;
      } else if (nd < 19) {
        mant = mant * 10 + d;
        ++nd;
        --exp10;
      } else {
        dropped = dropped || d != 0;
      }
    }
  }
  if (!any) return NumberRead::NotNumber;
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    bool eneg = false;
    if (p < e && (*p == '+' || *p == '-')) {
      eneg = *p == '-';
      ++p;
    }
    if (p == e || !digit(*p)) return NumberRead::NotNumber;
    int64_t x = 0;
    for (; p < e && digit(*p); ++p)
      if (x < 1000000) x = x * 10 + (*p - '0');  // far beyond every range already
    exp10 += eneg ? -x : x;
  }
  if (p != e) return NumberRead::NotNumber;
  if (mant == 0) {
    out = negative ? -0.0f : 0.0f;
    return NumberRead::Ok;
  }
  if (!dropped && mant < (uint64_t{1} << 24) && exp10 >= -10 && exp10 <= 10) {
    static constexpr float kPow[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    float v = static_cast<float>(mant);
    v = exp10 < 0 ? v / kPow[-exp10] : v * kPow[exp10];
    out = negative ? -v : v;
    return NumberRead::Ok;
  }
  // The value lies in [10^(mag-1), 10^mag).
  const int64_t mag = nd + exp10;
  if (mag > 39) return NumberRead::TooLarge;  // at least 10^39
  if (mag < -46) {                            // below 10^-46, under half the least subnormal
    out = negative ? -0.0f : 0.0f;
    return NumberRead::Ok;
  }
  // The text as from_chars takes it: no plus sign, a point as the mark.
  char small[128];
  std::string big;
  char* buf = small;
  if (text.size() > sizeof small) {
    big.assign(text);
    buf = big.data();
  } else {
    std::memcpy(small, text.data(), text.size());
  }
  char* b = buf;
  char* const be = buf + text.size();
  if (*b == '+') ++b;
  if (decimal != '.')
    for (char* q = b; q < be; ++q)
      if (*q == decimal) *q = '.';
  float v = 0;
  const auto r = std::from_chars(b, be, v);
  if (r.ec == std::errc::result_out_of_range) {
    if (mag > 0) return NumberRead::TooLarge;
    v = negative ? -0.0f : 0.0f;
  } else if (r.ec != std::errc() || r.ptr != be) {
    return NumberRead::NotNumber;  // not reached: the syntax was checked above
  }
  out = v;
  return NumberRead::Ok;
}

// ------------------------------------------------------------ sources

size_t MemorySource::read(char* dst, size_t n) {
  const size_t k = std::min(n, bytes_.size() - pos_);
  if (k) std::memcpy(dst, bytes_.data() + pos_, k);
  pos_ += k;
  return k;
}

FileSource::FileSource(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    throw CsvError("CANNOT READ DATA FILE " + path + ": " + std::strerror(errno));
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

size_t FileSource::read(char* dst, size_t n) {
  for (;;) {
    const ssize_t k = ::read(fd_, dst, n);
    if (k >= 0) return static_cast<size_t>(k);
    if (errno != EINTR) throw CsvError("CANNOT READ DATA FILE " + path_ + ": " + std::strerror(errno));
  }
}

void FileSource::rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0)
    throw CsvError("CANNOT READ DATA FILE " + path_ + " AGAIN: " + std::strerror(errno));
}

}  // namespace readers
