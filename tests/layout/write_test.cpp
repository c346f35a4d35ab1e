// Applying whole layouts: text after the last value, colons, reversion,
// groups, position moves, the open line of "$", and list-directed lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "layout/layout.h"

namespace {

using layout::A;
using layout::D;
using layout::I;
using layout::R;

std::string run(const char* fmt, std::vector<layout::Arg> args) {
  const layout::Format f(fmt);
  return layout::format_to_string(f, std::span<const layout::Arg>(args));
}

struct Case {
  const char* fmt;
  std::vector<int32_t> ints;
  const char* want;
};

TEST(FormattedWrite, LayoutsWithIntegers) {
  const Case cases[] = {
      {"(1H )", {}, " \n"},
      {"(1H ,/,1H ,I4)", {5}, " \n    5\n"},
      {"(1H1,I2)", {3}, "1 3\n"},
      {"(1H+,I2)", {3}, "+ 3\n"},
      {"(1H ,'NO.      ',12I10)", {}, " NO.      \n"},
      // Text after the last value is written up to the next data descriptor.
      {"(1H ,'( ',I5,'  )',20F6.1)", {7}, " (     7  )\n"},
      // A colon stops the text behind it.
      {"(1H ,/,1H ,10X,20(:,'(',I4,')'))", {1, 2, 3}, " \n           (   1)(   2)(   3)\n"},
      {"(I2,:,' X')", {1}, " 1\n"},
      {"(I2,' X')", {1}, " 1 X\n"},
      {"(1H ,' NO. ITEM     VALUE  ',(8(:,'     DIM',I4)))", {}, "  NO. ITEM     VALUE  \n"},
      // Reversion to the last top-level group, with its own repeat count.
      {"(2(I2,'-'),I3)", {1, 2, 3, 4, 5}, " 1- 2-  3\n 4- 5-\n"},
      {"('A',I2,('B',I2))", {1, 2, 3, 4}, "A 1B 2\nB 3\nB 4\n"},
      // Without a group the whole layout is repeated.
      {"('A',I2)", {1, 2}, "A 1\nA 2\n"},
      // Nested groups.
      {"(2(I1,2(I2)),'|')", {1, 2, 3, 4, 5, 6}, "1 2 34 5 6|\n"},
      // Position moves fill only when a later character is written.
      {"(I2,5X)", {1}, " 1\n"},
      {"(I2,5X,I2)", {1, 2}, " 1      2\n"},
      {"(T5,I2)", {1}, "     1\n"},
      {"(I4,TL2,I1)", {1234, 5}, "1254\n"},
      {"(I2,TL5,I1)", {12, 7}, "72\n"},
      {"(I2,TR3,I1)", {12, 7}, "12   7\n"},
      {"(I2,T10)", {1}, " 1\n"},
      {"(I1,T3,'X',T1,'Y')", {5}, "Y X\n"},
      // Text items.
      {"('IT''S')", {}, "IT'S\n"},
      {"(\"A\"\"B\",'C')", {}, "A\"BC\n"},
      {"(3HA,B,I1)", {4}, "A,B4\n"},
      // Letters in either case, blanks ignored, text after the layout ignored.
      {"(1h ,i3,2x,i1)", {5, 6}, "   5  6\n"},
      {"  ( I 1 2 , 1 X , I 2 )  (junk", {5, 6}, "           5  6\n"},
      // A slash after the last value still ends the line.
      {"(I2,/)", {1}, " 1\n\n"},
      {"(I2/I2)", {1, 2}, " 1\n 2\n"},
      {"(2/I1)", {1}, "\n\n1\n"},
      // No data descriptor: the values are dropped.
      {"('X')", {1, 2}, "X\n"},
      {"()", {1}, "\n"},
      // A reverted part without data descriptors cannot take the rest.
      {"(I2,(1X))", {1, 2, 3}, " 1\n\n"},
      {"(I3,:)", {}, "\n"},
  };
  for (const auto& c : cases) {
    std::vector<layout::Arg> args;
    for (const int32_t& v : c.ints) args.push_back(I(v));
    EXPECT_EQ(run(c.fmt, args), c.want) << c.fmt;
  }
}

TEST(FormattedWrite, ItemHeaderWithTenDimensions) {
  std::vector<int32_t> v{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const layout::Format f("(1H ,' NO. ITEM     VALUE  ',(8(:,'     DIM',I4)))");
  const std::string got =
      layout::format_to_string(f, {layout::Ints(reinterpret_cast<const unsigned char*>(v.data()), 10)});
  const std::string line1 = "  NO. ITEM     VALUE       DIM   1     DIM   2     DIM   3     DIM   4"
                            "     DIM   5     DIM   6     DIM   7     DIM   8";
  EXPECT_EQ(got, line1 + "\n     DIM   9     DIM  10\n");
}

TEST(FormattedWrite, ReversionAfterLeadingFields) {
  // Two integers, one real and 20 more reals make three lines.
  std::vector<float> reals(20);
  for (int k = 0; k < 20; ++k) reals[static_cast<size_t>(k)] = static_cast<float>(k + 1);
  const int32_t a = 1, b = 2;
  const float g = 3.0f;
  const layout::Format f("(1H ,I4,I5,G12.3,(8F12.5))");
  const std::string got = layout::format_to_string(
      f, {I(a), I(b), R(g), layout::Reals(reinterpret_cast<const unsigned char*>(reals.data()), 20)});
  auto f12 = [](int v) {
    std::string s = std::to_string(v) + ".00000";
    return std::string(12 - s.size(), ' ') + s;
  };
  std::string want = " " + std::string("   1") + "    2" + "    3.00    ";
  for (int k = 1; k <= 8; ++k) want += f12(k);
  want += "\n";
  for (int k = 9; k <= 16; ++k) want += f12(k);
  want += "\n";
  for (int k = 17; k <= 20; ++k) want += f12(k);
  want += "\n";
  EXPECT_EQ(got, want);
  EXPECT_EQ(f12(12), "    12.00000");
}

TEST(FormattedWrite, DefaultOutputLayoutRevertsToItsStart) {
  std::vector<float> row(25, 0.5f);
  const layout::Format f("(10F12.5)");
  const std::string got =
      layout::format_to_string(f, {layout::Reals(reinterpret_cast<const unsigned char*>(row.data()), 25)});
  std::string ten;
  for (int k = 0; k < 10; ++k) ten += "     0.50000";
  std::string five;
  for (int k = 0; k < 5; ++k) five += "     0.50000";
  EXPECT_EQ(got, ten + "\n" + ten + "\n" + five + "\n");
}

TEST(FormattedWrite, FirstColumnBelongsToTheField) {
  const int32_t a = 12345, b = 7;
  const float x = 1.5f, y = -2.0f;
  const layout::Format f("(I5,I5,F8.3,(8F12.5))");
  EXPECT_EQ(layout::format_to_string(f, {I(a), I(b), R(x), R(y)}), "12345    7   1.500    -2.00000\n");
}

TEST(FormattedWrite, CharacterRunsAndCounts) {
  const char cells[] = "ABC";
  const layout::Format f("(1H ,3A1,'|',A2)");
  EXPECT_EQ(layout::format_to_string(f, {layout::Chars(cells, 1, 3), A("XYZ")}), " ABC|XY\n");
  const layout::Format g("(1H ,'TITLE: ',A8)");
  EXPECT_EQ(layout::format_to_string(g, {A("AB")}), " TITLE:       AB\n");
}

// Runs of character values taken whole cross repeat counts, arguments,
// reversion and fields whose width differs from the values' length.
TEST(FormattedWrite, CharacterRunsAcrossBoundaries) {
  const char five[] = "abcde";
  const char pairs[] = "ABCDEF";
  struct Case {
    const char* layout;
    std::vector<layout::Arg> args;
    const char* want;
  } cases[] = {
      {"(2A1)", {layout::Chars(five, 1, 5)}, "ab\ncd\ne\n"},
      {"(A1,'|',3A1)", {layout::Chars(five, 1, 2), layout::Chars(pairs, 1, 3)}, "a|bAB\nC|\n"},
      {"(3A2)", {layout::Chars(pairs, 2, 3)}, "ABCDEF\n"},
      {"(3A1)", {layout::Chars(pairs, 2, 3)}, "ACE\n"},
      {"(3A3)", {layout::Chars(pairs, 2, 3)}, " AB CD EF\n"},
      {"(2A)", {layout::Chars(pairs, 2, 3)}, "ABCD\nEF\n"},
      {"(A1,I3)", {layout::Chars(five, 1, 2)}, "a 98\n"},  // the I field takes the byte b
  };
  for (const Case& c : cases) {
    const layout::Format f(c.layout);
    EXPECT_EQ(layout::format_to_string(f, c.args), c.want) << c.layout;
  }
}

TEST(FormattedWrite, ScaleAndSignSettingsHoldUntilChanged) {
  const double v = 1.5;
  EXPECT_EQ(run("(SP,F5.1,F5.1,S,F5.1)", {D(v), D(v), D(v)}), " +1.5 +1.5  1.5\n");
  EXPECT_EQ(run("(1P,F6.1,0P,F6.1)", {D(v), D(v)}), "  15.0   1.5\n");
  // Every write starts again with scale 0 and no plus signs.
  EXPECT_EQ(run("(F5.1)", {D(v)}), "  1.5\n");
}

TEST(Compile, RejectsMalformedLayouts) {
  const char* bad[] = {"I5",     "(I5",   "(I)",    "(F5)",   "(Q5)",   "(0I5)",  "(2H)",
                       "('abc)", "(-2X)", "(E12.)", "(T0)",   "(TL)",   "(I5.)",  "(F5.2.1)",
                       "(2)",    "(BQ)",  "(A0)",   "(0(I2))", "",      "   ",    "(I99999999999)"};
  for (const char* t : bad) {
    EXPECT_EQ(layout::Format::try_compile(t), nullptr) << t;
  }
  const char* good[] = {"(I5)",      "(i5.2)",  "(F12.5)",  "(e12.4e3)", "(D10.3)", "(G12.4E2)",
                        "(A)",       "(A72)",   "(L2)",     "(O8)",      "(Z8.4)",  "(1PE12.4)",
                        "(-2P,F8.2)", "(P,F8.2)", "(SP,S,SS)", "(BN,BZ)",   "(I2,$)",  "(T5,TL2,TR3)",
                        "(3(2(I1)))", "()",      "(X)",      "(2I3 I4)"};
  for (const char* t : good) {
    EXPECT_NE(layout::Format::try_compile(t), nullptr) << t;
  }
}

std::string repeat_items(const std::string& item, int n) {
  std::string s = "(";
  for (int k = 0; k < n; ++k) s += (k ? "," : "") + item;
  return s + ")";
}

TEST(Compile, StepLimit) {
  bool too = true;
  // Outer parentheses 2 + 149 descriptors of 2 steps = 300 steps.
  EXPECT_NE(layout::Format::try_compile(repeat_items("I2", 149), &too), nullptr);
  EXPECT_FALSE(too);
  EXPECT_EQ(layout::Format::try_compile(repeat_items("I2", 150), &too), nullptr);
  EXPECT_TRUE(too);
  // One more position move makes 301.
  EXPECT_EQ(layout::Format::try_compile(repeat_items("I2", 149).insert(1, "1X,"), &too), nullptr);
  EXPECT_TRUE(too);
  // A group costs three steps besides its contents: 2 + 49 * (3 + 2 + 1) = 296.
  EXPECT_NE(layout::Format::try_compile(repeat_items("(I2,1X)", 49), &too), nullptr);
  EXPECT_EQ(layout::Format::try_compile(repeat_items("(I2,1X)", 50), &too), nullptr);
  EXPECT_TRUE(too);
  // Slashes count one each.
  EXPECT_NE(layout::Format::try_compile("(298/)", &too), nullptr);
  EXPECT_EQ(layout::Format::try_compile("(299/)", &too), nullptr);
  EXPECT_TRUE(too);
  // A syntax error is no complication.
  EXPECT_EQ(layout::Format::try_compile("(I2", &too), nullptr);
  EXPECT_FALSE(too);
}

struct ListCase {
  std::vector<layout::Arg> args;
  const char* want;
};

TEST(ListWrite, ValueRules) {
  const int32_t five = 5, minus12 = -12, zero = 0, big = INT32_MIN;
  const float three = 3.0f, half = 0.5f, m25 = -2.5f, third = 1.0f / 3.0f, f01 = 0.1f;
  const float tie = std::ldexp(1.0f, -13);  // 0.0001220703125: halfway at the ninth digit
  const double e10 = 1e10, e5 = 0.00001, d01 = 0.1, big9 = 123456789.0, big10 = 1234567890.0,
               e4 = 0.0001, dz = 0.0, negz = -0.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double minf = -inf;
  const float f5 = 1e-5f;
  const ListCase cases[] = {
      {{}, "\n"},
      {{I(five)}, " 5\n"},
      {{I(minus12)}, " -12\n"},
      {{I(zero)}, " 0\n"},
      {{I(big)}, " -2147483648\n"},
      {{I(five), I(minus12)}, " 5 -12\n"},
      {{R(three)}, "  3.\n"},
      {{R(half)}, "  0.5\n"},
      {{R(m25)}, " -2.5\n"},
      {{R(third)}, "  0.333333343\n"},
      {{R(f01)}, "  0.100000001\n"},
      {{D(d01)}, "  0.1\n"},
      {{D(e10)}, "  1.E+010\n"},
      {{D(e5)}, "  1.E-005\n"},
      {{R(f5)}, "  9.99999975E-006\n"},
      {{D(e4)}, "  0.0001\n"},
      {{D(big9)}, "  123456789.\n"},
      {{D(big10)}, "  1.23456789E+009\n"},
      {{D(dz)}, "  0.\n"},
      {{D(negz)}, "  0.\n"},
      {{R(tie)}, "  0.000122070312\n"},
      {{D(nan)}, "  NaN\n"},
      {{D(inf)}, "  Inf\n"},
      {{D(minf)}, " -Inf\n"},
      {{A("AB"), A("CD")}, " ABCD\n"},
      {{A("AB"), I(five)}, " AB 5\n"},
      {{A(" ")}, "  \n"},
      {{A("X="), R(half)}, " X=  0.5\n"},
      {{I(five), A("X")}, " 5X\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(layout::list_to_string(std::span<const layout::Arg>(c.args)), c.want);
  }
}

TEST(ListWrite, WrapsAtEightyColumns) {
  // An 80-character field after other output goes on a line of its own,
  // which then holds 81 characters.
  const std::string field(80, 'X');
  const int32_t one = 1;
  EXPECT_EQ(layout::list_to_string({I(one), A(field)}), " 1\n " + field + "\n");
  EXPECT_EQ(layout::list_to_string({A(field)}), " " + field + "\n");

  // Integers " 1" (width 1): 40 fit (80 columns), the 41st wraps.
  std::vector<int32_t> ones(41, 1);
  std::string line;
  for (int k = 0; k < 40; ++k) line += " 1";
  EXPECT_EQ(layout::list_to_string({layout::Ints(reinterpret_cast<const unsigned char*>(ones.data()), 41)}),
            line + "\n 1\n");

  // Reals "  1.5" (width 5): 15 fit (75 columns), the 16th wraps.
  std::vector<float> r(16, 1.5f);
  std::string rl;
  for (int k = 0; k < 15; ++k) rl += "  1.5";
  EXPECT_EQ(layout::list_to_string({layout::Reals(reinterpret_cast<const unsigned char*>(r.data()), 16)}),
            rl + "\n  1.5\n");
}

TEST(ListWrite, FileNameLineWrapsLikeTheInfileSummary) {
  // " FILE NAME     : " is 17 columns: a name of 63 makes 80 and wraps.
  const std::string name(63, 'N');
  EXPECT_EQ(layout::list_to_string({A("FILE NAME     : "), A(name)}), " FILE NAME     : \n " + name + "\n");
  const std::string name62(62, 'N');
  EXPECT_EQ(layout::list_to_string({A("FILE NAME     : "), A(name62)}), " FILE NAME     : " + name62 + "\n");
}

}  // namespace
