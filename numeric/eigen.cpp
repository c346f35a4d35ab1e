// The eigen solver givho1 (Householder reduction to tridiagonal form,
// Sturm-sequence bisection, inverse iteration, back-transformation) and its
// quotient guard odvchk. All arithmetic of the ordinary path is single
// precision with every named intermediate stored in a float.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "numeric/numeric.h"

namespace numeric {

using store::IntView;
using store::RealView;

namespace {

// Biased exponent field of a float: 0 for zero and subnormals, 255 for
// infinities and NaN.
int32_t exponent_field(float x) {
  return static_cast<int32_t>((std::bit_cast<uint32_t>(x) >> 23) & 0xffu);
}

}  // namespace

// iflag: 1 if y = 0 or x / y would overflow (log ratio >= 75), 3 if it would
// underflow (log ratio <= -78), else 2.
void odvchk(float x, float y, int32_t& iflag) {
  if (y == 0.0f) {
    iflag = 1;
    return;
  }
  if (x == 0.0f) {
    iflag = 2;
    return;
  }
  // Two normal values whose binary exponents differ by at most 200 have a
  // decimal log ratio below 60.5 in magnitude, far inside both limits, so
  // the logarithms need not be formed: the answer is 2 either way.
  const int32_t ex = exponent_field(x);
  const int32_t ey = exponent_field(y);
  if (ex != 0 && ey != 0 && ex != 255 && ey != 255 && ex - ey <= 200 && ey - ex <= 200) {
    iflag = 2;
    return;
  }
  const float lx = static_cast<float>(std::log10(std::fabs(static_cast<double>(x))));
  const float ly = static_cast<float>(std::log10(std::fabs(static_cast<double>(y))));
  const float c = lx - ly;
  if (c >= 75.0f) {
    iflag = 1;
  } else if (c <= -78.0f) {
    iflag = 3;
  } else {
    iflag = 2;
  }
}

namespace {

// An array of the solver as raw words, 1-based and unchecked: made only
// after the whole extent the solver touches has been checked once against
// the caller's view, so the loops run on plain loads and stores (and
// vectorise) while an array too short is still refused before any work.
template <class T>
class Raw {
 public:
  Raw() = default;
  // The view's first `need` elements; throws as the view would if it holds
  // fewer.
  Raw(store::View<T> v, int64_t need) : w_(v.words()) {
    if (need > v.size()) {
      store::view_index_error(static_cast<int32_t>(need > INT32_MAX ? INT32_MAX : need), v.size());
    }
  }
  T get(int32_t i) const {
    T v;
    std::memcpy(&v, w_ + (i - 1), sizeof v);
    return v;
  }
  void set(int32_t i, T v) const { std::memcpy(w_ + (i - 1), &v, sizeof v); }
  // Element (i, j) of a column-major matrix with leading dimension ld.
  T at(int32_t i, int32_t j, int32_t ld) const {
    T v;
    std::memcpy(&v, w_ + offset(i, j, ld), sizeof v);
    return v;
  }
  void put(int32_t i, int32_t j, int32_t ld, T v) const { std::memcpy(w_ + offset(i, j, ld), &v, sizeof v); }

