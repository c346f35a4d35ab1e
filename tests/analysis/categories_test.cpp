// The categories of an item: the distinct values of its column, ascending,
// for small hand-made columns and for columns with many distinct values
// (against sorting the column).
#include "analysis/input/categories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Data of n records x nitem items where item `item` holds `column` and the
// other items hold a value that must not show.
analysis::RawData with_column(const std::vector<float>& column, int32_t nitem, int32_t item) {
  analysis::RawData d;
  d.n = static_cast<int32_t>(column.size());
  d.nitem = nitem;
  for (float v : column)
    for (int32_t j = 1; j <= nitem; ++j) d.values.push_back(j == item ? v : 12345.0f);
  return d;
}

std::vector<uint32_t> bits(const std::vector<float>& v) {
  std::vector<uint32_t> b;
  for (float x : v) b.push_back(std::bit_cast<uint32_t>(x));
  return b;
}

TEST(ItemCategories, SmallColumns) {
  struct Case {
    const char* name;
    std::vector<float> column;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"codes out of order, repeated", {3, 1, 2, 3, 1, 1}, {1, 2, 3}},
      {"negative and fractional values", {0.5f, -2, 7, -2, 0.25f}, {-2, 0.25f, 0.5f, 7}},
      {"one value", {4, 4, 4}, {4}},
      {"zero first as +0", {0.0f, -0.0f, 1}, {0.0f, 1}},
      {"zero first as -0", {-0.0f, 0.0f, -1}, {-1, -0.0f}},
      {"values one float step apart stay apart", {1.0f, 1.00000012f, 1.0f}, {1.0f, 1.00000012f}},
      {"whole and other values around the small whole numbers",
       {1024, -129, 1023.5f, -128, 1e9f, 1023, -0.0f, -128.5f, 2, 0.0f, 1023, -129, 1e9f},
       {-129, -128.5f, -128, -0.0f, 2, 1023, 1023.5f, 1024, 1e9f}},
  };
  for (const Case& c : cases) {
    for (int32_t item : {1, 2, 3}) {
      const analysis::RawData d = with_column(c.column, 3, item);
      EXPECT_EQ(bits(analysis::item_categories(d, item)), bits(c.want)) << c.name << ", item " << item;
    }
  }
}

TEST(ItemCategories, ManyDistinctValuesAsSortingFindsThem) {
  uint32_t s = 99;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  for (const uint32_t distinct : {2u, 63u, 64u, 65u, 1000u, 70000u}) {
    std::vector<float> column;
    for (int t = 0; t < 100000; ++t) column.push_back(static_cast<float>(next() % distinct) * 0.75f - 3.0f);
    std::vector<float> want = column;
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    const analysis::RawData d = with_column(column, 2, 2);
    EXPECT_EQ(bits(analysis::item_categories(d, 2)), bits(want)) << distinct << " distinct values";
  }
}

}  // namespace

namespace {

// The next 32-bit real above (+1) or below (-1) x.
float step(float x, int dir) {
  return std::nextafter(x, dir > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
}

}  // namespace

// The lookup finds what std::lower_bound finds for every value: the
// categories themselves, values between and beyond them, values one float
// step off, both zeros, whole numbers at the edges of the table and past
// them, large codes and fractions.
TEST(CategoryLookup, FindsWhatLowerBoundFinds) {
  const std::vector<std::vector<float>> category_sets = {
      {1, 2, 3, 4, 5, 6, 7},
      {-128, -1, 0, 1, 1023},
      {-129, -128.5f, 1023.5f, 1024, 99999},
      {-0.0f, 0.5f, 2.25f, 1e6f, 3e38f},
      {-3e38f, -5, 0.0f},
      {7},
      {step(3, -1), 3, step(3, 1)},
  };
  std::vector<float> probes = {-0.0f, 0.0f, -1e30f, 1e30f, -200, -129, -128, -127, 1022, 1023, 1024, 1025,
                               0.5f, -0.5f, 2.25f, 3e38f, -3e38f, 99999, 100000, 16777216, -16777216};
  for (int32_t v = -130; v <= 1030; ++v) probes.push_back(static_cast<float>(v));
  for (const auto& cats : category_sets)
    for (float c : cats)
      for (float x : {c, step(c, 1), step(c, -1)}) probes.push_back(x);
  for (const auto& cats : category_sets) {
    const analysis::CategoryLookup lookup(cats);
    for (float x : probes) {
      const auto want = static_cast<int32_t>(std::lower_bound(cats.begin(), cats.end(), x) - cats.begin());
      EXPECT_EQ(lookup.position(x), want) << "value " << x << " (bits " << std::bit_cast<uint32_t>(x)
                                          << ") among " << cats.size() << " categories from " << cats.front();
    }
  }
}
