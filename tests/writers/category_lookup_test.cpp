// Tests of the category search of the sample scores: the table and the
// binary search give the plain search's answer for values that must and
// must not match as 32-bit reals compare.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "writers/category_lookup.h"

namespace {

// Runs the same hand-made category lists through CategoryLookup and through the plain search
// last_equal_category, and expects equal answers. Each case carries the values, the number of the
// first category, whether build should choose the table, and answers worked out by hand. Both
// searches are first held to those answers; after that the plain search serves as the reference
// for a wider set of probe values. A last test reuses one lookup object for several builds.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One representable step, so up(3.0f) is the closest float that must not match a category of 3.
float up(float v) { return std::nextafter(v, kInf); }
float down(float v) { return std::nextafter(v, -kInf); }

struct Case {
  const char* name;
  // The category of values[i] is first + i. With values 1 to 7 and first 8, the value 3 sits at
  // index 2 and is category 10.
  std::vector<float> values;
  int32_t first;
  bool table;  // the search build should choose
  // Values with the category a reader finds by hand (0: none).
  std::vector<std::pair<float, int32_t>> expected;
};

std::vector<Case> cases() {
  std::vector<float> quarters, codes600;
  for (int k = 1; k <= 600; ++k) {
    // Quarters are exact in binary, so each one can be matched. The last is 150, category 11 + 599
    // = 610 when numbering starts at 11.
    quarters.push_back(0.25f * static_cast<float>(k));
    codes600.push_back(static_cast<float>(k));
  }
  // The cases that expect the table hold whole numbers lying close together, NaN aside; a
  // fraction, an infinity or a wide spread expects the binary search. Floats just above -2^31 are
  // 128 apart, so up(-2147483648.0f) is -2147483520 and finds category 2.
  return {
      {"codes 1 to 7 from category 8",
       {1, 2, 3, 4, 5, 6, 7},
       8,
       true,
       {{3.0f, 10}, {1.0f, 8}, {7.0f, 14}, {up(3.0f), 0}, {down(3.0f), 0}, {0.0f, 0}, {8.0f, 0}, {kNaN, 0},
        {-0.0f, 0}, {2.5f, 0}}},
      {"equal values: the last category wins", {2, 5, 2, 5}, 1, true, {{2.0f, 3}, {5.0f, 4}, {3.0f, 0}}},
      {"0 and -0 are equal values", {0.0f, 3, -0.0f}, 1, true, {{0.0f, 3}, {-0.0f, 3}, {3.0f, 2}}},
      {"-0 then 0", {-0.0f, 0.0f}, 4, true, {{0.0f, 5}, {-0.0f, 5}, {up(0.0f), 0}, {down(0.0f), 0}}},
      {"a NaN category equals nothing", {kNaN, 1, kNaN}, 1, true, {{kNaN, 0}, {1.0f, 2}}},
      {"only a NaN category", {kNaN}, 1, true, {{kNaN, 0}, {0.0f, 0}, {-1.0f, 0}}},
      {"no categories", {}, 3, true, {{0.0f, 0}, {kNaN, 0}}},
      {"fractions, 0 and -0", {0.5f, -0.0f, 2.5f, 0.0f, 0.1f, 0.5f}, 1, false,
       {{0.0f, 4}, {-0.0f, 4}, {0.5f, 6}, {up(0.5f), 0}, {down(0.5f), 0}, {0.1f, 5}, {2.5f, 3}, {1.0f, 0},
        {kNaN, 0}}},
      {"whole numbers far apart", {1, 1000000, -5}, 1, false,
       {{1000000.0f, 2}, {down(1000000.0f), 0}, {-5.0f, 3}, {1.0f, 1}, {2.0f, 0}}},
      {"beyond 32-bit integers", {3e9f, -2147483648.0f, 2147483648.0f, 1}, 1, false,
       {{2147483648.0f, 3}, {-2147483648.0f, 2}, {3e9f, 1}, {down(2147483648.0f), 0}}},
      {"the lowest 32-bit integers", {-2147483648.0f, -2147483520.0f}, 1, true,
       {{-2147483648.0f, 1}, {-2147483520.0f, 2}, {down(-2147483648.0f), 0}, {up(-2147483648.0f), 2}}},
      {"the highest whole floats below 2^31", {2147483520.0f, 2147483392.0f}, 1, true,
       {{2147483520.0f, 1}, {2147483392.0f, 2}, {2147483648.0f, 0}, {kInf, 0}}},
      {"infinities", {kInf, -kInf, 1}, 1, false, {{kInf, 1}, {-kInf, 2}, {1.0f, 3}, {kNaN, 0}}},
      {"the smallest denormals", {1e-45f, -1e-45f, 0.0f}, 1, false,
       {{1e-45f, 1}, {-1e-45f, 2}, {0.0f, 3}, {-0.0f, 3}}},
      {"600 quarters", quarters, 11, false, {{0.25f, 11}, {150.0f, 610}, {75.125f, 0}, {0.0f, 0}}},
      {"600 codes", codes600, 1, true, {{1.0f, 1}, {600.0f, 600}, {601.0f, 0}, {300.5f, 0}}},
  };
}

// The values a search is tried with: the categories, their neighbours one
// step either way, and values at the edges.
std::vector<float> probes(const Case& c) {
  std::vector<float> p = {0.0f,  -0.0f, kNaN,  -kNaN, kInf, -kInf, 1.0f, -1.0f, 7.0f, 1e6f,
                          2147483648.0f, -2147483648.0f, 2147483520.0f, 1e-45f, 0.5f};
  for (const float v : c.values) {
    p.push_back(v);
    p.push_back(up(v));
    p.push_back(down(v));
    // The negated value catches a search that drops the sign, and turns a category of 0 into -0,
    // which must still match.
    p.push_back(-v);
  }
  for (const auto& e : c.expected) p.push_back(e.first);
  return p;
}

TEST(CategoryLookup, AnswersAsThePlainSearch) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    writers::CategoryLookup lookup;
    lookup.build(c.values, c.first);
    EXPECT_EQ(lookup.uses_table(), c.table);
    for (const auto& [value, category] : c.expected) {
      // to_string prints six decimals, so 3 and up(3.0f) look the same here; the bit pattern in
      // the later message tells such neighbours apart.
      SCOPED_TRACE(std::to_string(value));
      // Checking the plain search by hand first is what lets the probe loop use it as the
      // reference.
      EXPECT_EQ(writers::last_equal_category(c.values, c.first, value), category);
      EXPECT_EQ(lookup.find(value), category);
    }
    for (const float value : probes(c)) {
      EXPECT_EQ(lookup.find(value), writers::last_equal_category(c.values, c.first, value))
          << "value " << value << " bits " << std::hex << std::bit_cast<uint32_t>(value);
    }
  }
}

TEST(CategoryLookup, BuildingAgainReplacesTheCategories) {
  writers::CategoryLookup lookup;
  lookup.build(std::vector<float>{0.5f, 1.5f}, 1);
  EXPECT_FALSE(lookup.uses_table());
  // The change from search to table must drop the old values: 0.5 no longer matches, and 2 is
  // category 5 + 1 = 6.
  lookup.build(std::vector<float>{1, 2}, 5);
  EXPECT_TRUE(lookup.uses_table());
  EXPECT_EQ(lookup.find(0.5f), 0);
  EXPECT_EQ(lookup.find(2.0f), 6);
  // Back from the table to a fraction: 2 was in the table a moment ago and must now give 0.
  lookup.build(std::vector<float>{0.5f}, 2);
  EXPECT_EQ(lookup.find(2.0f), 0);
  EXPECT_EQ(lookup.find(0.5f), 2);
}

}  // namespace
