// Spline levels of a categorical item: the B-spline basis of a degree and
// interior knots evaluated at the item's category values, and the two
// projections the optimiser takes in place of the nominal and ordinal ones:
// weighted least squares onto the whole spline space (SPLINE NOMINAL), and
// non-negative least squares onto the integrated-spline (I-spline) cone plus
// a constant (SPLINE ORDINAL), whose members are the splines with
// non-decreasing B-spline coefficients.
#pragma once

#include <cstdint>
#include <vector>

namespace analysis::spline {

// The interior knots of k asked for over the ascending category values x
// with weights w (the categories' frequencies): knot j (1..k) is the
// smallest value whose cumulative proportion of the total weight reaches
// j / (k + 1); a knot equal to the one before it or to an end value is
// dropped.
std::vector<double> knots(const std::vector<double>& x, const std::vector<double>& w, int32_t k);

// The B-spline basis of the degree (1..3) on [x.front(), x.back()] with the
// interior knots (strictly inside, ascending, distinct), evaluated at each
// x: x.size() rows of knots.size() + degree + 1 functions, row after row.
// Precondition: x ascending with x.front() < x.back().
std::vector<double> bspline_basis(const std::vector<double>& x, int32_t degree, const std::vector<double>& knots);

// A basis ready for the projections of one item's categories.
class Basis {
 public:
  Basis() = default;
  Basis(const std::vector<double>& x, int32_t degree, const std::vector<double>& knots);

  bool empty() const { return nb_ == 0; }
  int32_t functions() const { return nb_; }

  // m becomes the weighted least-squares fit of m (weights w, one per
  // category; a category of weight 0 takes the fitted spline's value) in
  // the whole spline space.
  void fit_space(std::vector<double>& m, const std::vector<double>& w) const;

  // m becomes the weighted least-squares fit of m among the splines with
  // non-decreasing B-spline coefficients (a constant plus a non-negative
  // combination of the I-splines), by the active-set algorithm of Lawson
  // and Hanson on the problem centred to take out the constant.
  void fit_monotone(std::vector<double>& m, const std::vector<double>& w) const;

 private:
  int32_t n_ = 0, nb_ = 0;
  std::vector<double> b_;  // n_ x nb_, row after row
  std::vector<double> i_;  // n_ x (nb_ - 1): I_j = sum of B_m over m >= j, j = 2..nb_
};

// The minimum-norm least-squares solution of (a' a) c = a' y for the
// columns of a (rows x cols, row after row) with row weights w, through the
// eigen-decomposition of a' W a: directions whose eigenvalue is below 1e-12
// of the largest are left out.
std::vector<double> least_squares(const std::vector<double>& a, int32_t rows, int32_t cols,
                                  const std::vector<double>& y, const std::vector<double>& w);

}  // namespace analysis::spline
