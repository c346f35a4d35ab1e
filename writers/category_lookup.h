// The category search of the sample scores: which category of an item a
// value of the raw data file belongs to.
//
// A value belongs to the last category of the item's range whose value it
// equals as 32-bit reals compare: -0.0 equals 0.0, a NaN equals nothing,
// values one bit apart are different. CategoryLookup answers the same as
// the plain search over the range, without walking the range per value.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace writers {

// The plain search: the number of the last category c of the range whose
// value values[c - first] equals value; 0 when none does.
int32_t last_equal_category(std::span<const float> values, int32_t first, float value);

class CategoryLookup {
 public:
  // Prepares the search over the category values of one item, category
  // number `first` first (values may be empty: nothing is found).
  void build(std::span<const float> values, int32_t first);

  // The same answer as last_equal_category over the values given to build.
  // Whether build chose the table (whole-number values close together)
  // rather than the binary search.
  bool uses_table() const { return table_mode_; }

  int32_t find(float value) const {
    if (table_mode_) {
      // NaN fails both comparisons; inside lo..hi the value converts to a
      // 32-bit integer without overflow.
      if (!(value >= lo_value_ && value <= hi_value_)) return 0;
      const int32_t k = static_cast<int32_t>(value);
      if (static_cast<float>(k) != value) return 0;
      return table_[static_cast<size_t>(static_cast<int64_t>(k) - lo_)];
    }
    return find_sorted(value);
  }

 private:
  int32_t find_sorted(float value) const;

  // Whole-number categories close together: a table by value - lo.
  bool table_mode_ = false;
  int64_t lo_ = 0;
  float lo_value_ = 0.0f, hi_value_ = -1.0f;
  std::vector<int32_t> table_;
  // Otherwise the distinct values ascending (values that compare equal, such
  // as -0.0 and 0.0, held once) with the last category of each.
  std::vector<float> keys_;
  std::vector<int32_t> last_of_key_;
};

}  // namespace writers