 private:
  static int64_t offset(int32_t i, int32_t j, int32_t ld) { return static_cast<int64_t>(j - 1) * ld + (i - 1); }
  int32_t* w_ = nullptr;
};

using RawReals = Raw<float>;
using RawInts = Raw<int32_t>;

// Elements 1..(cols - 1)*ld + rows of a column-major matrix.
int64_t matrix_extent(int32_t rows, int32_t cols, int32_t ld) {
  return cols < 1 ? 0 : static_cast<int64_t>(cols - 1) * ld + rows;
}

constexpr float kTinyPivot = 1.0E-30f;
constexpr float kRescale = 1.0E-5f;
constexpr float kCloseRelative = 1.0E-6f;

// The tridiagonal matrix and the factors of T - lambda*I, all in the
// caller's work arrays.
struct Tridiagonal {
  int32_t n;
  RawReals e;    // w1: off-diagonal, e(n) = 0
  RawReals d;    // w2: diagonal
  RawReals u2;   // w3: second super-diagonal of the eliminated matrix
  RawReals u1;   // w4: first super-diagonal of the eliminated matrix
  RawReals piv;  // w5: diagonal of the eliminated matrix
  RawReals mul;  // w6: squared off-diagonal, then the multipliers
  RawInts swp;   // iw8: 1 where rows j and j+1 were swapped
};

// Step 1: Householder reduction of a to tridiagonal form; the reflections
// stay in a (vector below the diagonal, factor r on the diagonal).
void reduce(int32_t nm, int32_t n, RawReals a, const Tridiagonal& t) {
  RawReals p = t.u2;   // w3: vector p
  RawReals q = t.u1;   // w4: vector q
  RawReals u = t.mul;  // w6: reflection vector
  for (int32_t i = 1; i <= n - 2; ++i) {
    float S = 0.0f;
    for (int32_t j = i + 1; j <= n; ++j) {
      const float x = a.at(j, i, nm);
      S = S + x * x;
    }
    float s = std::sqrt(S);
    if (a.at(i + 1, i, nm) < 0.0f) s = -s;
    t.d.set(i, a.at(i, i, nm));
    t.e.set(i, -s);
    float r = 0.0f;
    if (s != 0.0f) {
      const float sub = a.at(i + 1, i, nm);
      r = 1.0f / (sub * s + S);
      a.put(i + 1, i, nm, sub + s);
      for (int32_t j = i + 1; j <= n; ++j) u.set(j, a.at(j, i, nm));
      // p(j) = r * sum over k of a(j,k)*u(k). The sums of all rows are
      // carried together, column k after column k, so each row's sum still
      // runs in ascending k while the matrix is read down its columns.
      for (int32_t j = i + 1; j <= n; ++j) p.set(j, 0.0f);
      for (int32_t k = i + 1; k <= n; ++k) {
        const float uk = u.get(k);
        for (int32_t j = i + 1; j <= n; ++j) {
          const float prod = a.at(j, k, nm) * uk;
          p.set(j, p.get(j) + prod);
        }
      }
      for (int32_t j = i + 1; j <= n; ++j) p.set(j, r * p.get(j));
      float up = 0.0f;
      for (int32_t k = i + 1; k <= n; ++k) {
        const float prod = u.get(k) * p.get(k);
        up = up + prod;
      }
      const float K = up * 0.5f * r;
      for (int32_t k = i + 1; k <= n; ++k) q.set(k, p.get(k) - K * u.get(k));
      // a(j,k) = a(j,k) - (q(j)u(k) + q(k)u(j)), mirrored into a(k,j). The
      // block is symmetric, and the two products are added in either order
      // to the same bits, so each element of the block is updated from its
      // own old value, column by column, and both triangles agree.
      for (int32_t c = i + 1; c <= n; ++c) {
        const float qc = q.get(c);
        const float uc = u.get(c);
        for (int32_t row = i + 1; row <= n; ++row) {
          const float qu = q.get(row) * uc;
          const float uq = qc * u.get(row);
          const float sum = qu + uq;
          a.put(row, c, nm, a.at(row, c, nm) - sum);
        }
      }
    }
    a.put(i, i, nm, r);
  }
  t.d.set(n - 1, a.at(n - 1, n - 1, nm));
  t.d.set(n, a.at(n, n, nm));
  t.e.set(n - 1, a.at(n - 1, n, nm));
  t.e.set(n, 0.0f);
}

// Number of non-negative terms of the Sturm sequence of T - x*I, that is
// the number of eigenvalues >= x. f holds the squared off-diagonal.
int32_t sturm_count(const Tridiagonal& t, float x) {
  const int32_t n = t.n;
  int32_t c = 0;
  int32_t i = 1;
  float p = t.d.get(1) - x;
  for (;;) {
    if (p >= 0.0f) ++c;
    if (p == 0.0f) {
      // The next term would be infinite: skip it and restart two rows on.
      i += 2;
      if (i > n) break;
      p = t.d.get(i) - x;
      continue;
    }
    ++i;
    if (i > n) break;
    const float f = t.mul.get(i - 1);
    int32_t flag = 0;
    odvchk(f, p, flag);
    if (flag == 1) {
      // The quotient would overflow: the term counts as non-negative and
      // the recurrence restarts one row on.
      ++c;
      ++i;
      if (i > n) break;
      p = t.d.get(i) - x;
      continue;
    }
    const float dx = t.d.get(i) - x;
    const float fp = f / p;
    p = dx - fp;
  }
  return c;
}

// Step 3: the nr largest eigenvalues by bisection, largest first, in [-B, B].
// Each pass either ends or narrows [L, U] to a strictly smaller set of
// floats, so every eigenvalue ends after finitely many passes.
void bisect(const Tridiagonal& t, float B, int32_t nr, RawReals ev) {
  for (int32_t k = 1; k <= nr; ++k) ev.set(k, -B);
  float U = B;
  for (int32_t k = 1; k <= nr; ++k) {
    float L = ev.get(k);
    for (;;) {
      const float sum = L + U;
      const float x = sum * 0.5f;
      // A midpoint that is not a number (a matrix with a NaN, or a bound
      // that overflowed) can never meet an end; it is stored as it is.
      if (x == L || x == U || std::isnan(x)) {
        ev.set(k, x);
        break;
      }
      const int32_t c = sturm_count(t, x);
      if (c < k) {
        U = x;
      } else {
        L = x;
        const int32_t last = c < nr ? c : nr;
        for (int32_t j = k; j <= last; ++j) ev.set(j, x);
      }
    }
  }
}

// Step 4.2: Gaussian elimination of T - lambda*I with partial pivoting.
void eliminate(const Tridiagonal& t, float lambda) {
  const int32_t n = t.n;
  for (int32_t j = 1; j <= n; ++j) {
    t.u2.set(j, 0.0f);
    t.u1.set(j, t.e.get(j));
    t.piv.set(j, t.d.get(j) - lambda);
  }
  for (int32_t j = 1; j <= n - 1; ++j) {
    const float ej = t.e.get(j);
    float m;
    if (std::fabs(ej) > std::fabs(t.piv.get(j))) {
      m = t.piv.get(j) / ej;
      t.swp.set(j, 1);
      t.piv.set(j, ej);
      const float below = t.piv.get(j + 1);
      t.piv.set(j + 1, t.u1.get(j));
      t.u1.set(j, below);
      t.u2.set(j, t.u1.get(j + 1));
      t.u1.set(j + 1, 0.0f);
    } else if (ej == 0.0f && t.piv.get(j) == 0.0f) {
      // T falls apart here and its leading block is singular at lambda:
      // there is nothing below the pivot to eliminate, so the multiplier is
      // 0 rather than 0/0.
      m = 0.0f;
      t.swp.set(j, 0);
    } else {
      m = ej / t.piv.get(j);
      t.swp.set(j, 0);
    }
    t.mul.set(j, m);
    t.u1.set(j + 1, t.u1.get(j + 1) - m * t.u2.get(j));
    t.piv.set(j + 1, t.piv.get(j + 1) - m * t.u1.get(j));
    if (t.piv.get(j) == 0.0f) t.piv.set(j, kTinyPivot);
  }
  if (t.piv.get(n) == 0.0f) t.piv.set(n, kTinyPivot);
}

// Step 4.3: the start vector, all ones or, for a close eigenvalue, urand
// values less 0.5 drawn in ascending order.
template <class Store>
void start_vector(int32_t n, bool random, int32_t& seed, Store&& set) {
  for (int32_t j = 1; j <= n; ++j) set(j, random ? urand(seed) - 0.5f : 1.0f);
}

// Step 4.4 in single precision: back substitution with the upper factor,
// rescaling the iterate by 1e-5 while the guard reports an overflowing
// quotient. Returns false as soon as a value would leave the finite single
// range, which only a (nearly) singular shifted matrix brings about.
bool solve_upper(const Tridiagonal& t, RawReals y) {
  const int32_t n = t.n;
  for (int32_t j = n; j >= 1; --j) {
    float tj = y.get(j);
    const float w1 = y.get(j + 1) * t.u1.get(j);
    const float w2 = y.get(j + 2) * t.u2.get(j);
    float v = tj - w1 - w2;
    if (!std::isfinite(v)) return false;
    for (int32_t flag = 0;;) {
      odvchk(v, t.piv.get(j), flag);
      if (flag != 1) break;
      for (int32_t l = 1; l <= n; ++l) y.set(l, y.get(l) * kRescale);
      tj = tj * kRescale;
      const float v1 = y.get(j + 1) * t.u1.get(j);
      const float v2 = y.get(j + 2) * t.u2.get(j);
      v = tj - v1 - v2;
    }
    const float quotient = v / t.piv.get(j);
    if (!std::isfinite(quotient)) return false;
    y.set(j, quotient);
  }
  return true;
}

// Step 4.5 in single precision: the lower factor, swaps included.
void apply_lower(const Tridiagonal& t, RawReals y) {
  for (int32_t j = 1; j <= t.n - 1; ++j) {
    const float m = t.mul.get(j);
    if (t.swp.get(j) == 0) {
      y.set(j + 1, y.get(j + 1) - m * y.get(j));
    } else {
      const float yj = y.get(j);
      const float yj1 = y.get(j + 1);
      y.set(j, yj1);
      y.set(j + 1, yj - m * yj1);
    }
  }
}

// Step 4.6 in single precision: back-transformation through the stored
// reflections, last first.
void back_transform(int32_t nm, int32_t n, RawReals a, RawReals y) {
  for (int32_t k = n - 2; k >= 1; --k) {
    float s = 0.0f;
    for (int32_t l = k + 1; l <= n; ++l) {
      const float prod = a.at(l, k, nm) * y.get(l);
      s = s + prod;
    }
    const float f = a.at(k, k, nm) * s;
    for (int32_t l = k + 1; l <= n; ++l) y.set(l, y.get(l) - a.at(l, k, nm) * f);
  }
}

// The iterate in double precision, for a shifted matrix so close to singular
// that the single-precision iterate would leave the finite range. The same
// factors and start vector are used; the iterate is rescaled whenever a
// quotient would pass kLimit, which keeps every product finite.
class WideIterate {
 public:
  explicit WideIterate(int32_t n) : n_(n), y_(static_cast<size_t>(n) + 3, 0.0) {}
  double& operator[](int32_t j) { return y_[static_cast<size_t>(j)]; }

