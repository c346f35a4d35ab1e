// The items that take no part in the optimisation (the weight item and the
// supplementary items): the settings of the others, the result of their
// analysis made a result of every item again, and the checks of the
// weight item and its weights.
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

// Refuses a weight item outside the items, with missing codes or
// supplementary, and settings that leave no item to analyse.
void check_weight_item(const Settings& s);
// The weight v of record `record` (1-based), refused unless finite and 0
// or more.
float checked_weight(const Settings& s, int64_t record, float v);
// Refuses a total weight that is no 32-bit real.
void check_total_weight(const Settings& s, double total);

}  // namespace analysis
