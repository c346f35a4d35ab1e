// The short-number paths of reading and the width check of F fields: every
// read is made twice, with the short paths and with the general decimal
// conversion, and must store the same bits with the same status; the
// values at the edges of the short paths are also checked by hand. F fields
// at powers of ten and one float step below them are checked column for
// column.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "layout/internal.h"
#include "layout/layout.h"

namespace {

struct Got {
  layout::Status status;
  uint64_t bits;  // the stored value's bytes (float in the low 32 bits)

  bool operator==(const Got&) const = default;
};

// Reads `text` into one float (or double) with the layout, or list-directed
// when `fmt` is empty; the destination starts as a marker value so that a
// value left alone shows.
Got read_one(const std::string& text, const std::string& fmt, bool dbl, bool fast) {
  layout::set_read_fast_paths(fast);
  const layout::Want want{true, true};
  float f = 7.0f;
  double d = 7.0;
  const layout::Dest dest = dbl ? layout::DOut(d) : layout::ROut(f);
  layout::Status st;
  if (fmt.empty()) {
    st = layout::read_list(text, {dest}, want);
  } else {
    const layout::Format form(fmt);
    st = layout::read(text, form, {dest}, want);
  }
  layout::set_read_fast_paths(true);
  return {st, dbl ? std::bit_cast<uint64_t>(d) : std::bit_cast<uint32_t>(f)};
}

Got read_int(const std::string& text, bool fast) {
  layout::set_read_fast_paths(fast);
  int32_t v = 7;
  const layout::Status st = layout::read_list(text, {layout::IOut(v)}, layout::Want{true, true});
  layout::set_read_fast_paths(true);
  return {st, std::bit_cast<uint32_t>(v)};
}

constexpr layout::Status kOk = layout::Status::Ok;
constexpr layout::Status kError = layout::Status::Error;

uint64_t fbits(float v) { return std::bit_cast<uint32_t>(v); }
uint64_t dbits(double v) { return std::bit_cast<uint64_t>(v); }

struct RealCase {
  const char* fmt;  // "" for list-directed
  const char* text;
  layout::Status status;
  float want;  // checked when status is Ok and `check` is set
  bool check;
};

// Formatted and list-directed real fields at the edges of the short path.
TEST(ShortNumbers, RealFieldsAgreeWithTheGeneralConversion) {
  const RealCase cases[] = {
      // Common shapes, implied decimals, scale factors.
      {"(F8.3)", "-123.456", kOk, -123.456f, true},
      {"(F8.3)", "  123456", kOk, 123.456f, true},
      {"(F8.3)", "  1234.5", kOk, 1234.5f, true},
      {"(F8.0)", "     12.", kOk, 12.0f, true},
      {"(2P,F8.3)", "  1234.5", kOk, 12.345f, true},
      {"(-2P,F8.3)", "  123456", kOk, 12345.6f, true},
      {"(F8.3)", "        ", kOk, 0.0f, true},
      {"(F8.3)", "      - ", kOk, -0.0f, true},
      {"(F8.3)", "   -0.00", kOk, -0.0f, true},
      {"(F8.3)", "  12", kOk, 0.012f, true},       // the line ends inside the field
      {"(F8.3)", " \t 1.25\t", kOk, 1.25f, true},  // tabs count as blanks
      // Blanks inside and after the number: BN ignores them, BZ reads zeros.
      {"(F8.3)", " 12 34  ", kOk, 1.234f, true},
      {"(BZ,F8.3)", " 12 34  ", kOk, 1203.4f, true},
      {"(BZ,F8.2)", "  1.5   ", kOk, 1.5f, true},
      {"(BZ,F8.3)", "   12   ", kOk, 12.0f, true},
      {"(BN,F8.3)", "   12   ", kOk, 0.012f, true},
      // 19 and 20 digits.
      {"(F20.0)", "1234567890123456789.", kOk, 1234567890123456789.0f, true},
      {"(F21.0)", "12345678901234567890.", kOk, 12345678901234567890.0f, true},
      {"(F21.0)", "0.1234567890123456789", kOk, 0.1234567890123456789f, true},
      {"(F22.0)", "0.12345678901234567890", kOk, 0.1234567890123456789f, true},
      {"(F20.0)", "00000000000000000001", kOk, 1.0f, true},
      // Halfway cases between floats: ties go to the even neighbour.
      {"(F9.0)", "16777217.", kOk, 16777216.0f, true},
      {"(F9.0)", "16777219.", kOk, 16777220.0f, true},
      {"(F9.0)", "16777218.", kOk, 16777218.0f, true},
      {"(F10.0)", "33554438.", kOk, 33554440.0f, true},
      {"(F27.0)", "1.000000059604644775390625", kOk, 1.0f, true},
      {"(F27.0)", "1.000000178813934326171875", kOk, 1.0000002384185791f, true},
      // At the limits of the float range.
      {"(-38P,F8.0)", "3.4028", kOk, 3.4028e38f, true},
      {"(-38P,F10.0)", "3.40282347", kOk, 3.40282347e38f, true},
      {"(-38P,F12.0)", "3.402823567", kOk, 3.40282347e38f, true},  // below the halfway point to 2^128
      {"(-38P,F12.0)", "3.402823568", kError, 0, false},           // past it
      {"(-38P,F8.0)", "3.5", kError, 0, false},
      {"(38P,F8.0)", "1.1755", kOk, 1.1755e-38f, true},
      {"(45P,F8.0)", "1.4", kOk, 0x1p-149f, true},
      {"(46P,F8.0)", "7.", kOk, 0.0f, true},  // below half the smallest float
      {"(46P,F8.0)", "8.", kOk, 0x1p-149f, true},
      {"(10P,F12.0)", "-1", kOk, -1e-10f, true},
      {"(-10P,F12.0)", "16777215", kOk, 16777215e10f, true},
      {"(-11P,F12.0)", "16777215", kOk, 16777215e11f, true},
      // Shapes the short path leaves to the general reader.
      {"(F8.3)", "1.5E+02 ", kOk, 150.0f, true},
      {"(F8.3)", "  1.5-2 ", kOk, 0.015f, true},
      {"(F8.3)", "1.5D1   ", kOk, 15.0f, true},
      {"(2F8.3)", "1.5,2.25", kOk, 1.5f, true},
      {"(F8.3)", "  1.2.3 ", kError, 0, false},
      {"(F8.3)", "  12x   ", kError, 0, false},
      {"(F8.3)", "  +-1   ", kOk, 0, false},  // a sign starts an exponent: no digits
      // List-directed values.
      {"", "1.5", kOk, 1.5f, true},
      {"", "-0.000", kOk, -0.0f, true},
      {"", "16777217", kOk, 16777216.0f, true},
      {"", "1234567890123456789", kOk, 1234567890123456789.0f, true},
      {"", "12345678901234567890", kOk, 12345678901234567890.0f, true},
      {"", "0.0000000000000000001", kOk, 1e-19f, true},
      {"", "3.4028235e38", kOk, 3.4028235e38f, true},
      {"", "3.5e38", kError, 0, false},
      {"", "1.4e-45", kOk, 0x1p-149f, true},
      {"", "1.5+2", kOk, 150.0f, true},
      {"", "2*1.5", kOk, 1.5f, true},
      {"", "1.5x", kOk, 1.5f, true},  // the last value: what follows is not examined
      {"", ".5", kOk, 0.5f, true},
      {"", "5.", kOk, 5.0f, true},
      {"", "+.", kError, 0, false},
      {"", "1.2.3", kOk, 1.2f, true},
  };
  for (const RealCase& c : cases) {
    for (const char* end : {"\n", ",9\n", " 9\n", "/\n", ""}) {
      // A formatted field stands alone on its line.
      if (c.fmt[0] != '\0' && std::strcmp(end, "\n") != 0) continue;
      const std::string text = std::string(c.text) + end;
      const Got fast = read_one(text, c.fmt, false, true);
      const Got general = read_one(text, c.fmt, false, false);
      EXPECT_EQ(fast, general) << c.fmt << " [" << text << "]";
      const Got fast_d = read_one(text, c.fmt, true, true);
      const Got general_d = read_one(text, c.fmt, true, false);
      EXPECT_EQ(fast_d, general_d) << c.fmt << " [" << text << "] as double";
    }
    const Got got = read_one(std::string(c.text) + "\n", c.fmt, false, true);
    EXPECT_EQ(got.status, c.status) << c.fmt << " [" << c.text << "]";
    if (c.check && c.status == kOk) {
      EXPECT_EQ(got.bits, fbits(c.want)) << c.fmt << " [" << c.text << "]";
    }
  }
}

// Runs of fields in which short and other fields alternate, over several
// lines: every destination gets the same bits either way.
TEST(ShortNumbers, RunsMixingShortAndOtherFields) {
  struct Case {
    const char* fmt;
    const char* text;
  };
  const Case cases[] = {
      {"(4F8.3)", "   1.5  1.5E+02   2.25   -0.5\n"},
      {"(4F8.3)", "   1.5 1,2.25        12345678\n"},
      {"(4F8.3)", "  123456 12 34   7.5  1.2.3 \n"},
      {"(BZ,4F8.3)", "  1.5      12     12 3   4.5  \n"},
      {"(2P,4F8.3)", "    1234  12.345 1.5E01     -12\n"},
      {"(2(F8.3,I3))", "   1.5 12   2.5-34\n"},
      {"(2F8.3,2F4.1)", "     1.5 1.5E+01 123  45\n"},  // the run ends after its own fields
      {"(F8.3,/,3F8.3)", "   1.5\n   2.5   3.5   4.5\n"},
      {"(2F8.3)", "   1.5   2.5\n   3.5   4.5\n"},  // reversion: a new line
      {"(4F8.3)", "   1.5"},                        // a character field: one line without a feed
      {"(4F8.3)", "   1.5   2.5   3.5\n"},            // the line ends before the last field
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> bits[2];
    layout::Status st[2];
    for (int fast = 0; fast < 2; ++fast) {
      layout::set_read_fast_paths(fast == 1);
      float v[4] = {7, 7, 7, 7};
      const layout::Format f(c.fmt);
      st[fast] = layout::read(c.text, f, {layout::RealsOut(reinterpret_cast<unsigned char*>(v), 4)},
                              layout::Want{true, true});
      for (float x : v) bits[fast].push_back(std::bit_cast<uint32_t>(x));
      layout::set_read_fast_paths(true);
    }
    EXPECT_EQ(st[0], st[1]) << c.fmt << " [" << c.text << "]";
    EXPECT_EQ(bits[0], bits[1]) << c.fmt << " [" << c.text << "]";
  }
}

// Lines of fields made of random columns (digits, blanks, signs, points,
// exponent letters, commas, tabs) under layouts of several widths, scale
// factors and blank rules: the short paths read every line as the general
// path does.
TEST(ShortNumbers, RandomFieldsAgreeWithTheGeneralConversion) {
  const char alphabet[] = "0123456789          ..--+E\t,x";
  const char* layouts[] = {"(10F8.3)", "(10F8.0)", "(BZ,10F8.3)", "(-3P,10F8.2)", "(2P,10F8.3)",
                           "(10F5.2)", "(10F7.1)", "(10F1.0)", "(10F3.1)", "(10F9.4)"};
  uint32_t state = 2024;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (const char* fmt : layouts) {
    const layout::Format f(fmt);
    for (int line = 0; line < 3000; ++line) {
      std::string text;
      const int len = static_cast<int>(next() % 100);
      for (int k = 0; k < len; ++k) {
        // Mostly digits and a few blanks, so that many fields are numbers.
        const uint32_t r = next() % 100;
        text += r < 60 ? static_cast<char>('0' + r % 10) : alphabet[next() % (sizeof alphabet - 1)];
      }
      text += '\n';
      float v[2][10];
      layout::Status st[2];
      for (int fast = 0; fast < 2; ++fast) {
        for (float& x : v[fast]) x = 7.0f;
        layout::set_read_fast_paths(fast == 1);
        st[fast] = layout::read(text, f, {layout::RealsOut(reinterpret_cast<unsigned char*>(v[fast]), 10)},
                                layout::Want{true, true});
      }
      layout::set_read_fast_paths(true);
      ASSERT_EQ(st[0], st[1]) << fmt << " [" << text << "]";
      ASSERT_EQ(std::memcmp(v[0], v[1], sizeof v[0]), 0) << fmt << " [" << text << "]";
    }
  }
}

// One random record of list-directed values: mostly whole-number answer
// codes of one to nine digits (with leading zeros, up to and past the eight
// characters a code is taken from at once), between blanks, tabs, line
// ends, commas and slashes, with now and then a sign, a point, an exponent,
// a repeat count or a stray letter, and the text ending anywhere.
std::string random_list_record(uint32_t& state) {
  const char* separators[] = {" ", " ", " ", "  ", "\t", "\n", ",", " , ", "/"};
  const char* oddities[] = {"-", "+", ".", "5.", ".25", "1E2", "3*", "2*7", "x", "-0", "1.5e-3"};
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  std::string text;
  const int values = static_cast<int>(next() % 14);
  for (int k = 0; k < values; ++k) {
    if (next() % 12 == 0) {
      text += oddities[next() % (sizeof oddities / sizeof *oddities)];
    } else {
      const int digits = next() % 4 == 0 ? static_cast<int>(1 + next() % 9) : 1;
      for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + next() % 10);
    }
    text += separators[next() % (next() % 3 == 0 ? sizeof separators / sizeof *separators : 3)];
  }
  if (next() % 2 == 0 && !text.empty()) text.pop_back();  // the text ends in the last value
  return text;
}

