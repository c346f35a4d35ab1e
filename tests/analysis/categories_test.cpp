// The categories of an item: the distinct values of its column, ascending,
// for small hand-made columns and for columns with many distinct values
// (against sorting the column).
#include "analysis/categories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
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
