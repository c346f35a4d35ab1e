// The short path of F fields (64-bit integer rounding, digits straight into
// the field) against the general digit generator: every layout is written
// twice, with the short path and without it, and must give the same bytes;
// the cases at the edges are also checked column by column by hand.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "layout/fixed_fast.h"
#include "layout/layout.h"

namespace {

std::string put(const std::string& fmt, const std::vector<float>& vals, bool fast) {
  layout::set_write_fast_paths(fast);
  const layout::Format f(fmt);
  std::string s = layout::format_to_string(
      f, {layout::Reals(reinterpret_cast<const unsigned char*>(vals.data()), static_cast<int32_t>(vals.size()))});
  layout::set_write_fast_paths(true);
  return s;
}

std::string put_double(const std::string& fmt, double v, bool fast) {
  layout::set_write_fast_paths(fast);
  const layout::Format f(fmt);
  std::string s = layout::format_to_string(f, {layout::D(v)});
  layout::set_write_fast_paths(true);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// One value, short path and general path; returns the short path's field.
std::string both(const std::string& fmt, float v) {
  std::string fast = put(fmt, {v}, true);
  EXPECT_EQ(fast, put(fmt, {v}, false)) << fmt << " of " << v;
  if (!fast.empty() && fast.back() == '\n') fast.pop_back();
  return fast;
}

struct Case {
  const char* fmt;
  float v;
  const char* want;
};

// Hand-checked fields: rounding halfway away from zero, the sign of a zero
// result, the optional zero before the point, asterisks, scale factors,
// the limits of the 64-bit range and values the short path leaves alone.
TEST(FixedShort, HandCheckedFields) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      // Exact halfway cases go away from zero.
      {"(F5.2)", 0.125f, " 0.13"},
      {"(F5.2)", -0.125f, "-0.13"},
      {"(F5.2)", 0.375f, " 0.38"},
      {"(F4.0)", 2.5f, "  3."},
      {"(F4.0)", -2.5f, " -3."},
      {"(F4.0)", 0.5f, "  1."},
      {"(F4.0)", 0.49999997f, "  0."},
      {"(F8.1)", 0.25f, "     0.3"},
      {"(F10.7)", 0x1p-24f, " 0.0000001"},  // 2^-24: 0.596 units
      // Rounding up to a new digit.
      {"(F6.3)", 9.9996f, "10.000"},
      {"(F5.3)", 9.9996f, "*****"},
      {"(F6.3)", -9.9996f, "******"},
      {"(F7.3)", -9.9996f, "-10.000"},
      {"(F4.2)", 0.996f, "1.00"},
      {"(F3.2)", 0.996f, "***"},
      // Zero results: no minus sign; "0." shrinks to "." when it must.
      {"(F6.2)", -0.0f, "  0.00"},
      {"(F6.2)", 0.0f, "  0.00"},
      {"(F6.2)", -0.00390625f, "  0.00"},
      {"(F2.0)", 0.0f, "0."},
      {"(F1.0)", 0.0f, "."},
      {"(F1.0)", 0.25f, "."},
      {"(F4.3)", 0.5f, ".500"},
      {"(F5.3)", -0.5f, "-.500"},
      {"(F4.3)", -0.5f, "****"},
      {"(F3.3)", 0.5f, "***"},  // d = w: no room for the point
      // SP: a plus sign, also before a zero result.
      {"(SP,F6.2)", 1.5f, " +1.50"},
      {"(SP,F6.2)", -0.00390625f, " +0.00"},
      {"(SP,F4.2)", 0.5f, "+.50"},
      {"(SP,F4.2)", 1.5f, "****"},
      // Scale factors: the value times 10^k.
      {"(1P,F8.3)", 1.5f, "  15.000"},
      {"(2P,F8.3)", 0.125f, "  12.500"},
      {"(-1P,F8.3)", 0.125f, "   0.013"},
      {"(-2P,F8.3)", 0.125f, "   0.001"},
      {"(-3P,F8.3)", 0.125f, "   0.000"},
      {"(-4P,F8.3)", 1234.5f, "   0.123"},  // the whole k + d below zero
      {"(-5P,F8.1)", 1234.5f, "     0.0"},
      // Magnitudes at the ends of the float range.
      {"(F8.3)", 0x1p-149f, "   0.000"},
      {"(F8.3)", -0x1p-149f, "   0.000"},
      {"(F30.27)", 0x1p-126f, " 0.000000000000000000000000000"},
      {"(F31.28)", 0x1p-126f, " 0.0000000000000000000000000000"},
      {"(F40.28)", 1.0f, "          1.0000000000000000000000000000"},
      {"(F40.27)", 1.0f, "           1.000000000000000000000000000"},
      {"(F12.1)", FLT_MAX, "************"},
      {"(F41.1)", FLT_MAX, "340282346638528859811704183484516925440.0"},
      {"(F41.1)", -FLT_MAX, "*****************************************"},
      // Around 2^63 and 2^64, where the rounded value leaves 64 bits.
      {"(F22.0)", 0x1p63f, "  9223372036854775808."},
      {"(F22.0)", 0x1p64f, " 18446744073709551616."},
      {"(F22.1)", 0x1p60f, " 1152921504606846976.0"},
      {"(F22.2)", 0x1p60f, "1152921504606846976.00"},
      {"(F21.2)", 0x1p60f, "*********************"},
      {"(F24.2)", 0x1p60f, "  1152921504606846976.00"},
      {"(F20.0)", 0x1p63f, "9223372036854775808."},
      {"(F19.0)", 0x1p63f, "*******************"},
      // Not finite.
      {"(F6.2)", nan, "   NaN"},
      {"(F6.2)", inf, "   Inf"},
      {"(F6.2)", -inf, "  -Inf"},
      {"(SP,F6.2)", inf, "  +Inf"},
      {"(F2.1)", nan, "**"},
  };
  for (const Case& c : cases) EXPECT_EQ(both(c.fmt, c.v), c.want) << c.fmt << " of " << c.v;
}