// Such records read into a run of reals: the short paths read every record
// as the general path does.
TEST(ShortNumbers, RandomListRecordsAgreeWithTheGeneralConversion) {
  uint32_t state = 77;
  for (int record = 0; record < 20000; ++record) {
    const std::string text = random_list_record(state);
    float v[2][10];
    layout::Status st[2];
    for (int fast = 0; fast < 2; ++fast) {
      for (float& x : v[fast]) x = 7.0f;
      layout::set_read_fast_paths(fast == 1);
      st[fast] = layout::read_list(text, {layout::RealsOut(reinterpret_cast<unsigned char*>(v[fast]), 10)},
                                   layout::Want{true, true});
    }
    layout::set_read_fast_paths(true);
    ASSERT_EQ(st[0], st[1]) << "[" << text << "]";
    ASSERT_EQ(std::memcmp(v[0], v[1], sizeof v[0]), 0) << "[" << text << "]";
  }
}

// The same kind of records one after another in a file of several input
// buffers, each ending with a line feed but the last: read record after
// record (a record short of values reads on into the next lines), the short
// paths and the general one give the same statuses and values throughout.
TEST(ShortNumbers, RandomListRecordsFromAFile) {
  char path[] = "/tmp/list_records_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  uint32_t state = 91;
  std::string text;
  while (text.size() < 300000) {
    text += random_list_record(state);
    text += '\n';
  }
  text.pop_back();
  FILE* f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  std::vector<layout::Status> statuses[2];
  std::vector<float> values[2];
  for (int fast = 0; fast < 2; ++fast) {
    layout::set_read_fast_paths(fast == 1);
    std::string reason;
    ASSERT_TRUE(layout::open(42, path, layout::Access::Text, &reason)) << reason;
    for (;;) {
      float v[10];
      for (float& x : v) x = 7.0f;
      const layout::Status st =
          layout::read_list(42, {layout::RealsOut(reinterpret_cast<unsigned char*>(v), 10)}, layout::Want{true, true});
      statuses[fast].push_back(st);
      values[fast].insert(values[fast].end(), v, v + 10);
      if (st == layout::Status::End) break;
    }
    layout::close(42);
    layout::set_read_fast_paths(true);
  }
  std::remove(path);
  ASSERT_EQ(statuses[0].size(), statuses[1].size());
  EXPECT_GT(statuses[1].size(), 1000u);
  for (size_t r = 0; r < statuses[0].size(); ++r) {
    ASSERT_EQ(statuses[0][r], statuses[1][r]) << "record " << r + 1;
    ASSERT_EQ(std::memcmp(&values[0][10 * r], &values[1][10 * r], 40), 0) << "record " << r + 1;
  }
}

