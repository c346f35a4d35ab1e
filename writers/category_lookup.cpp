// The category search of the sample scores: a table for whole-number
// category values lying close together (the usual codes 1, 2, 3, ...), a
// binary search over the sorted distinct values for the rest.
#include "writers/category_lookup.h"

#include <algorithm>
#include <utility>

namespace writers {

namespace {

// Every float in [-2^31, 2^31) converts to a 32-bit integer without
// overflow; 2^31 itself is exactly representable.
constexpr float kIntLimit = 2147483648.0f;

bool whole_number(float v, int32_t& k) {
  if (!(v >= -kIntLimit && v < kIntLimit)) return false;
  k = static_cast<int32_t>(v);
  return static_cast<float>(k) == v;
}

// Most table entries per category before the sorted search is used
// instead, and the table size always allowed.
constexpr int64_t kSlotsPerCategory = 16;
constexpr int64_t kSmallTable = 256;

}  // namespace

int32_t last_equal_category(std::span<const float> values, int32_t first, float value) {
  int32_t found = 0;
  for (size_t c = 0; c < values.size(); ++c) {
    if (values[c] == value) found = first + static_cast<int32_t>(c);
  }
  return found;
}

void CategoryLookup::build(std::span<const float> values, int32_t first) {
  table_mode_ = false;
  table_.clear();
  keys_.clear();
  last_of_key_.clear();

  // A NaN category equals no value: it is left out.
  bool all_whole = true;
  int64_t lo = 0, hi = -1, count = 0;
  for (const float v : values) {
    if (v != v) continue;
    int32_t k = 0;
    if (!whole_number(v, k)) {
      all_whole = false;
      break;
    }
    if (count == 0 || k < lo) lo = k;
    if (count == 0 || k > hi) hi = k;
    ++count;
  }
  if (all_whole && hi - lo + 1 <= std::max(kSmallTable, kSlotsPerCategory * count)) {
    table_mode_ = true;
    lo_ = lo;
    if (count == 0) {
      // Nothing to find: a range no value falls in.
      lo_value_ = 0.0f;
      hi_value_ = -1.0f;
      return;
    }
    lo_value_ = static_cast<float>(lo);
    hi_value_ = static_cast<float>(hi);
    table_.assign(static_cast<size_t>(hi - lo + 1), 0);
    // In category order, so that the last equal category stays.
    for (size_t c = 0; c < values.size(); ++c) {
      int32_t k = 0;
      if (whole_number(values[c], k)) table_[static_cast<size_t>(k - lo)] = first + static_cast<int32_t>(c);
    }
    return;
  }

  std::vector<std::pair<float, int32_t>> pairs;
  pairs.reserve(values.size());
  for (size_t c = 0; c < values.size(); ++c) {
    if (values[c] == values[c]) pairs.emplace_back(values[c], first + static_cast<int32_t>(c));
  }
  // Without NaNs, < orders the values strictly weakly, -0.0 and 0.0 as one.
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
  });
  for (const auto& [v, c] : pairs) {
    if (!keys_.empty() && keys_.back() == v) {
      last_of_key_.back() = c;  // ascending category numbers within equal values
    } else {
      keys_.push_back(v);
      last_of_key_.push_back(c);
    }
  }
}

int32_t CategoryLookup::find_sorted(float value) const {
  if (value != value || keys_.empty()) return 0;
  // The last key not above the value (the first key when all are above):
  // halving without branches on the data, so that values in random order
  // cost no mispredicted jumps.
  const float* base = keys_.data();
  size_t len = keys_.size();
  while (len > 1) {
    const size_t half = len / 2;
    base = base[half] <= value ? base + half : base;
    len -= half;
  }
  if (*base != value) return 0;
  return last_of_key_[static_cast<size_t>(base - keys_.data())];
}

}  // namespace writers
