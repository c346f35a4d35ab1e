// The test matrix of the eigen solver's benchmarks and comparisons: the
// correlations of 2n + 5 observations of n variables with a common factor,
// made with the suite's own generator so every run sees the same matrix.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "numeric/numeric.h"

namespace bench {

inline std::vector<float> correlation_matrix(int32_t n) {
  const int32_t obs = 2 * n + 5;
  int32_t seed = 98765;
  std::vector<double> x(static_cast<size_t>(obs) * n);
  for (int32_t o = 0; o < obs; ++o) {
    const double common = numeric::urand(seed);
    for (int32_t j = 0; j < n; ++j) x[static_cast<size_t>(o) * n + j] = common + numeric::urand(seed);
  }
  std::vector<double> mean(n, 0.0), sd(n, 0.0);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t o = 0; o < obs; ++o) mean[j] += x[static_cast<size_t>(o) * n + j] / obs;
    for (int32_t o = 0; o < obs; ++o) {
      const double d = x[static_cast<size_t>(o) * n + j] - mean[j];
      sd[j] += d * d;
    }
    sd[j] = std::sqrt(sd[j]);
  }
  std::vector<float> a(static_cast<size_t>(n) * n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int32_t o = 0; o < obs; ++o)
        s += (x[static_cast<size_t>(o) * n + i] - mean[i]) * (x[static_cast<size_t>(o) * n + j] - mean[j]);
      const float r = i == j ? 1.0f : static_cast<float>(s / (sd[i] * sd[j]));
      a[static_cast<size_t>(j) * n + i] = r;
      a[static_cast<size_t>(i) * n + j] = r;
    }
  return a;
}

}  // namespace bench