// Doubles use their own exact window (up to 2^53 and 10^22).
TEST(ShortNumbers, DoubleFields) {
  struct Case {
    const char* fmt;
    const char* text;
    double want;
  };
  const Case cases[] = {
      {"(F20.0)", "9007199254740993.", 9007199254740992.0},  // halfway: to even
      {"(F20.0)", "9007199254740995.", 9007199254740996.0},
      {"(F20.0)", "9007199254740991.", 9007199254740991.0},
      {"(-22P,F8.0)", "3", 3e22},
      {"(-23P,F8.0)", "3", 3e23},
      {"(F8.3)", "-123.456", -123.456},
      {"", "0.1", 0.1},
      {"", "1234567890123456789", 1234567890123456789.0},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(c.text) + "\n";
    const Got fast = read_one(text, c.fmt, true, true);
    EXPECT_EQ(fast, read_one(text, c.fmt, true, false)) << c.fmt << " [" << c.text << "]";
    EXPECT_EQ(fast.status, kOk) << c.fmt << " [" << c.text << "]";
    EXPECT_EQ(fast.bits, dbits(c.want)) << c.fmt << " [" << c.text << "]";
  }
}

// List-directed integers: the short path takes at most nine digits; longer
// ones, exponents and out-of-range values go the general way.
TEST(ShortNumbers, ListIntegers) {
  struct Case {
    const char* text;
    layout::Status status;
    int32_t want;
  };
  const Case cases[] = {
      {"123456789", kOk, 123456789},
      {"-999999999", kOk, -999999999},
      {"1234567890", kOk, 1234567890},
      {"-2147483648", kOk, INT32_MIN},
      {"2147483647", kOk, INT32_MAX},
      {"2147483648", kError, 0},
      {"-0", kOk, 0},
      {"+12", kOk, 12},
      {"12+3", kOk, 12000},  // a sign after the digits begins an exponent
      {"1.5", kError, 0},
      {"1E3", kError, 0},
      {"3*4", kOk, 4},
  };
  for (const Case& c : cases) {
    for (const char* end : {"\n", ",9\n", " 9\n", ""}) {
      const std::string text = std::string(c.text) + end;
      EXPECT_EQ(read_int(text, true), read_int(text, false)) << "[" << text << "]";
    }
    const Got got = read_int(std::string(c.text) + "\n", true);
    EXPECT_EQ(got.status, c.status) << c.text;
    if (c.status == kOk) {
      EXPECT_EQ(got.bits, std::bit_cast<uint32_t>(c.want)) << c.text;
    }
  }
}