  void solve_upper(const Tridiagonal& t) {
    for (int32_t j = n_; j >= 1; --j) {
      const double pivot = t.piv.get(j);
      double tj = y_[j];
      double v = residual(t, j, tj);
      // After one rescaling |v| is below about 1e39 and every pivot is at
      // least the smallest subnormal, so the quotient is then far below
      // kLimit; a value that is not finite is not rescaled at all.
      while (std::isfinite(v) && std::fabs(v) > kLimit * std::fabs(pivot)) {
        scale(1.0 / kLimit);
        tj /= kLimit;
        v = residual(t, j, tj);
      }
      y_[j] = v / pivot;
    }
  }

  void apply_lower(const Tridiagonal& t) {
    for (int32_t j = 1; j <= n_ - 1; ++j) {
      const double m = t.mul.get(j);
      if (t.swp.get(j) == 0) {
        y_[j + 1] -= m * y_[j];
      } else {
        const double yj = y_[j];
        y_[j] = y_[j + 1];
        y_[j + 1] = yj - m * y_[j + 1];
      }
    }
  }

  void back_transform(int32_t nm, RawReals a) {
    for (int32_t k = n_ - 2; k >= 1; --k) {
      double s = 0.0;
      for (int32_t l = k + 1; l <= n_; ++l) s += static_cast<double>(a.at(l, k, nm)) * y_[l];
      const double f = static_cast<double>(a.at(k, k, nm)) * s;
      for (int32_t l = k + 1; l <= n_; ++l) y_[l] -= static_cast<double>(a.at(l, k, nm)) * f;
    }
  }

