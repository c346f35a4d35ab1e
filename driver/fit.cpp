// Loadings, variance accounted for, communalities and alpha: see fit.h.
#include "driver/fit.h"

#include <cmath>

namespace driver {

// Scales column d of vec by the square root of ev[d], so a value of 0.6 under an eigenvalue of
// 0.25 becomes 0.3. Both vec and the result hold one dimension after another: variable v of
// dimension d, both 0-based, sits at d * nvar + v, and the functions below index by the same rule.
std::vector<std::optional<float>> variable_loadings(int32_t nvar, int32_t dim, std::span<const float> vec,
                                                    std::span<const float> ev) {
  std::vector<std::optional<float>> out(static_cast<size_t>(nvar) * static_cast<size_t>(dim));
  for (int32_t d = 0; d < dim; ++d) {
    const double lambda = ev[static_cast<size_t>(d)];
    // Written as a negated test so that a NaN is skipped along with negative values; the whole
    // column then stays absent, while a zero eigenvalue gives loadings of zero.
    if (!(lambda >= 0.0)) continue;
    const double root = std::sqrt(lambda);
    for (int32_t v = 0; v < nvar; ++v) {
      const size_t k = static_cast<size_t>(d) * static_cast<size_t>(nvar) + static_cast<size_t>(v);
      out[k] = static_cast<float>(static_cast<double>(vec[k]) * root);
    }
  }
  return out;
}

// Alpha from an eigenvalue: four variables and lambda 2 give 4 * 1 / (3 * 2) = 0.667, and a lambda
// between 0 and 1 gives a negative alpha. The guard keeps both factors of the divisor from being
// zero.
std::optional<float> cronbach_alpha(int32_t nvar, double lambda) {
  if (nvar < 2 || lambda == 0.0 || !std::isfinite(lambda)) return std::nullopt;
  const double n = nvar;
  return static_cast<float>(n * (lambda - 1.0) / ((n - 1.0) * lambda));
}

// Squares element by element and keeps absent ones in place, so positions still match the row. One
// absent element makes the sum absent too; an empty row sums to 0. The caller may pass a null sum.
std::vector<std::optional<float>> squared(const std::vector<std::optional<float>>& row, std::optional<float>* sum) {
  std::vector<std::optional<float>> out;
  double s = 0.0;
  bool whole = true;
  for (const auto& v : row) {
    if (!v) {
      out.emplace_back();
      whole = false;
      continue;
    }
    // Rounded to 32 bits before it is added, so the sum is that of the squares handed back;
    // column_squares adds unrounded squares and can differ in the last digits.
    const float q = static_cast<float>(static_cast<double>(*v) * static_cast<double>(*v));
    out.emplace_back(q);
    s += q;
  }
  if (sum) *sum = whole ? std::optional<float>(static_cast<float>(s)) : std::nullopt;
  return out;
}

// The sum of the squares of column d (0-based) of nvar rows, as a 32-bit
// real; nothing when an element of it is absent.
std::optional<float> column_squares(const std::vector<std::optional<float>>& m, int32_t nvar, int32_t d) {
  double s = 0.0;
  for (int32_t v = 0; v < nvar; ++v) {
    const auto& x = m[static_cast<size_t>(d) * static_cast<size_t>(nvar) + static_cast<size_t>(v)];
    if (!x) return std::nullopt;
    s += static_cast<double>(*x) * static_cast<double>(*x);
  }
  return static_cast<float>(s);
}

// Column sums give the variance accounted for, row sums the communalities. The total adds up the
// columns and is set only when none of them is absent.
FitSums fit_sums(int32_t nvar, int32_t dim, const std::vector<std::optional<float>>& loadings,
                 std::span<const float> ev) {
  FitSums f;
  double total = 0.0, lambda_sum = 0.0;
  bool whole = true;
  for (int32_t d = 0; d < dim; ++d) {
    if (const std::optional<float> column = column_squares(loadings, nvar, d)) {
      const float a = *column;
      f.accounted.emplace_back(a);
      f.percent.emplace_back(nvar > 0 ? std::optional<float>(static_cast<float>(100.0 * a / nvar)) : std::nullopt);
      total += a;
    } else {
      f.accounted.emplace_back();
      f.percent.emplace_back();
      whole = false;
    }
    // Alpha uses the eigenvalue itself, not the column sum, so it does not depend on the loadings
    // being present.
    f.alpha.push_back(cronbach_alpha(nvar, ev[static_cast<size_t>(d)]));
    lambda_sum += ev[static_cast<size_t>(d)];
  }
  for (int32_t v = 0; v < nvar; ++v) {
    std::vector<std::optional<float>> row;
    for (int32_t d = 0; d < dim; ++d)
      row.push_back(loadings[static_cast<size_t>(d) * static_cast<size_t>(nvar) + static_cast<size_t>(v)]);
    std::optional<float> c;
    squared(row, &c);
    f.communality.push_back(c);
  }
  if (whole) {
    f.total = static_cast<float>(total);
    if (nvar > 0) f.total_percent = static_cast<float>(100.0 * static_cast<double>(*f.total) / nvar);
  }
  f.alpha_total = cronbach_alpha(nvar, static_cast<float>(lambda_sum));
  return f;
}

// Unlike fit_sums, takes the variance accounted for from structure and the communalities from
// loadings.
FitSums rotated_fit_sums(int32_t nvar, int32_t dim, const std::vector<std::optional<float>>& loadings,
                         const std::vector<std::optional<float>>& structure, std::span<const float> ev) {
  FitSums f;
  double lambda_sum = 0.0;
  for (int32_t d = 0; d < dim; ++d) {
    if (const std::optional<float> column = column_squares(structure, nvar, d)) {
      const float a = *column;
      f.accounted.emplace_back(a);
      f.percent.emplace_back(nvar > 0 ? std::optional<float>(static_cast<float>(100.0 * a / nvar)) : std::nullopt);
      // Here the column sum takes the place of the eigenvalue, so an absent column has no alpha
      // either.
      f.alpha.push_back(cronbach_alpha(nvar, a));
    } else {
      f.accounted.emplace_back();
      f.percent.emplace_back();
      f.alpha.emplace_back();
    }
    lambda_sum += ev[static_cast<size_t>(d)];
  }
  double total = 0.0;
  bool whole = true;
  for (int32_t v = 0; v < nvar; ++v) {
    std::vector<std::optional<float>> row;
    for (int32_t d = 0; d < dim; ++d)
      row.push_back(loadings[static_cast<size_t>(d) * static_cast<size_t>(nvar) + static_cast<size_t>(v)]);
    std::optional<float> c;
    squared(row, &c);
    f.communality.push_back(c);
    if (c) {
      // The total adds up communalities, not the columns above: those come from another matrix and
      // need not add up to the same figure.
      total += *c;
    } else {
      whole = false;
    }
  }
  if (whole) {
    f.total = static_cast<float>(total);
    if (nvar > 0) f.total_percent = static_cast<float>(100.0 * static_cast<double>(*f.total) / nvar);
  }
  // Still based on the sum of ev, so it equals the total alpha of fit_sums for the same nvar, dim
  // and ev.
  f.alpha_total = cronbach_alpha(nvar, static_cast<float>(lambda_sum));
  return f;
}

}  // namespace driver