// Records that cross the end of the input buffer, a last record without a
// line feed and lines of other lengths all read as the general path reads
// them, record after record, from a file.
TEST(ShortNumbers, RecordsAcrossTheInputBuffer) {
  char path[] = "/tmp/short_numbers_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::string text;
  std::vector<float> want;
  char buf[16];
  for (int r = 0; r < 2500; ++r) {
    for (int k = 0; k < 10; ++k) {
      const int v = (r * 7919 + k * 104729) % 1999001 - 999500;  // thousandths
      std::snprintf(buf, sizeof buf, "%8.3f", v / 1000.0);
      text += buf;
      float f = 0;
      std::from_chars(buf + std::strspn(buf, " "), buf + 8, f);
      want.push_back(f);
    }
    if (r % 97 == 5) text += "   extra columns past the fields";
    text += '\n';
  }
  text.pop_back();  // the last record ends without a line feed
  FILE* f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  const layout::Format form("(10F8.3)");
  for (const bool fast : {true, false}) {
    layout::set_read_fast_paths(fast);
    std::string reason;
    ASSERT_TRUE(layout::open(41, path, layout::Access::Text, &reason)) << reason;
    std::vector<float> got(10);
    size_t ok_rows = 0;
    layout::Status st = kOk;
    for (size_t r = 0; r < 2500; ++r) {
      st = layout::read(41, form, {layout::RealsOut(reinterpret_cast<unsigned char*>(got.data()), 10)},
                        layout::Want{true, true});
      if (st != kOk) break;
      for (size_t k = 0; k < 10; ++k)
        ASSERT_EQ(fbits(got[k]), fbits(want[r * 10 + k])) << "row " << r + 1 << " field " << k + 1;
      ++ok_rows;
    }
    // The unterminated last record reads as the end of the file.
    EXPECT_EQ(ok_rows, 2499u) << (fast ? "short paths" : "general");
    EXPECT_EQ(st, layout::Status::End);
    layout::close(41);
    layout::set_read_fast_paths(true);
  }
  std::remove(path);
}

