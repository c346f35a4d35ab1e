// Small dense linear algebra in double precision for the optimisation:
// symmetric eigen decomposition, Cholesky factor, inverse and log
// determinant, simultaneous power iteration, and weighted monotone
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

// Simultaneous power iteration: the columns of k (n x nvec, orthonormal or
// not; a warm start) become an orthonormal basis of the dominant nvec-space
// of the positive semidefinite a, rotated so that column j belongs to the
// j-th largest Ritz value. Returns the number of steps taken.
int32_t power_vectors(int32_t n, const std::vector<double>& a, int32_t nvec, std::vector<double>& k,
                      int32_t max_steps = 1000, double tol = 1e-13);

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
