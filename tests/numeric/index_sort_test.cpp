// Tests of the index sort: quoted permutations, ties, the small sizes, and
// the ordering property on larger inputs.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "numeric/numeric.h"

namespace {

// Checks numeric::indexx on fixed permutations, on counts that don't match the arrays, and on
// generated keys. The index holds 1-based positions, so the j-th smallest key is keys[indx[j - 1]
// - 1]. This helper fills the index with -7, which is no valid position, so an entry left
// unwritten shows up in the comparisons.
std::vector<int32_t> sorted_index(const std::vector<float>& keys) {
  std::vector<int32_t> indx(keys.size(), -7);
  numeric::indexx(static_cast<int32_t>(keys.size()), keys, indx);
  return indx;
}

TEST(Indexx, QuotedPermutations) {
  struct Case {
    std::vector<float> keys;
    // Keys 3, 1, 2, 1 with index 2, 4, 3, 1 read back as 1, 1, 2, 3.
    std::vector<int32_t> indx;
  };
  // The order among equal keys is the heapsort's and is part of the result.
  const Case cases[] = {
      {{3, 1, 2, 1}, {2, 4, 3, 1}},
      {{5, 5, 5}, {2, 3, 1}},
      {{1, 1}, {2, 1}},
      {{0, 0, 0, 0, 7, 0}, {1, 3, 4, 2, 6, 5}},
      {{1, 2}, {1, 2}},
      {{4, 3, 2, 1}, {4, 3, 2, 1}},
      {{7}, {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted_index(c.keys), c.indx) << "keys of size " << c.keys.size();
}

TEST(Indexx, NonPositiveCountLeavesTheIndexAlone) {
  std::vector<float> keys = {2, 1};
  for (int32_t n : {0, -1}) {
    std::vector<int32_t> indx = {9, 9};
    numeric::indexx(n, keys, indx);
    EXPECT_EQ(indx, (std::vector<int32_t>{9, 9}));
  }
}

TEST(Indexx, CountBeyondTheArraysIsRefused) {
  std::vector<float> keys = {2, 1, 0};
  // Only the index is too short here; below, only the keys are.
  std::vector<int32_t> short_index(2);
  EXPECT_THROW(numeric::indexx(3, keys, short_index), std::out_of_range);
  std::vector<int32_t> indx(4);
  EXPECT_THROW(numeric::indexx(4, keys, indx), std::out_of_range);
}

TEST(Indexx, OnlyTheFirstNKeysAreSorted) {
  // The fourth key is the smallest, so sorting it too would put 4 first; 42 reveals a write past
  // n.
  std::vector<float> keys = {3, 2, 1, -5};
  std::vector<int32_t> indx = {0, 0, 0, 42};
  numeric::indexx(3, keys, indx);
  EXPECT_EQ(indx, (std::vector<int32_t>{3, 2, 1, 42}));
}

TEST(Indexx, PermutationInAscendingOrder) {
  // Directory-like keys: word addresses, zeros for empty slots, many ties.
  uint32_t state = 12345;
  // Unsigned arithmetic wraps modulo 2^32; the shift drops the low bits, which repeat with short
  // periods.
  auto next = [&] { state = state * 1664525u + 1013904223u; return state >> 8; };
  for (int32_t n : {2, 3, 5, 17, 64, 1279}) {
    std::vector<float> keys(static_cast<size_t>(n));
    // Values below 500000 are exact in a float, so conversion creates no extra ties.
    for (float& k : keys) k = (next() % 3 == 0) ? 0.0f : static_cast<float>(next() % 500000);
    const std::vector<float> before = keys;
    const std::vector<int32_t> indx = sorted_index(keys);
    EXPECT_EQ(keys, before);
    std::vector<int32_t> seen = indx;
    std::sort(seen.begin(), seen.end());
    std::vector<int32_t> all(static_cast<size_t>(n));
    std::iota(all.begin(), all.end(), 1);
    // Must stop the test on failure: the loop below subscripts keys with these entries, which this
    // proves lie in 1..n.
    ASSERT_EQ(seen, all) << "n = " << n;
    for (int32_t j = 1; j < n; ++j)
      ASSERT_LE(keys[static_cast<size_t>(indx[j - 1] - 1)], keys[static_cast<size_t>(indx[j] - 1)]) << "n = " << n;
  }
}

}  // namespace