// F fields at powers of ten and one float step below them.
TEST(ShortNumbers, FFieldsAtPowersOfTen) {
  struct Case {
    const char* fmt;
    double value;
    bool is_double;
    const char* want;
  };
  const Case cases[] = {
      {"(F8.3)", 1000.0, false, "1000.000"},
      {"(F8.3)", 999.99993896484375, false, "1000.000"},
      {"(F8.3)", 10000.0, false, "********"},
      {"(F8.3)", 9999.9990234375, false, "9999.999"},
      {"(F12.5)", 100000.0, false, "100000.00000"},
      {"(F12.5)", 99999.9921875, false, " 99999.99219"},
      {"(F12.5)", 1000000.0, false, "************"},
      {"(F12.5)", 999999.9375, false, "999999.93750"},
      {"(F5.0)", 10000.0, false, "*****"},
      {"(F5.0)", 9999.9990234375, false, "*****"},  // rounds up to 10000.
      {"(F5.0)", 1000.0, false, "1000."},
      {"(F8.3)", 0.001000000047497451305389404296875, false, "   0.001"},
      {"(F8.3)", 0.00099999993108212947845458984375, false, "   0.001"},
      {"(F4.3)", 0.999999940395355224609375, false, "****"},  // 1.000 needs 5 columns
      {"(F5.3)", 0.999999940395355224609375, false, "1.000"},
      {"(F4.3)", 0.5, false, ".500"},
      {"(F5.3)", -0.5, false, "-.500"},
      {"(F6.2)", static_cast<double>(-0.004f), false, "  0.00"},
      {"(F12.5)", 1000000015047466219876688855040.0, false, "************"},
      {"(F40.1)", 1000000015047466219876688855040.0, false, "       1000000015047466219876688855040.0"},
      {"(F41.1)", 99999986661652122824821048795547566080.0, false,
       " 99999986661652122824821048795547566080.0"},
      {"(F12.1)", 99999986661652122824821048795547566080.0, false, "************"},
      {"(1P,F8.3)", 999.99993896484375, false, "9999.999"},
      {"(1P,F8.3)", 1000.0, false, "********"},
      {"(-3P,F8.3)", 1000.0, false, "   1.000"},
      {"(F8.3)", 0x1p-149, false, "   0.000"},
      {"(F26.1)", 1e22, true, " 10000000000000000000000.0"},
      {"(F26.1)", 9999999999999997902848.0, true, "  9999999999999997902848.0"},
      {"(F26.1)", 1e23, true, " 99999999999999991611392.0"},
      {"(F26.1)", 99999999999999974834176.0, true, " 99999999999999974834176.0"},
      {"(F26.1)", 1e24, true, "999999999999999983222784.0"},
      {"(F25.1)", 1e24, true, "*************************"},
      {"(F8.3)", 1e300, true, "********"},
      {"(F8.3)", -1e-300, true, "   0.000"},
      {"(F8.3)", 4.9406564584124654e-324, true, "   0.000"},
      {"(F10.3)", 1e-3, true, "     0.001"},
      {"(F10.3)", 0.0005, true, "     0.001"},  // 0.0005 as a double lies just above the half
  };
  for (const Case& c : cases) {
    const layout::Format f(c.fmt);
    const float fv = static_cast<float>(c.value);
    if (!c.is_double) {
      ASSERT_EQ(static_cast<double>(fv), c.value) << c.fmt << " " << c.want;
    }
    std::string s = c.is_double ? layout::format_to_string(f, {layout::D(c.value)})
                                : layout::format_to_string(f, {layout::R(fv)});
    if (!s.empty() && s.back() == '\n') s.pop_back();
    EXPECT_EQ(s, c.want) << c.fmt << " of " << c.value;
  }
}

// I fields of 64-bit and 32-bit values at powers of ten and one below:
// the digits fill exactly their own number of columns, one column fewer is
// asterisks, and a sign takes one more.
TEST(ShortNumbers, IFieldsAtPowersOfTen) {
  uint64_t power = 1;
  for (int k = 0; k <= 19; ++k, power *= 10) {  // 10^19 and 10^19 - 1 pass the 64-bit range
    for (const uint64_t mag : {power - 1, power}) {
      if ((mag == 0 && k > 0) || mag > static_cast<uint64_t>(INT64_MAX)) continue;
      const std::string digits = std::to_string(mag);
      const int nd = static_cast<int>(digits.size());
      for (const bool neg : {false, true}) {
        const int64_t v = neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
        const layout::Arg arg{layout::Kind::Int, reinterpret_cast<const unsigned char*>(&v), 8, 1};
        const std::string text = (neg && mag != 0 ? "-" : "") + digits;
        const int need = static_cast<int>(text.size());
        for (const int w : {need - 1, need, need + 3}) {
          if (w < 1) continue;
          const layout::Format f("(I" + std::to_string(w) + ")");
          std::string got = layout::format_to_string(f, {arg});
          got.pop_back();
          const std::string want = w < need ? std::string(static_cast<size_t>(w), '*')
                                            : std::string(static_cast<size_t>(w - need), ' ') + text;
          EXPECT_EQ(got, want) << v << " in I" << w << " (" << nd << " digits)";
        }
      }
    }
  }
  const int32_t extremes[] = {INT32_MIN, INT32_MAX, -1000000000, 999999999};
  const char* want[] = {"-2147483648", "2147483647", "-1000000000", "999999999"};
  for (size_t i = 0; i < 4; ++i) {
    const layout::Format f("(I11)");
    std::string got = layout::format_to_string(f, {layout::I(extremes[i])});
    got.pop_back();
    EXPECT_EQ(got, std::string(11 - std::strlen(want[i]), ' ') + want[i]);
  }
}

// ------------------------------------------------------------ integer runs

// The characters of Iw / Iw.m (m < 0: none) of v, with "+" under SP, built
// from the C library's conversion: the reference for the integer runs.
std::string reference_int(int32_t v, int w, int m, bool plus) {
  std::string text;
  if (m == 0 && v == 0) {
    text = "";  // Iw.0 of zero: no digits and no sign
  } else {
    char buf[64];
    if (m < 0) {
      std::snprintf(buf, sizeof buf, plus ? "%+d" : "%d", v);
    } else {
      std::snprintf(buf, sizeof buf, plus ? "%+.*d" : "%.*d", m, v);
    }
    text = buf;
  }
  if (static_cast<int>(text.size()) > w) return std::string(static_cast<size_t>(w), '*');
  return std::string(static_cast<size_t>(w) - text.size(), ' ') + text;
}

