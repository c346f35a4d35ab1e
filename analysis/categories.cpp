// Distinct values of a column by open addressing on the values' bit
// patterns: one pass over the records, then a sort of the few distinct
// values alone.
#include "analysis/categories.h"

#include <algorithm>
#include <bit>

namespace analysis {

namespace {

// No finite value has this pattern (it is a NaN): it marks an empty slot.
constexpr uint32_t kEmpty = 0xffffffffu;

}  // namespace

std::vector<float> item_categories(const RawData& d, int32_t item) {
  std::vector<uint32_t> keys(64, kEmpty);   // +0 stands for both zeros
  std::vector<float> first(64);             // the value as it first came
  size_t mask = keys.size() - 1;
  size_t used = 0;
  const size_t stride = static_cast<size_t>(d.nitem);
  const float* v = d.values.data() + static_cast<size_t>(item - 1);
  for (int32_t t = 0; t < d.n; ++t, v += stride) {
    const float value = *v;
    const uint32_t key = std::bit_cast<uint32_t>(value == 0.0f ? 0.0f : value);
    size_t slot = (key * 0x9E3779B1u) & mask;
    while (keys[slot] != kEmpty && keys[slot] != key) slot = (slot + 1) & mask;
    if (keys[slot] == key) continue;
    keys[slot] = key;
    first[slot] = value;
    if (++used * 2 > keys.size()) {
      // Half full: twice the slots, every value placed again.
      std::vector<uint32_t> old_keys(keys.size() * 2, kEmpty);
      std::vector<float> old_first(keys.size() * 2);
      old_keys.swap(keys);
      old_first.swap(first);
      mask = keys.size() - 1;
      for (size_t i = 0; i < old_keys.size(); ++i) {
        if (old_keys[i] == kEmpty) continue;
        size_t s = (old_keys[i] * 0x9E3779B1u) & mask;
        while (keys[s] != kEmpty) s = (s + 1) & mask;
        keys[s] = old_keys[i];
        first[s] = old_first[i];
      }
    }
  }
  std::vector<float> values;
  values.reserve(used);
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] != kEmpty) values.push_back(first[i]);
  std::sort(values.begin(), values.end());
  return values;
}

}  // namespace analysis
