// The categories of a categorical item: the distinct values of its column
// in the raw data, found with one hash pass over the records instead of a
// sort of each column.
#pragma once

#include <cstdint>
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

}  // namespace analysis