// Runs of 32-bit integers under Iw and Iw.m, with and without SP, between
// text items (a field's text must never reach over what stands before it),
// against the reference, the general field writer (the same values as
// 64-bit integers) and the portable word-by-word form of the run.
TEST(IntegerRuns, MatchTheReferenceAtEveryWidth) {
  std::vector<int32_t> values = {0, 1, -1, 7, -7, INT32_MIN, INT32_MAX, INT32_MIN + 1, -1000000000, 999999999,
                                 1000000000, -999999999, 2000000000, -2147483647};
  for (int64_t p = 10; p <= 1000000000; p *= 10) {
    for (const int64_t v : {p - 1, p, p + 1, -(p - 1), -p, -(p + 1)}) values.push_back(static_cast<int32_t>(v));
  }
  uint32_t state = 77;
  for (int k = 0; k < 60; ++k) {
    state = state * 1664525u + 1013904223u;
    values.push_back(static_cast<int32_t>(state) >> (k % 31));
  }
  const int widths[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 15, 16, 17, 20};
  for (const int w : widths) {
    for (int m = -1; m <= 10; ++m) {
      if (m > w + 1) continue;
      for (const bool plus : {false, true}) {
        const std::string desc = "I" + std::to_string(w) + (m >= 0 ? "." + std::to_string(m) : "");
        // Runs of every length up to 7 from each start, between text items.
        for (size_t start = 0; start < values.size(); start += 5) {
          const int32_t n = static_cast<int32_t>(std::min<size_t>(1 + start % 7, values.size() - start));
          const layout::Format f(std::string("(") + (plus ? "SP," : "") + "'<'," + std::to_string(n) + desc + ",'>')");
          std::string want = "<";
          std::vector<int64_t> wide;
          for (int32_t j = 0; j < n; ++j) {
            want += reference_int(values[start + static_cast<size_t>(j)], w, m, plus);
            wide.push_back(values[start + static_cast<size_t>(j)]);
          }
          want += ">\n";
          const std::string run =
              layout::format_to_string(f, {layout::Ints(reinterpret_cast<const unsigned char*>(&values[start]), n)});
          ASSERT_EQ(run, want) << f.text();
          const layout::Arg general{layout::Kind::Int, reinterpret_cast<const unsigned char*>(wide.data()), 8, n};
          ASSERT_EQ(layout::format_to_string(f, {general}), want) << f.text() << " (general writer)";
          // The portable form, straight into a buffer with guard columns.
          std::string cols(static_cast<size_t>(w) * static_cast<size_t>(n) + 2, '#');
          layout::put_int_run(cols.data() + 1, w, m >= 0, std::max(m, 0),
                              reinterpret_cast<const unsigned char*>(&values[start]), n, plus);
          std::string words(cols.size(), '#');
          layout::put_int_run_words(words.data() + 1, w, m >= 0, std::max(m, 0),
                                    reinterpret_cast<const unsigned char*>(&values[start]), n, plus);
          const std::string inner = "#" + want.substr(1, want.size() - 3) + "#";
          ASSERT_EQ(cols, inner) << f.text() << " (run)";
          ASSERT_EQ(words, inner) << f.text() << " (words)";
        }
      }
    }
  }
}

// Every group of four digits in both places where the runs split them
// (v = g 10^4 + g and its negative, for every g below 10^4), and every
// leading pair of ten-digit values, against the reference.
TEST(IntegerRuns, EveryDigitGroup) {
  std::vector<int32_t> values;
  for (int32_t g = 0; g < 10000; ++g) {
    values.push_back(g * 10001);
    values.push_back(-g * 10001);
  }
  for (int32_t hi = 0; hi <= 21; ++hi) values.push_back(hi * 100000000 + 12345678);
  const layout::Format f("(10I11)");
  std::string want;
  for (size_t i = 0; i < values.size(); ++i) {
    want += reference_int(values[i], 11, -1, false);
    if (i % 10 == 9 || i + 1 == values.size()) want += '\n';
  }
  EXPECT_EQ(layout::format_to_string(f, {layout::Ints(reinterpret_cast<const unsigned char*>(values.data()),
                                                      static_cast<int32_t>(values.size()))}),
            want);
}

// Hand-checked fields of the integer runs.
TEST(IntegerRuns, HandCheckedFields) {
  struct Case {
    const char* fmt;
    std::vector<int32_t> values;
    const char* want;
  };
  const Case cases[] = {
      {"(10I10)", {0, -1, 123, INT32_MIN, INT32_MAX}, "         0        -1       123**********2147483647\n"},
      {"(3I11)", {INT32_MIN, -1000000000, 5}, "-2147483648-1000000000          5\n"},
      {"(2I2.2)", {5, 12}, "0512\n"},
      {"(3I2.2)", {0, -5, 123}, "00****\n"},
      {"(2I4.0)", {0, 7}, "       7\n"},
      {"(SP,2I4.0)", {0, 7}, "      +7\n"},
      {"(SP,3I3)", {0, 99, -99}, " +0+99-99\n"},
      {"(SP,I3)", {100}, "***\n"},
      {"(I6.10)", {1}, "******\n"},
      {"(I12.10)", {-42}, " -0000000042\n"},
      {"(I1)", {-1}, "*\n"},
      {"(2I20)", {-7, 2147483647}, "                  -7          2147483647\n"},
      {"(2X,2I3,T2,'|')", {1, 2}, " |  1  2\n"},
  };
  for (const Case& c : cases) {
    const layout::Format f(c.fmt);
    EXPECT_EQ(layout::format_to_string(f, {layout::Ints(reinterpret_cast<const unsigned char*>(c.values.data()),
                                                        static_cast<int32_t>(c.values.size()))}),
              c.want)
        << c.fmt;
  }
}

