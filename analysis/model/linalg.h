// Small dense linear algebra in double precision for the optimisation:
// symmetric eigen decomposition, leading eigenpairs by a block iteration,
// Cholesky factor, inverse and log determinant, and weighted monotone
// regression. Matrices are n x n, column-major, in std::vector<double>.
#pragma once

#include <cstdint>
#include <vector>

namespace analysis::linalg {

// Eigenvalues of the symmetric matrix a (both triangles filled) in
// descending order, and the unit eigenvectors in the columns of vec (the
// sign makes the largest-magnitude component of each vector positive).
void eigen(int32_t n, const std::vector<double>& a, std::vector<double>& val,
           std::vector<double>& vec);

// The eigenvalues alone, in descending order (agreeing with eigen's to
// rounding).
void eigenvalues(int32_t n, const std::vector<double>& a, std::vector<double>& val);

// The sum of the k largest eigenvalues of the symmetric a (1 <= k <= n), by
// a Householder reduction to tridiagonal form and Sturm-count bisection for
// those k alone; agrees with the sum of eigenvalues' first k to rounding.
// Non-finite elements give a non-finite sum.
double leading_sum(int32_t n, const std::vector<double>& a, int32_t k);

// Lower Cholesky factor of the symmetric matrix a; false when a is not
// positive definite.
bool cholesky(int32_t n, const std::vector<double>& a, std::vector<double>& l);

// -log det a for a positive definite a; false when a is not.
bool neg_log_det(int32_t n, const std::vector<double>& a, double& value);

// Inverse of a positive definite a; false when a is not.
bool inverse_pd(int32_t n, const std::vector<double>& a, std::vector<double>& inv);

// The nvec leading eigenpairs of the symmetric a (1 <= want <= nvec <= n)
// by a locally optimal block iteration: the first basis holds the nstart
// columns of `start` (n x nstart, any; a column that adds nothing is left
// out) and one fixed pseudo-random column; every step takes the nvec
// leading Ritz pairs of the basis and makes the next basis of them, the
// residuals of the wanted pairs not yet converged, and the step just made.
// Stops when each of the `want` leading Ritz pairs (x, t) has
// |a x - t x| <= tol |t_1|, so that each value lies within that of an
// eigenvalue. values: nvec in descending order; vectors: n x nvec,
// orthonormal. False after max_steps steps, or when an element is not
// finite: the caller then takes the full decomposition.
bool leading_pairs(int32_t n, const std::vector<double>& a, int32_t nvec, int32_t want,
                   const std::vector<double>& start, int32_t nstart, double tol, int32_t max_steps,
                   std::vector<double>& values, std::vector<double>& vectors);

// Weighted least-squares monotone (non-decreasing) regression of y with
// positive weights w, in place, by pooling adjacent violators.
void monotone(std::vector<double>& y, const std::vector<double>& w);

// The same over the elements not flagged in `free` (which keep their
// values and stand outside the order).
void monotone_except(std::vector<double>& y, const std::vector<double>& w, const std::vector<char>& free);

// Centres y and scales it to variance 1 under the weights w, whose sum is
// total; false (y partly changed) when nothing is left to scale.
bool standardise(std::vector<double>& y, const std::vector<double>& w, double total);

}  // namespace analysis::linalg
