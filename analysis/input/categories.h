// The categories of a categorical item: the distinct values of its column
// in the raw data, found with one hash pass over the records instead of a
// sort of each column.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/analysis.h"

namespace analysis {

// The distinct values of item `item` (1-based) over the records of d, in
// ascending order. Values are compared as 32-bit reals (== as the report
// program matches them), so -0 and +0 are one category; it keeps the sign
// of whichever of the two comes first in the data.
std::vector<float> item_categories(const RawData& d, int32_t item);

// The same for each of `items` (1-based), all in one pass over the records.
std::vector<std::vector<float>> item_categories(const RawData& d, const std::vector<int32_t>& items);

// The position of a value among an item's ascending categories, exactly as
// std::lower_bound finds it (the first category not below the value; values
// compared as 32-bit reals, so -0 finds the category 0): whole numbers of a
// small range (the usual codes) by a table, every other value by
// std::lower_bound. The categories must outlive the lookup.
class CategoryLookup {
 public:
  explicit CategoryLookup(std::span<const float> ascending);

  int32_t position(float value) const {
    // The range test comes first: a NaN or a value out of the range never
    // reaches the conversion to an integer.
    if (value >= static_cast<float>(kLowest) && value < static_cast<float>(kLowest + kWhole)) {
      const int32_t whole = static_cast<int32_t>(value);
      if (static_cast<float>(whole) == value) return table_[static_cast<size_t>(whole - kLowest)];
    }
    return search(value);
  }

 private:
  int32_t search(float value) const;

  static constexpr int32_t kLowest = -128;
  static constexpr int32_t kWhole = 1152;  // whole numbers -128 to 1023
  std::span<const float> cats_;
  std::vector<int32_t> table_;  // the position of each whole number of the range
};

}  // namespace analysis