// Powers of ten and one float step either side of them, at every number of
// decimals from 0 to past the short path's limit and at widths from too
// narrow to wide.
TEST(FixedShort, PowersOfTenAndTheirNeighbours) {
  std::vector<float> vals;
  for (int k = -12; k <= 21; ++k) {
    const float p = static_cast<float>(std::pow(10.0, k));
    for (const float v : {std::nextafter(p, 0.0f), p, std::nextafter(p, INFINITY)}) {
      vals.push_back(v);
      vals.push_back(-v);
    }
  }
  for (int d = 0; d <= 30; ++d) {
    for (const int w : {d + 1, d + 2, d + 3, d + 6, d + 12, d + 22, d + 25}) {
      const std::string fmt = "(F" + std::to_string(w) + "." + std::to_string(d) + ")";
      EXPECT_EQ(put(fmt, vals, true), put(fmt, vals, false)) << fmt;
    }
  }
}

// Large random samples at every number of decimals, with and without scale
// factors: any bit pattern, the everyday range, and exact halfway values
// (2j + 1) / 2^(d + 1), which lie halfway at d decimals.
TEST(FixedShort, RandomFloatsAgreeWithTheGeneralPath) {
  std::mt19937 gen(20261216);
  std::uniform_int_distribution<uint32_t> any_bits;
  std::uniform_real_distribution<float> everyday(-2e5f, 2e5f);
  std::uniform_int_distribution<int> odd(0, (1 << 22) - 1);
  std::uniform_int_distribution<int> coin(0, 1);
  for (int d = 0; d <= 29; ++d) {
    std::vector<float> vals;
    for (int i = 0; i < 2000; ++i) {
      vals.push_back(std::bit_cast<float>(any_bits(gen)));
      vals.push_back(everyday(gen));
      vals.push_back(everyday(gen) * 1e-6f);
      const float half = std::ldexp(static_cast<float>(2 * odd(gen) + 1), -(d + 1));
      vals.push_back(coin(gen) ? half : -half);
    }
    for (const int w : {d + 1, d + 3, d + 8, d + 12, d + 21}) {
      for (const char* scale : {"", "1P,", "-1P,", "3P,", "-2P,"}) {
        const std::string fmt = std::string("(") + scale + "8F" + std::to_string(w) + "." + std::to_string(d) + ")";
        const std::string fast = put(fmt, vals, true);
        const std::string general = put(fmt, vals, false);
        if (fast != general) {
          // Name the first field that differs.
          size_t at = 0;
          while (fast[at] == general[at]) ++at;
          ADD_FAILURE() << fmt << " near byte " << at << ": [" << fast.substr(at > 30 ? at - 30 : 0, 60) << "] vs ["
                        << general.substr(at > 30 ? at - 30 : 0, 60) << "]";
        }
      }
    }
  }
}