  // Divides by the largest magnitude, so that later sums of products and
  // squares stay far inside the range.
  void to_unit_max() {
    double big = 0.0;
    for (int32_t j = 1; j <= n_; ++j) big = std::fmax(big, std::fabs(y_[j]));
    if (big > 0.0) scale(1.0 / big);
  }

  // Column u of vec: the iterate scaled to unit length.
  void store_unit(int32_t nm, int32_t u, RawReals vec) {
    to_unit_max();
    double S = 0.0;
    for (int32_t j = 1; j <= n_; ++j) S += y_[j] * y_[j];
    const double g = S > 0.0 ? 1.0 / std::sqrt(S) : 0.0;
    for (int32_t j = 1; j <= n_; ++j) vec.put(j, u, nm, static_cast<float>(y_[j] * g));
  }

 private:
  static constexpr double kLimit = 1.0e150;

  double residual(const Tridiagonal& t, int32_t j, double tj) const {
    return tj - y_[j + 1] * static_cast<double>(t.u1.get(j)) - y_[j + 2] * static_cast<double>(t.u2.get(j));
  }
  void scale(double factor) {
    for (int32_t l = 1; l <= n_; ++l) y_[l] *= factor;
  }

  int32_t n_;
  std::vector<double> y_;
};

}  // namespace

void givho1(int32_t nm, int32_t n, RealView a, int32_t nr, RealView ev, int32_t nv, RealView vec,
            int32_t& iseed, RealView w1, RealView w2, RealView w3, RealView w4, RealView w5,
            RealView w6, RealView w7, IntView iw8) {
  if (n < 1 || nr < 1) return;
  if (n == 1) {
    // A single item: its element is the eigenvalue, (1) the vector.
    ev.set(1, a.at(1, 1, nm));
    if (nv >= 1) vec.put(1, 1, nm, 1.0f);
    return;
  }
  // Every array is checked once for the extent the steps below use; the
  // eigenvector arrays only when vectors are wanted.
  const bool vectors = nv >= 1;
  const RawReals ra(a, matrix_extent(n, n, nm));
  const RawReals rev(ev, nr);
  const RawReals rvec(vec, vectors ? matrix_extent(n, nv, nm) : 0);
  const RawReals ry(w7, vectors ? n + 2 : 0);
  const Tridiagonal t{n,
                      RawReals(w1, n),
                      RawReals(w2, n),
                      RawReals(w3, n >= 3 || vectors ? n : 0),
                      RawReals(w4, n >= 3 || vectors ? n : 0),
                      RawReals(w5, vectors ? n : 0),
                      RawReals(w6, n),
                      RawInts(iw8, vectors ? n - 1 : 0)};

  reduce(nm, n, ra, t);

  // Step 2: a bound of every eigenvalue's magnitude; then f(i) = e(i)^2.
  float B = std::fabs(t.d.get(1)) + std::fabs(t.e.get(1));
  for (int32_t i = 2; i <= n; ++i) {
    const float de = std::fabs(t.d.get(i)) + std::fabs(t.e.get(i));
    const float bound = de + std::fabs(t.e.get(i - 1));
    if (B < bound) B = bound;
  }
  for (int32_t i = 1; i <= n - 1; ++i) t.mul.set(i, t.e.get(i) * t.e.get(i));

  bisect(t, B, nr, rev);

  // Step 4: one eigenvector per wanted eigenvalue, each found on its own.
  const RawReals y = ry;
  for (int32_t u = 1; u <= nv; ++u) {
    const float lambda = rev.get(u);
    eliminate(t, lambda);
    bool random = false;
    if (u > 1) {
      const float gap = std::fabs(lambda - rev.get(u - 1));
      const float close = kCloseRelative * B;
      random = gap < close;
    }
    const int32_t seed_at_start = iseed;
    start_vector(n, random, iseed, [&](int32_t j, float v) { y.set(j, v); });
    y.set(n + 1, 0.0f);
    y.set(n + 2, 0.0f);

    bool finite = solve_upper(t, y);
    if (finite) {
      apply_lower(t, y);
      finite = solve_upper(t, y);
    }
    float S = 0.0f;
    if (finite) {
      back_transform(nm, n, ra, y);
      for (int32_t j = 1; j <= n; ++j) {
        const float sq = y.get(j) * y.get(j);
        S = S + sq;
      }
    }
    if (finite && S >= FLT_MIN && S <= FLT_MAX) {
      const float s = std::sqrt(S);
      const float g = 1.0f / s;
      for (int32_t j = 1; j <= n; ++j) rvec.put(j, u, nm, y.get(j) * g);
      continue;
    }

    // The shifted matrix is singular (or nearly so) in single precision: the
    // same steps again from the same start vector with a double-precision
    // iterate. The seed is not drawn again.
    WideIterate wide(n);
    int32_t seed = seed_at_start;
    start_vector(n, random, seed, [&](int32_t j, float v) { wide[j] = v; });
    wide.solve_upper(t);
    wide.to_unit_max();
    wide.apply_lower(t);
    wide.solve_upper(t);
    wide.to_unit_max();
    wide.back_transform(nm, ra);
    wide.store_unit(nm, u, rvec);
  }
}

}  // namespace numeric
