// The permutation test of the loaded results (NPERM, PSEED, PFAIL, PEVO,
// PEVP, PEVQ, PVVO, PVVP) as LPERM, DPERM, the HTML page and GEIV take it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/commands.h"

namespace driver {

struct PermutationResults {
  int32_t b = 0;       // permuted data sets a test
  int32_t seed = 0;
  int32_t nr = 0;      // the dimensions the variances accounted for sum over
  std::vector<int32_t> failed;             // 1 + NVAR: the eigenvalue test's, then each variable's
  std::vector<float> e_obs, e_p, e_q95;    // per dimension
  std::vector<float> v_obs, v_p;           // per variable
  std::vector<std::string> items;          // per variable: the names of its items
  // The data sets the eigenvalue test (t = 0) or variable t's test analysed.
  int32_t analysed(size_t t) const { return b - failed[t]; }
};

// The permutation objects of the loaded results: nothing (and `bad` empty)
// when the result file has no NPERM; nothing with the name of the object in
// `bad` when one is there but cannot serve (another type or size, a count
// out of range).
std::optional<PermutationResults> permutation_results(RunState& st, std::string& bad);

}  // namespace driver