// ------------------------------------------------------------ narrow reals

// Fields of at most 8 columns of every width and decimal count, near the
// exact-mantissa limit 2^24 and beyond, with signs, negative zero, blanks
// under BN and BZ, implied decimals and scale factors: the narrow path
// stores what the general conversion stores.
TEST(NarrowReals, EdgesAgreeWithTheGeneralConversion) {
  const char* texts[] = {"16777215", "16777216", "16777217", "99999999", "-1677721", "1677721.", "167772.5",
                         ".1677721", "-.167772", "+1.5", "-0", "-0.0", "-.", "+.", "0000.000", "  -1.234",
                         "       1", "       .", "1.", ".5", "-", "+", "12345678", "1.234567", "-1.23456",
                         "9.999999", "  +0.001", " -9999.9", "1 2", " 1.2 ", "1.2.", "--1", "+-1", "1-", "1e2",
                         "1,5", "\t1.5", "1.5\t", "\xc3\xa9" "1.5"};
  for (int w = 1; w <= 8; ++w) {
    for (int d = 0; d <= 7 && d < w + 1; ++d) {
      for (const char* scale : {"", "2P,", "-3P,", "BZ,", "BN,"}) {
        const std::string fmt = std::string("(") + scale + "F" + std::to_string(w) + "." + std::to_string(d) + ")";
        for (const char* t : texts) {
          std::string field(t);
          if (field.size() > static_cast<size_t>(w)) field = field.substr(field.size() - static_cast<size_t>(w));
          // Right-aligned in its columns, and also with the line cut inside it.
          for (const std::string& line :
               {std::string(static_cast<size_t>(w) - field.size(), ' ') + field, field}) {
            for (const std::string& lead : {std::string(), std::string("xxxxxxxx")}) {
              // A field not at the line start: the leading text is skipped.
              const std::string f2 = lead.empty() ? fmt : "(" + std::to_string(lead.size()) + "X," + fmt.substr(1);
              const std::string text = lead + line + "\n";
              for (const bool dbl : {false, true}) {
                const Got fast = read_one(text, f2, dbl, true);
                const Got general = read_one(text, f2, dbl, false);
                ASSERT_EQ(fast, general) << f2 << " [" << text << "]" << (dbl ? " as double" : "");
              }
            }
          }
        }
      }
    }
  }
}

// The quotients m / 10^k that the narrow path takes through doubles are the
// correctly rounded float quotients (a division of two exact floats): every
// m below 2^24 for the largest k, a third of them for the others.
TEST(NarrowReals, TenthsQuotientsAreCorrectlyRounded) {
  const float pow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  for (int k = 0; k <= 7; ++k) {
    const uint32_t step = k == 7 ? 1 : 3;
    for (uint32_t m = 0; m < (1u << 24); m += step) {
      const float want = static_cast<float>(m) / pow10[k];
      const float got = layout::tenths_quotient(m, k);
      if (std::bit_cast<uint32_t>(got) != std::bit_cast<uint32_t>(want)) {
        FAIL() << m << " / 10^" << k << ": " << got << " instead of " << want;
      }
    }
  }
}

// Lines of well-formed narrow fields (random signs, digits, point columns,
// leading blanks) in runs of odd and even lengths and several widths, so
// that the narrow path takes nearly every field: the same bits as the
// general conversion, into floats and doubles.
TEST(NarrowReals, RandomRunsAgreeWithTheGeneralConversion) {
  uint32_t state = 4242;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const char* layouts[] = {"(10F8.3)", "(7F8.3)", "(9F6.2)", "(BZ,7F8.3)", "(2P,9F4.1)", "(11F8.0)",
                           "(3X,5F7.4)", "(F3.1,6F8.2)", "(10F1.0)", "(-2P,8F5.5)"};
  for (const char* fmt : layouts) {
    const layout::Format f(fmt);
    for (int line = 0; line < 2000; ++line) {
      std::string text;
      for (int k = 0; k < 12; ++k) {
        const int w = 1 + static_cast<int>(next() % 8);
        std::string field;
        const int digits = 1 + static_cast<int>(next() % 8);
        for (int i = 0; i < digits; ++i) field += static_cast<char>('0' + next() % 10);
        if (next() % 4 != 0) field.insert(next() % (field.size() + 1), ".");
        if (next() % 2) field.insert(0, next() % 5 == 0 ? "+" : "-");
        if (next() % 50 == 0) field[next() % field.size()] = ' ';
        if (static_cast<int>(field.size()) < w) field.insert(0, static_cast<size_t>(w) - field.size(), ' ');
        text += field.substr(field.size() - std::min<size_t>(field.size(), 8));
      }
      if (next() % 3 == 0) text.resize(next() % (text.size() + 1));  // cut inside a field
      text += '\n';
      text += text;  // a second record for a layout that reverts
      // Fewer destinations than the layout's fields, as many, or more
      // (the layout then reverts to a new record).
      const int32_t count = 1 + static_cast<int32_t>(next() % 12);
      for (const bool dbl : {false, true}) {
        std::vector<unsigned char> v[2];
        layout::Status st[2];
        for (int fast = 0; fast < 2; ++fast) {
          v[fast].assign(12 * 8, 0x5A);
          layout::set_read_fast_paths(fast == 1);
          const layout::Dest dest{layout::Kind::Real, v[fast].data(), dbl ? 8 : 4, count};
          st[fast] = layout::read(text, f, {dest}, layout::Want{true, true});
        }
        layout::set_read_fast_paths(true);
        ASSERT_EQ(st[0], st[1]) << fmt << " [" << text << "]";
        ASSERT_EQ(v[0], v[1]) << fmt << " [" << text << "]" << (dbl ? " as double" : "");
      }
    }
  }
}

}  // namespace

