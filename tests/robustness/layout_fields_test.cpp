// Layouts from outside whose numbers are out of all proportion to their
// fields: a d or a scale factor of a billion must give asterisks (or
// zeros) at once, never a billion digits first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/layout.h"

namespace {

struct Case {
  const char* layout;
  float value;
  const char* expected;  // the line the write gives
};

TEST(LayoutFields, HugeDecimalsAndScaleFactorsStayInTheirFields) {
  const Case cases[] = {
      // d >= w: the point and d decimals never fit.
      {"(2F4.1444444444)", 1.5f, "********"},
      {"(F10.2147483647)", 0.0f, "**********"},
      {"(F4.4)", 0.5f, "****"},
      {"(E10.2147483647)", 1.5f, "**********"},
      {"(1P,E12.2147483646)", -1.5f, "************"},
      // The F part of G has d - 1 decimals in w - 4 columns, then 4 blanks.
      {"(G10.2147483640)", 1.5f, "******    "},
      // An exponent width e as large as an int: the F part has no room.
      {"(G10.2E2147483647)", 1.5f, "**********"},
      {"(G10.2E2147483647)", 0.01f, "**********"},
      // A scale factor that makes the value wider than the field, or so
      // small that no digit is left.
      {"(2147483647P,F10.2)", 1.5f, "**********"},
      {"(-2147483647P,F10.2)", 1.5f, "      0.00"},
      {"(2P,F5.1)", 123.0f, "*****"},
      // The edges that still fit.
      {"(F4.3)", 0.5f, ".500"},
      {"(1P,F8.1)", 123.0f, "  1230.0"},
      {"(F6.2)", -1.5f, " -1.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const layout::Format f(c.layout);
    const bool two = std::string(c.layout).starts_with("(2F");
    const std::string out = two ? layout::format_to_string(f, {layout::R(c.value), layout::R(c.value)})
                                : layout::format_to_string(f, {layout::R(c.value)});
    EXPECT_EQ(out, std::string(c.expected) + "\n");
  }
}

struct IntCase {
  const char* layout;
  int32_t value;
  const char* expected;
};

// Iw.m with m as large as an int: the sign and m digits never fit.
TEST(LayoutFields, HugeMinimumDigitsStayInTheirFields) {
  const IntCase cases[] = {
      {"(I4.2147483647)", -12345, "****"},
      {"(SP,I4.2147483647)", 7, "****"},
      {"(I4.2147483647)", 0, "****"},
      {"(I4.2)", -5, " -05"},
      {"(SP,I4.3)", 7, "+007"},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.layout);
    const layout::Format f(c.layout);
    EXPECT_EQ(layout::format_to_string(f, {layout::I(c.value)}), std::string(c.expected) + "\n");
  }
}

}  // namespace
