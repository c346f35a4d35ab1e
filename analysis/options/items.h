// The items that take no part in the optimisation (the weight item and the
// supplementary items): the settings of the others, and the result of
// their analysis made a result of every item again.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/analysis.h"

namespace analysis {

// The settings of the items of s other than `out` (1-based, ascending):
// their per-item settings, the variables numbered again without those
// that only `out` held; no weight, no supplementary items.
Settings without_items(const Settings& s, const std::vector<int32_t>& out);

// The result of the other items made one of every item: the items `out`
// (1-based, ascending) put back in their places, each with no categories,
// n observed samples and no variable; `weight` is the weight item (0: none).
void insert_items(Result& r, const std::vector<int32_t>& out, int32_t n, int32_t weight);

}  // namespace analysis