// The short path of the readers turns up to seven decimals into a float by
// a product in double precision instead of a division; the values must be
// the correctly rounded quotients m / 10^k, here read list-directed as
// decimal text (negative ones too) for m across 0..2^24 - 1 and every k.
TEST(ShortNumbers, DecimalsReadAsTheCorrectlyRoundedQuotient) {
  const float pow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  constexpr int kPerLine = 100;
  for (int k = 1; k <= 7; ++k) {
    std::vector<uint32_t> ms;
    for (uint32_t m = 0; m < (1u << 24); m += 997) ms.push_back(m);
    for (uint32_t m : {1u, 5u, 9999999u, 10000000u, (1u << 24) - 1, (1u << 23) + 1}) ms.push_back(m);
    for (size_t at = 0; at < ms.size(); at += kPerLine) {
      const size_t count = std::min<size_t>(kPerLine, ms.size() - at);
      std::string text;
      for (size_t i = 0; i < count; ++i) {
        std::string digits = std::to_string(ms[at + i]);
        if (digits.size() <= static_cast<size_t>(k)) digits.insert(0, static_cast<size_t>(k) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<size_t>(k), ".");
        text += (i % 2 ? "-" : "") + digits + " ";
      }
      text += "\n";
      std::vector<float> got(count);
      ASSERT_EQ(layout::read_list(text, {layout::RealsOut(reinterpret_cast<unsigned char*>(got.data()), count)},
                                  layout::Want{true, true}),
                layout::Status::Ok);
      for (size_t i = 0; i < count; ++i) {
        float want = static_cast<float>(ms[at + i]) / pow10[k];
        if (i % 2) want = -want;
        ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want))
            << ms[at + i] << " / 10^" << k << " read from " << text.substr(0, 40);
      }
    }
  }
}

// List-directed values of up to eight characters are taken apart a word at
// a time when eight characters are at hand: random values (sign, digits, a
// point anywhere, also none or nothing around it), each ended by every kind
// of separator or by a character that makes it no short value, followed by
// 0..10 more characters, read as floats, doubles and integers: the same
// status and bits as the character-by-character conversion.
TEST(ShortNumbers, ListValuesTakenAWordAtATime) {
  uint32_t state = 777;
  auto next = [&state](uint32_t k) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % k;
  };
  const char* enders[] = {" ", ",", "\t", "/", "\n", "e", "x", "*", ".", "+", "'", "1"};
  for (int n = 0; n < 60000; ++n) {
    std::string v;
    const uint32_t sign = next(4);
    if (sign == 1) v += '-';
    if (sign == 2) v += '+';
    const int digits = static_cast<int>(next(10));
    const int point = static_cast<int>(next(static_cast<uint32_t>(digits) + 3)) - 1;  // -1: none
    for (int i = 0; i < digits; ++i) {
      if (i == point) v += '.';
      v += static_cast<char>('0' + next(10));
    }
    if (point >= digits) v += '.';
    const std::string text = v + enders[next(12)] + std::string(next(11), ' ') + "\n";
    for (const bool dbl : {false, true}) {
      const Got fast = read_one(text, "", dbl, true);
      const Got general = read_one(text, "", dbl, false);
      ASSERT_EQ(fast, general) << "[" << text << "]" << (dbl ? " as double" : "");
    }
    ASSERT_EQ(read_int(text, true), read_int(text, false)) << "[" << text << "]";
  }
}

// Records of several values read one after another from a unit: values of
// every kind (short, long, with exponents, repeated, empty between commas,
// a slash ending a record early) with runs of blanks and line ends between
// them; the short path and the character-by-character path must give the
// same statuses and values record after record.
TEST(ShortNumbers, ListRecordsOfMixedValuesAgree) {
  uint32_t state = 4711;
  auto next = [&state](uint32_t k) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % k;
  };
  const char* words[] = {"1",     "-2",      "3.25",      "-0.5",   "12345678", "123456789.5", "1.5e3", "2*7",
                         "3*",    ",",       ", ,",       "/",      "+.75",     "-0",          "9.",    "0.0001234",
                         "7 / ",  "2*-1.5",  "1234567",   "-.5",    "88888.88", "5E-2",        "4,",    "6 ,"};
  const char* gaps[] = {" ", "  ", "\t", "\n", " \n ", "\n\n"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int n = 5 + static_cast<int>(next(60));
    for (int i = 0; i < n; ++i) {
      text += words[next(sizeof words / sizeof *words)];
      text += gaps[next(sizeof gaps / sizeof *gaps)];
    }
    text += "\n";
    std::vector<std::pair<layout::Status, std::vector<uint32_t>>> got[2];
    for (const bool fast : {false, true}) {
      layout::reset_units();
      layout::feed(8, text);
      layout::set_read_fast_paths(fast);
      for (int rec = 0; rec < 12; ++rec) {
        float x[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
        const layout::Status st = layout::read_list(
            8, {layout::RealsOut(reinterpret_cast<unsigned char*>(x), 3), layout::ROut(x[3])}, layout::Want{true, true});
        std::vector<uint32_t> bits;
        for (float v : x) bits.push_back(std::bit_cast<uint32_t>(v));
        got[fast].push_back({st, bits});
        if (st != layout::Status::Ok) break;
      }
      layout::set_read_fast_paths(true);
    }
    ASSERT_EQ(got[0], got[1]) << "[" << text << "]";
  }
  layout::reset_units();
}
