// Distinct values of columns: small whole numbers marked in a table of
// flags, other values by open addressing on their bit patterns; one pass
// over the records for all the items, then a sort of the few distinct
// values of each item alone.
#include "analysis/input/categories.h"

#include <algorithm>
#include <bit>

namespace analysis {

namespace {

// No finite value has this pattern (it is a NaN): it marks an empty slot.
constexpr uint32_t kEmpty = 0xffffffffu;

// The distinct values of one column seen so far.
class ValueSet {
 public:
  void add(float value) {
    // Whole numbers of a small range (the usual category codes) are marked
    // in a table of flags; the rest are hashed.
    if (value >= static_cast<float>(kLowest) && value < static_cast<float>(kLowest + kWhole)) {
      const int32_t whole = static_cast<int32_t>(value);
      if (static_cast<float>(whole) == value) {
        uint8_t& seen = seen_[static_cast<size_t>(whole - kLowest)];
        if (!seen) {
          seen = 1;
          if (whole == 0) zero_ = value;
        }
        return;
      }
    }
    const uint32_t key = std::bit_cast<uint32_t>(value == 0.0f ? 0.0f : value);  // +0 for both zeros
    size_t slot = (key * 0x9E3779B1u) & mask_;
    while (keys_[slot] != kEmpty) {
      if (keys_[slot] == key) return;
      slot = (slot + 1) & mask_;
    }
    keys_[slot] = key;
    first_[slot] = value;
    if (++used_ * 2 > keys_.size()) grow();
  }

  // The values in ascending order, each as it first came.
  std::vector<float> ascending() const {
    std::vector<float> values;
    values.reserve(used_);
    for (size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] != kEmpty) values.push_back(first_[i]);
    for (int32_t i = 0; i < kWhole; ++i)
      if (seen_[static_cast<size_t>(i)]) values.push_back(i + kLowest == 0 ? zero_ : static_cast<float>(i + kLowest));
    std::sort(values.begin(), values.end());
    return values;
  }

 private:
  // Half full: twice the slots, every value placed again.
  void grow() {
    std::vector<uint32_t> keys(keys_.size() * 2, kEmpty);
    std::vector<float> first(keys_.size() * 2);
    keys.swap(keys_);
    first.swap(first_);
    mask_ = keys_.size() - 1;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == kEmpty) continue;
      size_t s = (keys[i] * 0x9E3779B1u) & mask_;
      while (keys_[s] != kEmpty) s = (s + 1) & mask_;
      keys_[s] = keys[i];
      first_[s] = first[i];
    }
  }

  static constexpr int32_t kLowest = -128;
  static constexpr int32_t kWhole = 1152;  // whole numbers -128 to 1023
  std::vector<uint8_t> seen_ = std::vector<uint8_t>(kWhole, 0);
  float zero_ = 0.0f;  // the zero as it first came (+0 or -0)
  std::vector<uint32_t> keys_ = std::vector<uint32_t>(64, kEmpty);
  std::vector<float> first_ = std::vector<float>(64);
  size_t mask_ = 63;
  size_t used_ = 0;
};

}  // namespace

std::vector<std::vector<float>> item_categories(const RawData& d, const std::vector<int32_t>& items) {
  std::vector<ValueSet> sets(items.size());
  const size_t stride = static_cast<size_t>(d.nitem);
  const float* row = d.values.data();
  for (int32_t t = 0; t < d.n; ++t, row += stride)
    for (size_t q = 0; q < items.size(); ++q) sets[q].add(row[static_cast<size_t>(items[q] - 1)]);
  std::vector<std::vector<float>> out;
  out.reserve(items.size());
  for (const ValueSet& s : sets) out.push_back(s.ascending());
  return out;
}

CategoryLookup::CategoryLookup(std::span<const float> ascending)
    : cats_(ascending), table_(static_cast<size_t>(kWhole)) {
  // Each entry is the search itself for its whole number, so a value equal
  // to it (as a 32-bit real) finds what the search would find.
  for (int32_t i = 0; i < kWhole; ++i) table_[static_cast<size_t>(i)] = search(static_cast<float>(kLowest + i));
}

int32_t CategoryLookup::search(float value) const {
  return static_cast<int32_t>(std::lower_bound(cats_.begin(), cats_.end(), value) - cats_.begin());
}

std::vector<float> item_categories(const RawData& d, int32_t item) {
  return std::move(item_categories(d, std::vector<int32_t>{item}).front());
}

}  // namespace analysis