// Doubles take the short path only when their mantissa leaves room for
// 5^(d + k); the others go the general way, with the same bytes either way.
TEST(FixedShort, DoublesAgreeWithTheGeneralPath) {
  const struct {
    const char* fmt;
    double v;
    const char* want;
  } cases[] = {
      {"(F8.3)", 0.0005, "   0.001"},  // the double lies just above the half
      {"(F8.3)", 0.0625, "   0.063"},
      {"(F8.3)", -0.0625, "  -0.063"},
      {"(F10.1)", 0.05, "       0.1"},
      {"(F10.1)", 0.25, "       0.3"},
      {"(F22.0)", 9007199254740993.0, "     9007199254740992."},
      {"(F26.1)", 1e22, " 10000000000000000000000.0"},
      {"(F12.5)", 1.0 / 3.0, "     0.33333"},
      {"(F25.20)", 0.1, "   0.10000000000000000555"},
      {"(F8.3)", 4.9406564584124654e-324, "   0.000"},
  };
  for (const auto& c : cases) {
    const std::string fast = put_double(c.fmt, c.v, true);
    EXPECT_EQ(fast, put_double(c.fmt, c.v, false)) << c.fmt << " of " << c.v;
    EXPECT_EQ(fast, c.want) << c.fmt << " of " << c.v;
  }
  std::mt19937_64 gen(7);
  std::uniform_int_distribution<uint64_t> any_bits;
  std::uniform_int_distribution<int64_t> small(-(int64_t{1} << 40), int64_t{1} << 40);
  for (int i = 0; i < 3000; ++i) {
    const double vals[] = {std::bit_cast<double>(any_bits(gen)), std::ldexp(static_cast<double>(small(gen)), -30),
                           static_cast<double>(small(gen)) / 1024.0};
    for (const double v : vals) {
      for (const char* fmt : {"(F12.5)", "(F30.10)", "(F8.0)", "(F40.16)", "(2P,F12.3)"}) {
        ASSERT_EQ(put_double(fmt, v, true), put_double(fmt, v, false)) << fmt << " of " << v;
      }
    }
  }
}

// G fields write their F form through the same path.
TEST(FixedShort, GFieldsAgreeWithTheGeneralPath) {
  std::mt19937 gen(99);
  std::uniform_real_distribution<float> spread(-6.0f, 8.0f);
  std::vector<float> vals;
  for (int i = 0; i < 4000; ++i) vals.push_back(std::pow(10.0f, spread(gen)) * (i % 2 ? 1.0f : -1.0f));
  for (const float v : {0.0f, -0.0f, 0.1f, 0.099999994f, 0.99995f, 9.9995f, 99995.0f})
    vals.push_back(v);
  for (const char* fmt : {"(G12.4)", "(G14.6)", "(G10.3E3)", "(1P,G12.4)", "(SP,G12.4)", "(G8.1)"}) {
    EXPECT_EQ(put(fmt, vals, true), put(fmt, vals, false)) << fmt;
  }
  // Chosen on the unrounded 9.99950027...: F8.3, whose rounding adds a digit.
  EXPECT_EQ(both("(G12.4)", 9.9995f), "  10.000    ");
  EXPECT_EQ(both("(G12.4)", 0.0f), "   0.000    ");
  EXPECT_EQ(both("(G12.4)", 0.5f), "  0.5000    ");
}

}  // namespace

