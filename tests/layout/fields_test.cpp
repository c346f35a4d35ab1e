// Output field rules, one table per descriptor: every value is written
// alone through a one-descriptor layout and compared column for column.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "layout/layout.h"

namespace {

using layout::Arg;

// Writes one value through the layout and returns the record without its line end. The format may
// hold further descriptors: "(SP,I3,SS,I3)" with a single value must stop after the first field.
std::string one(const std::string& fmt, Arg a) {
  const layout::Format f(fmt);
  std::string s = layout::format_to_string(f, {a});
  EXPECT_FALSE(s.empty());
  // EXPECT_FALSE lets the function go on after a failure, so emptiness is tested again before
  // back(), which is undefined on an empty string. Only the newline is removed, since trailing
  // blanks belong to the field: "(I5.0)" of 0 must come back as five blanks.
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

struct IntCase {
  const char* fmt;
  // For the L rows this serves as a truth value: 0 gives F, and both 1 and -4 give T.
  int32_t v;
  const char* want;
};

// The sign takes a column, and a value that does not fit fills the field with stars: -999 just
// fits I4, -1000 needs five columns. The number after the point is a minimum digit count without
// the sign, so I5.3 of -7 is one blank, the minus and 007. O writes a negative value with a minus,
// while Z writes its 32-bit pattern, so -1 needs eight columns and overflows Z7.
TEST(FieldI, Table) {
  const IntCase cases[] = {
      {"(I4)", 5, "   5"},
      {"(I4)", -5, "  -5"},
      {"(I4)", 12345, "****"},
      {"(I4)", 0, "   0"},
      {"(I4)", -999, "-999"},
      {"(I4)", -1000, "****"},
      {"(I1)", 7, "7"},
      {"(I1)", -1, "*"},
      {"(I12)", INT32_MIN, " -2147483648"},
      {"(I2.2)", 5, "05"},
      {"(I2.2)", 12, "12"},
      {"(I2.2)", 0, "00"},
      {"(I2.2)", -5, "**"},
      {"(I2.2)", 123, "**"},
      {"(I5.0)", 0, "     "},
      {"(I5.3)", -7, " -007"},
      {"(I4.4)", -7, "****"},
      {"(SP,I4)", 5, "  +5"},
      {"(SP,I4)", 0, "  +0"},
      {"(SP,I2)", 10, "**"},
      {"(SP,I3,SS,I3)", 5, " +5"},
      {"(O6)", 8, "    10"},
      {"(O6)", -8, "   -10"},
      {"(O4.3)", 1, " 001"},
      {"(L3)", 1, "  T"},
      {"(L3)", 0, "  F"},
      {"(L1)", -4, "T"},
      {"(Z6)", 255, "    FF"},
      {"(Z6.4)", 255, "  00FF"},
      {"(Z4)", 0, "   0"},
      {"(Z8)", -1, "FFFFFFFF"},
      {"(Z7)", -1, "*******"},
      {"(Z9)", 0x1234567, "  1234567"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(one(c.fmt, layout::I(c.v)), c.want) << c.fmt << " of " << c.v;
  }
}

struct RealCase {
  const char* fmt;
  // Held as a double even where a row gives an integer, so 32-bit reals need separate cases built
  // with layout::R.
  double v;
  const char* want;
};

// Checks the half-open range from b to e, so tables of different lengths can share it. Failures
// are all reported at the line below, so the message has to name the format and value to identify
// the row.
void check_doubles(const RealCase* b, const RealCase* e) {
  for (const RealCase* c = b; c != e; ++c) {
    EXPECT_EQ(one(c->fmt, layout::D(c->v)), c->want) << c->fmt << " of " << c->v;
  }
}

// The zero before the point is optional and is given up when the field is tight: 0.04 is "0.0" in
// F3.1, ".0" in F2.1 and a star in F1.1. A minus disappears if the rounded digits are all zero, as
// with -0.004 in F6.2. A scale factor multiplies the value, so 2P turns 1.2345 into 123.45.
TEST(FieldF, Table) {
  const RealCase cases[] = {
      {"(F6.0)", 3, "    3."},
      {"(F6.3)", 0.5, " 0.500"},
      {"(F6.2)", -0.004, "  0.00"},
      {"(F4.3)", 0.5, ".500"},
      {"(F5.3)", -0.5, "-.500"},
      {"(F4.3)", -0.5, "****"},
      {"(F8.2)", 1234567, "********"},
      {"(F10.2)", 1234567, "1234567.00"},
      {"(F12.5)", 1.5, "     1.50000"},
      {"(F12.5)", -123.456, "  -123.45600"},
      // Halfway cases round away from zero (all exactly representable).
      {"(F6.0)", 0.5, "    1."},
      {"(F6.0)", 2.5, "    3."},
      {"(F6.0)", -2.5, "   -3."},
      {"(F6.2)", 0.125, "  0.13"},
      {"(F6.2)", 0.375, "  0.38"},
      {"(F6.2)", -0.125, " -0.13"},
      {"(F6.1)", 0.25, "   0.3"},
      // Not halfway: the double below 0.15 stays below.
      {"(F6.1)", 0.15, "   0.1"},
      {"(F6.1)", 0.35, "   0.3"},
      {"(F8.3)", 1.0005, "   1.000"},
      {"(F6.1)", 9.96, "  10.0"},
      {"(F4.1)", 99.96, "****"},
      {"(F5.1)", 99.96, "100.0"},
      {"(F6.0)", 0.0, "    0."},
      {"(F6.2)", -0.0, "  0.00"},
      {"(F3.1)", 0.04, "0.0"},
      {"(F2.1)", 0.04, ".0"},
      {"(F1.1)", 0.04, "*"},
      {"(F1.0)", 0.2, "."},
      {"(F19.7)", 1e10, "10000000000.0000000"},
      {"(F17.7)", 1e10, "*****************"},
      {"(F30.2)", 1e25, " 10000000000000000905969664.00"},
      {"(F10.3)", 1e-300, "     0.000"},
      {"(F10.4)", 5e-5, "    0.0001"},
      {"(SP,F6.2)", 1.5, " +1.50"},
      {"(SP,F6.2)", 0.0, " +0.00"},
      {"(SP,F6.2)", -0.004, " +0.00"},
      {"(2P,F8.2)", 1.2345, "  123.45"},
      {"(-1P,F8.3)", 12.5, "   1.250"},
      {"(F8.2)", std::numeric_limits<double>::quiet_NaN(), "     NaN"},
      {"(F8.2)", std::numeric_limits<double>::infinity(), "     Inf"},
      {"(F8.2)", -std::numeric_limits<double>::infinity(), "    -Inf"},
      {"(F3.1)", -std::numeric_limits<double>::infinity(), "***"},
      {"(F3.1)", std::numeric_limits<double>::infinity(), "Inf"},
      {"(SP,F5.1)", std::numeric_limits<double>::infinity(), " +Inf"},
  };
  check_doubles(std::begin(cases), std::end(cases));
}

TEST(FieldF, FloatsAreWidenedExactly) {
  // 0.1f is 0.100000001490116..., 2.675f is 2.67499995231628...
  EXPECT_EQ(one("(F12.9)", layout::R(0.1f)), " 0.100000001");
  // The literal looks like a tie, but the stored float lies below 2.675 and therefore rounds down.
  EXPECT_EQ(one("(F6.2)", layout::R(2.675f)), "  2.67");
  EXPECT_EQ(one("(F12.5)", layout::R(1.0f / 3.0f)), "     0.33333");
  // 1.005f is 1.00499999523..., the double 1.005 is 1.00499999999999989...
  EXPECT_EQ(one("(F6.2)", layout::R(1.005f)), "  1.00");
  // 0.125f is exact: halfway, away from zero.
  EXPECT_EQ(one("(F6.2)", layout::R(0.125f)), "  0.13");
}

// The mantissa is normalised to start just after the point, so 12345.6 becomes 0.1235E+05, and a
// rounding carry raises the exponent: 0.99996 gives 0.1000E+01. With no exponent width given, a
// three-digit exponent pushes out the letter, as in 0.1000+101. A positive scale factor moves
// digits before the point and lowers the exponent to match: 1P gives 1.2346E+04, 2P gives
// 12.346E+03.
TEST(FieldE, Table) {
  const RealCase cases[] = {
      {"(E12.4)", 12345.6, "  0.1235E+05"},
      {"(E10.4)", -12345.6, "-.1235E+05"},
      {"(E9.4)", -12345.6, "*********"},
      {"(E12.4)", 0, "  0.0000E+00"},
      {"(E11.4)", 12345.6, " 0.1235E+05"},
      {"(E10.4)", 12345.6, "0.1235E+05"},
      {"(D12.4)", 12345.6, "  0.1235E+05"},
      {"(E12.4)", 0.99996, "  0.1000E+01"},
      {"(E12.4)", 0.000123456, "  0.1235E-03"},
      {"(E12.4)", 0.5, "  0.5000E+00"},
      {"(E12.3)", 0.00125, "   0.125E-02"},
      {"(E12.2)", 0.125, "    0.13E+00"},
      {"(E12.4)", 1e100, "  0.1000+101"},
      {"(E12.4)", -1e-100, " -0.1000E-99"},
      {"(E12.4)", 1e-200, "  0.1000-199"},
      {"(E12.4E3)", 1e100, " 0.1000E+101"},
      {"(E12.4E1)", 1e10, "************"},
      {"(E12.4E1)", 12345.6, "   0.1235E+5"},
      {"(E13.4E3)", 12345.6, "  0.1235E+005"},
      // Exponent widths above 12: the exponent is written with its leading
      // zeros wherever the field holds it.
      {"(E24.4E13)", 12345.6, "   0.1235E+0000000000005"},
      {"(E21.4E13)", -0.0012346, "-.1235E-0000000000002"},
      {"(E20.4E13)", 12345.6, ".1235E+0000000000005"},
      {"(E19.4E13)", 12345.6, "*******************"},
      {"(G24.4E13)", 12345.6, "   0.1235E+0000000000005"},
      {"(1PE12.4)", 12345.6, "  1.2346E+04"},
      {"(1PE12.4)", -12345.6, " -1.2346E+04"},
      {"(2PE12.4)", 12345.6, "  12.346E+03"},
      {"(-1PE12.4)", 12345.6, "  0.0123E+06"},
      {"(5PE12.4)", 12345.6, "  12346.E+00"},
      {"(6PE12.4)", 12345.6, "************"},
      {"(-4PE12.4)", 12345.6, "************"},
      {"(SP,E12.4)", 12345.6, " +0.1235E+05"},
      {"(E12.4)", std::numeric_limits<double>::quiet_NaN(), "         NaN"},
      {"(E12.4)", -std::numeric_limits<double>::infinity(), "        -Inf"},
  };
  check_doubles(std::begin(cases), std::end(cases));
}

TEST(FieldG, Table) {
  const RealCase cases[] = {
      {"(G12.4)", 3, "   3.000    "},
      {"(G12.4)", 123.456, "   123.5    "},
      {"(G12.4)", 0.5, "  0.5000    "},
      {"(G12.4)", 0, "   0.000    "},
      {"(G12.4)", 9999.96, "  10000.    "},
      {"(G12.4)", 10000, "  0.1000E+05"},
      {"(G12.4)", 12345.6, "  0.1235E+05"},
      {"(G12.4)", 0.05, "  0.5000E-01"},
      {"(G12.3)", 3, "    3.00    "},
      {"(G12.3)", 123.456, "    123.    "},
      {"(G11.4)", -0.001234, "-0.1234E-02"},
      // Exactly 0.1 chooses F form, just below chooses E form.
      {"(G12.4)", 0.1, "  0.1000    "},
      {"(G12.4)", 0.0999, "  0.9990E-01"},
            {"(G12.4)", -3, "  -3.000    "},
      {"(G12.4E3)", 3, "  3.000     "},
      {"(G12.4E3)", 12345.6, " 0.1235E+005"},
      {"(1PG12.4)", 3, "   3.000    "},
      {"(1PG12.4)", 12345.6, "  1.2346E+04"},
      {"(G12.4)", std::numeric_limits<double>::infinity(), "         Inf"},
  };
  check_doubles(std::begin(cases), std::end(cases));
}

TEST(FieldG, OneThousandWithThreeDigitsUsesFForm) {
  // 999.9 < 10^3: F8.0 gives "1000." (rounding adds a digit).
  EXPECT_EQ(one("(G12.3)", layout::D(999.9)), "   1000.    ");
  // The unrounded value decides the form: 1000 is not below 10^3 and goes to E form, although
  // 999.9 above also prints as 1000.
  EXPECT_EQ(one("(G12.3)", layout::D(1000)), "   0.100E+04");
}

TEST(FieldA, Table) {
  struct Case {
    const char* fmt;
    const char* v;
    const char* want;
  };
  // Without a width the field is as long as the text, trailing blanks included. A wider field pads
  // on the left, and a narrower one keeps the leftmost characters.
  const Case cases[] = {
      {"(A)", "AB  ", "AB  "},
      {"(A6)", "AB", "    AB"},
      {"(A2)", "ABCD", "AB"},
      {"(A4)", "ABCD", "ABCD"},
      {"(A1)", "X", "X"},
  };
  for (const auto& c : cases) EXPECT_EQ(one(c.fmt, layout::A(c.v)), c.want) << c.fmt;
}

// The expected results assume little-endian storage, where the lowest byte of a number comes
// first.
TEST(FieldMismatch, BytesAreReadAsTheDescriptorSays) {
  // An integer under F: its bits as a 32-bit real (1065353216 is 1.0f).
  EXPECT_EQ(one("(F6.2)", layout::I(1065353216)), "  1.00");
  // A real under I: its bit pattern as an integer.
  EXPECT_EQ(one("(I12)", layout::R(1.0f)), "  1065353216");
  // A double under I reads all eight bytes.
  EXPECT_EQ(one("(I20)", layout::D(1.0)), " 4607182418800017408");
  // A real under A: its bytes as characters.
  const float f = std::bit_cast<float>(0x44434241u);
  // The lowest byte, 0x41, is the letter A and comes first in memory.
  EXPECT_EQ(one("(A)", layout::R(f)), "ABCD");
  // Characters under F: four bytes as a real ("\0\0\x80\x3f" is 1.0f).
  const char bytes[4] = {0, 0, static_cast<char>(0x80), 0x3f};
  // The length is passed explicitly because the first byte is zero, and a view built from the bare
  // pointer would end there.
  EXPECT_EQ(one("(F5.1)", layout::A(std::string_view(bytes, 4))), "  1.0");
  // Characters under Z: most significant (last) byte first.
  EXPECT_EQ(one("(Z8)", layout::A("AB")), "    4241");
}

}  // namespace
