// Loadings and fit of the principal components: the loading of a variable
// on a component is its eigenvector element times the square root of the
// eigenvalue; a component accounts for the sum of its squared loadings (its
// eigenvalue) of the NVAR units of variance, a variable has the sum of its
// squared loadings over the components (its communality), and Cronbach's
// alpha of a component of eigenvalue lambda is
// NVAR (lambda - 1) / ((NVAR - 1) lambda). Computed in double, kept as
// 32-bit reals.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace driver {

// Loadings of nvar variables on dim components, column by column (leading
// dimension nvar), from the eigenvectors vec (nvar by dim, leading
// dimension nvar) and the eigenvalues ev (dim). A negative eigenvalue has
// no square root: its column is left empty (nothing).
std::vector<std::optional<float>> variable_loadings(int32_t nvar, int32_t dim, std::span<const float> vec,
                                                    std::span<const float> ev);

// Alpha for nvar variables and a component (or sum of components) with
// eigenvalue lambda; nothing when it is not defined (nvar below 2, lambda 0).
std::optional<float> cronbach_alpha(int32_t nvar, double lambda);

// The sums of the fit table.
struct FitSums {
  std::vector<std::optional<float>> accounted;    // per component: sum of squared loadings
  std::vector<std::optional<float>> percent;      // the same as a percent of nvar
  std::vector<std::optional<float>> communality;  // per variable: sum over the components
  std::optional<float> total;                     // sum over the components
  std::optional<float> total_percent;
  std::vector<std::optional<float>> alpha;  // per component, from its eigenvalue
  std::optional<float> alpha_total;         // from the sum of the eigenvalues
};
FitSums fit_sums(int32_t nvar, int32_t dim, const std::vector<std::optional<float>>& loadings,
                 std::span<const float> ev);

// The sums of the fit table of a rotated solution: per dimension the sum of
// the squared structure loadings of the nvar variables (structure, nvar by
// dim: for an orthogonal rotation the rotated loadings themselves; for an
// oblique one the variance each dimension accounts for on its own, which
// overlap), as a percent of nvar, and the alpha of that variance; the
// communalities and their total from the unrotated loadings (a rotation
// keeps them); the alpha of the total from the sum of the unrotated
// eigenvalues ev.
FitSums rotated_fit_sums(int32_t nvar, int32_t dim, const std::vector<std::optional<float>>& loadings,
                         const std::vector<std::optional<float>>& structure, std::span<const float> ev);

// The squared loadings of one row (nothing stays nothing) and their sum
// (nothing when any is missing).
std::vector<std::optional<float>> squared(const std::vector<std::optional<float>>& row,
                                          std::optional<float>* sum = nullptr);

}  // namespace driver
