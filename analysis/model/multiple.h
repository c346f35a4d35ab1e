// The optimiser's side of the multiple nominal items: which items are
// copies of one item, their start values and the constraint that keeps each
// copy's quantification orthogonal to the other copies of its item.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/analysis.h"

namespace analysis::multiple {

// Per item (0-based): the other copies of the same MULTIPLE item (0-based,
// ascending); every list empty without MULTIPLE items.
std::vector<std::vector<int32_t>> siblings(const Settings& s);

// The admissible part of a copy's category means y: centred and made
// orthogonal, in the weighted category metric (weights w, the copy's
// category frequencies, over `total`, the weight of its observed samples),
// to the quantifications of the other copies (others[k] points to their
// first category; each has y.size() categories, centred and of unit
// variance, mutually orthogonal). The result still needs standardising.
void orthogonalise(std::vector<double>& y, const std::vector<double>& w, double total,
                   const std::vector<const double*>& others);

// Start values of the copies: copy k (k = 1, 2, ...) of an item begins at
// the k-th power of its values standardised as numbers (t), made orthogonal
// to the constant and to the copies before it and standardised, so the
// copies begin orthogonal; copy 1 begins at t itself. y holds every
// category's start (t for the items that are no copies); first and kcat
// give each item's categories, freq the category frequencies, nobs each
// item's observed weight. False when a copy's start has no variance left.
bool start_values(const std::vector<std::vector<int32_t>>& sib, const std::vector<int32_t>& first,
                  const std::vector<int32_t>& kcat, const std::vector<double>& freq, const std::vector<double>& nobs,
                  std::vector<double>& y);

}  // namespace analysis::multiple
