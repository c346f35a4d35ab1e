// Numbers of CSV fields: their syntax, and their values against strtof and
// the list-directed reader of the layout engine on hard cases (halfway
// points between neighbouring floats and their nearest neighbours, the ends
// of the range, long digit strings).
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "layout/layout.h"
#include "readers/csv.h"

namespace readers {
namespace {

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

TEST(CsvNumber, Syntax) {
  struct Case {
    const char* text;
    char decimal;
    NumberRead result;
    float value;
  };
  const std::vector<Case> cases = {
      {"0", '.', NumberRead::Ok, 0.0f},         {"-0", '.', NumberRead::Ok, -0.0f},
      {"+7", '.', NumberRead::Ok, 7.0f},        {"1.5", '.', NumberRead::Ok, 1.5f},
      {".5", '.', NumberRead::Ok, 0.5f},        {"5.", '.', NumberRead::Ok, 5.0f},
      {"-2.5e-3", '.', NumberRead::Ok, -0.0025f}, {"1E+2", '.', NumberRead::Ok, 100.0f},
      {"007", '.', NumberRead::Ok, 7.0f},       {"1,5", ',', NumberRead::Ok, 1.5f},
      {"0e99999999999", '.', NumberRead::Ok, 0.0f}, {"1e-99999999999", '.', NumberRead::Ok, 0.0f},
      {"-1e-50", '.', NumberRead::Ok, -0.0f},
      {"1e99999999999", '.', NumberRead::TooLarge, 0}, {"-4e38", '.', NumberRead::TooLarge, 0},
      {"1,5", '.', NumberRead::NotNumber, 0},   {"1.5", ',', NumberRead::NotNumber, 0},
      {"", '.', NumberRead::NotNumber, 0},      {".", '.', NumberRead::NotNumber, 0},
      {"-", '.', NumberRead::NotNumber, 0},     {"e5", '.', NumberRead::NotNumber, 0},
      {"1e", '.', NumberRead::NotNumber, 0},    {"1e+", '.', NumberRead::NotNumber, 0},
      {"1.2.3", '.', NumberRead::NotNumber, 0}, {"1 2", '.', NumberRead::NotNumber, 0},
      {"inf", '.', NumberRead::NotNumber, 0},   {"nan", '.', NumberRead::NotNumber, 0},
      {"0x10", '.', NumberRead::NotNumber, 0},  {"1d3", '.', NumberRead::NotNumber, 0},
      {"+-1", '.', NumberRead::NotNumber, 0},   {"1_000", '.', NumberRead::NotNumber, 0},
  };
  for (const Case& c : cases) {
    float v = 12345.0f;
    EXPECT_EQ(read_number(c.text, c.decimal, v), c.result) << c.text;
    if (c.result == NumberRead::Ok) {
      EXPECT_EQ(bits(v), bits(c.value)) << c.text;
    }
  }
}

// strtof's value of a text, and whether it is beyond the largest float.
float by_strtof(const std::string& t, bool& too_large) {
  errno = 0;
  const float v = std::strtof(t.c_str(), nullptr);
  too_large = std::isinf(v);
  return v;
}

void expect_as_strtof(const std::string& t) {
  bool too_large = false;
  const float want = by_strtof(t, too_large);
  float got = 0;
  const NumberRead r = read_number(t, '.', got);
  if (too_large) {
    EXPECT_EQ(r, NumberRead::TooLarge) << t;
    return;
  }
  ASSERT_EQ(r, NumberRead::Ok) << t;
  EXPECT_EQ(bits(got), bits(want)) << t;
  // The list-directed reader of the programs reads the same value.
  float listed = 0;
  const layout::Status st = layout::read_list(std::string_view(t), {layout::ROut(listed)}, layout::Want{.error = true, .end = true});
  ASSERT_EQ(st, layout::Status::Ok) << t;
  EXPECT_EQ(bits(listed), bits(got)) << t;
}

TEST(CsvNumber, HardCasesAgreeWithStrtof) {
  const std::vector<std::string> fixed = {
      "3.4028235e38", "3.40282346638528859811704183484516925440e38", "3.4028235677973366e38",
      "3.4028235677973367e38", "1.17549435e-38", "1.1754942e-38", "1.4e-45", "7.006492321624085e-46",
      "7.006492321624086e-46", "1e-45", "16777217", "16777216.5", "16777217.000000001", "0.1", "0.3",
      "1.00000005960464477539062500", "1.000000059604644775390625000001", "1.00000005960464477539062499999",
      "9999999999999999999999999999999", "123456789012345678901234567890e-20", "7.038531e-26",
      "0.000000000000000000000000000000000000000000001", "8.589973e9", "1e10", "1e-10", "2e10", "33554431",
      "33554433", "0.0000001", "99999.999", "4.2e-7",
  };
  for (const std::string& t : fixed) expect_as_strtof(t);

  // Around random floats of every range: the float itself, the exact
  // halfway point to its upper neighbour, and the halfway point a hair
  // above and below (a long tail of digits decides the rounding).
  uint32_t seed = 2024;
  for (int k = 0; k < 20000; ++k) {
    seed = seed * 1664525u + 1013904223u;
    const float f = std::bit_cast<float>(seed & 0x7fffffffu);
    if (!std::isfinite(f) || f >= FLT_MAX) continue;
    const float g = std::nextafter(f, INFINITY);
    char buf[200];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    expect_as_strtof(buf);
    const double half = (static_cast<double>(f) + static_cast<double>(g)) / 2;  // exact in a double
    std::snprintf(buf, sizeof buf, "%.120e", half);
    std::string h = buf;
    expect_as_strtof(h);
    const size_t e = h.find('e');
    expect_as_strtof(h.substr(0, e) + "0000000001" + h.substr(e));
    // One less in the last nonzero digit: just below the halfway point.
    std::string below = h.substr(0, e);
    size_t last = below.find_last_not_of('0');
    if (below[last] != '.' && below[last] != '0') {
      --below[last];
      below += "9999999999";
      expect_as_strtof(below + h.substr(e));
    }
  }
}

TEST(CsvNumber, ShortDecimalsAgreeWithStrtof) {
  // The fast path: up to seven digits and a power of ten up to 10^10.
  char buf[64];
  uint32_t seed = 7;
  for (int k = 0; k < 200000; ++k) {
    seed = seed * 1664525u + 1013904223u;
    const int digits = static_cast<int>(seed % 16777216u);
    const int point = static_cast<int>((seed >> 24) % 11);
    std::snprintf(buf, sizeof buf, "%d", digits);
    std::string t = buf;
    if (point > 0) {
      while (t.size() < static_cast<size_t>(point)) t = "0" + t;
      t.insert(t.size() - static_cast<size_t>(point), ".");
    }
    if (k % 3 == 0) t += "e" + std::to_string(static_cast<int>((seed >> 8) % 21) - 10);
    expect_as_strtof(t);
  }
}

TEST(CsvNumber, MissingTextsAndUtf8) {
  for (const char* t : {"", "NA", "na", "nA", "N/A", "n/a", ".", "NaN", "nan", "NAN"})
    EXPECT_TRUE(is_standard_missing(t)) << t;
  for (const char* t : {"N A", "NA.", "..", "-", "0", "null", "N\\A"}) EXPECT_FALSE(is_standard_missing(t)) << t;
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"abc", true}, {"\xc3\xa9", true}, {"\xe2\x82\xac", true}, {"\xf0\x9f\x98\x80", true},
      {"\xc3", false}, {"\xc0\xaf", false}, {"\xe0\x80\xaf", false}, {"\xed\xa0\x80", false},
      {"\xf4\x90\x80\x80", false}, {"\xff", false}, {"\x80", false}, {"\xe2\x82", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace readers