namespace {

// A run of 32-bit reals under one F descriptor, written side by side in one
// stretch, gives the fields one value at a time gives.
TEST(FixedShort, RunOfRealsMatchesSingleFields) {
  std::mt19937 gen(5);
  std::uniform_int_distribution<uint32_t> any_bits;
  std::uniform_real_distribution<float> everyday(-5e3f, 5e3f);
  std::vector<float> vals = {0.0f, -0.0f, 0.125f, -2.5f, 9.9996f, std::numeric_limits<float>::quiet_NaN(),
                             -std::numeric_limits<float>::infinity(), FLT_MAX, 0x1p-149f};
  for (int i = 0; i < 300; ++i) {
    vals.push_back(everyday(gen));
    vals.push_back(std::bit_cast<float>(any_bits(gen)));
  }
  const struct {
    int w, d, scale;
    bool plus;
  } layouts[] = {{12, 5, 0, false}, {8, 3, 0, true}, {6, 1, 1, false}, {10, 4, -2, false},
                 {3, 0, 0, false},  {2, 1, 0, false}, {40, 20, 0, false}, {12, 5, 30, false}};
  for (const auto& l : layouts) {
    std::string run(static_cast<size_t>(l.w) * vals.size(), '?');
    layout::put_real_f_run(run.data(), l.w, l.d, reinterpret_cast<const unsigned char*>(vals.data()),
                           static_cast<int32_t>(vals.size()), l.scale, l.plus);
    const std::string fmt = "(" + std::to_string(l.scale) + "P," + (l.plus ? "SP," : "") + "F" +
                            std::to_string(l.w) + "." + std::to_string(l.d) + ")";
    std::string singles;
    for (const float v : vals) {
      std::string one = put(fmt, {v}, true);
      one.pop_back();  // the line feed
      singles += one;
    }
    EXPECT_EQ(run, singles) << fmt;
  }
}

}  // namespace

namespace {

void groups_match_single_fields() {
  std::mt19937 gen(41);
  std::uniform_int_distribution<uint32_t> any_bits;
  std::uniform_real_distribution<float> spread(-9.0f, 9.0f);
  std::vector<float> vals = {0.0f, -0.0f, -0.00390625f, 0.5f, -0.5f, 9.9996f, -9.9996f, 99999.995f,
                             -99999999.0f, 12345678.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f,
                             -std::numeric_limits<float>::infinity(), 2.0f, 3.0f, 4.0f, FLT_MAX, 0x1p-149f};
  for (int i = 0; i < 400; ++i) {
    vals.push_back(std::pow(10.0f, spread(gen)) * (i % 3 == 0 ? -1.0f : 1.0f));
    if (i % 7 == 0) vals.push_back(std::bit_cast<float>(any_bits(gen)));
  }
  for (int d = 0; d <= 8; ++d) {
    for (const int w : {d + 3, d + 4, d + 7, 16, 17, 23}) {
      if (w <= d + 2) continue;
      for (const bool plus : {false, true}) {
        for (const size_t len : {size_t{4}, size_t{5}, size_t{7}, size_t{8}, size_t{9}, size_t{11}, size_t{12},
                                 size_t{15}, size_t{16}, size_t{17}, vals.size()}) {
          std::string run(static_cast<size_t>(w) * len, '?');
          layout::put_real_f_run(run.data(), w, d, reinterpret_cast<const unsigned char*>(vals.data()),
                                 static_cast<int32_t>(len), 0, plus);
          const std::string fmt = std::string("(") + (plus ? "SP," : "") + "F" + std::to_string(w) + "." +
                                  std::to_string(d) + ")";
          std::string singles;
          for (size_t i = 0; i < len; ++i) {
            std::string one = put(fmt, {vals[i]}, false);
            one.pop_back();  // the line feed
            singles += one;
          }
          ASSERT_EQ(run, singles) << fmt << " run of " << len;
        }
      }
    }
  }
}

// Runs taken four or eight values at a time in vector registers (each
// width the processor has): every number of decimals the group path takes,
// widths from two columns before the point (a field's sixteen stored
// columns then reach four fields ahead) to wider than sixteen, runs whose
// length leaves a short end after groups of eight and of four, and groups
// with a value the lanes refuse (NaN, infinity, too large) between taken
// ones. Each run must give the fields one value at a time gives.
TEST(FixedShort, VectorGroupsMatchSingleFields) {
  for (const int width : {2, 1}) {
    SCOPED_TRACE(width == 2 ? "groups of eight where the processor has them" : "groups of four");
    layout::set_write_vector_width(width);
    groups_match_single_fields();
    layout::set_write_vector_width(2);
  }
}
}  // namespace
