// Rotation of a loading matrix A (p variables by m dimensions, column by
// column, leading dimension p), computed in double.
//
// Orthogonal rotations maximise the orthomax criterion
//   sum over d of [ sum_i b_id^4 - (gamma / p) (sum_i b_id^2)^2 ]
// of the rotated, Kaiser-normalised loadings B (each row of A divided by
// the square root of its communality, multiplied back after): gamma 0 is
// quartimax, 1 varimax, m / 2 equamax. A sweep turns every pair of columns
// by the angle that maximises the criterion of the pair (Kaiser's planar
// rotations, which need no start and cannot lose ground). The rotation has
// converged when a sweep gains less than 1e-10 of the criterion; since the
// loadings are then only exact to about the root of that, the sweeps go on
// until no pair turns by more than 1e-13 radians (within the same limit of
// 1000 sweeps, which a converged rotation may reach without failing).
//
// Promax (Hendrickson and White) starts from the varimax solution: the
// target is each normalised varimax loading raised to the power k with its
// sign kept, the least squares transformation U of the normalised varimax
// loadings onto the target is scaled so that the rotated dimensions have
// unit variance, and L = T U. The pattern is A L, the correlations of the
// rotated dimensions Phi = (L'L)^-1, the structure (the correlations of the
// variables with the rotated dimensions) A L Phi. An orthogonal rotation
// has L = T and Phi = I.
//
// Either way the rotated columns are then reflected so that the pattern's
// column sums are not negative, and ordered by the variance each dimension
// accounts for (the sum of its squared structure loadings), largest first,
// a tie keeping the earlier column first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace numeric {

enum class RotationStatus {
  Done,
  NoConvergence,  // the criterion still gained after kMaxSweeps sweeps
  Singular,       // promax: the normal equations or U'U cannot be solved
};

inline constexpr int32_t kMaxSweeps = 1000;
inline constexpr double kRotationGain = 1e-10;
inline constexpr double kSettledAngle = 1e-13;

struct Rotation {
  RotationStatus status = RotationStatus::Done;
  int32_t sweeps = 0;        // sweeps of the orthomax iteration
  std::vector<double> l;     // m by m: the pattern is A L
  std::vector<double> phi;   // m by m: correlations of the rotated dimensions
};

// Orthomax rotation with criterion weight gamma; power 0. Promax: power k
// (at least 2), gamma ignored (varimax first). A holds p x m values, p >= 1
// and m >= 2.
Rotation orthomax(int32_t p, int32_t m, std::span<const double> a, double gamma);
Rotation promax(int32_t p, int32_t m, std::span<const double> a, int32_t power);

// The orthomax criterion of the Kaiser-normalised loadings A (for tests and
// for comparing solutions).
double orthomax_criterion(int32_t p, int32_t m, std::span<const double> a, double gamma);

// Product of an r x k and a k x c matrix, column by column.
std::vector<double> matmul(int32_t r, int32_t k, int32_t c, std::span<const double> x, std::span<const double> y);

}  // namespace numeric
