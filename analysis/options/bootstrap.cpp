// The bootstrap: BOOTSTRAP b [seed]. After the analysis, b resamples of the
// samples are drawn with replacement (with probability proportional to the
// case weight where WEIGHT is given), each analysed from the solution as
// start, its loadings rotated and reflected onto the solution's by an
// orthogonal Procrustes fit; the spread of the quantifications, loadings
// and eigenvalues over the resamples gives standard errors and 95%
// percentile intervals.
//
// The generator is splitmix64 in integer arithmetic, one stream per
// resample (seeded from the seed and the resample number), so the result is
// the same on every machine and for any number of threads.
//
// Result objects (written only with BOOTSTRAP):
//   NBOOT  ISCL             resamples asked for
//   BFAIL  ISCL             resamples whose analysis failed (left out)
//   BSEED  ISCL             the seed
//   BSSE BSLO BSHI  SARY NCAT        quantifications: s.e., 2.5% and 97.5% points
//   BXSE BXLO BXHI  SARY NVAR x NR   loadings
//   BESE BELO BEHI  SARY NVAR        eigenvalues of V
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <limits>
#include <new>

#include "analysis/analysis.h"
#include "analysis/model/linalg.h"
#include "analysis/options/replicates.h"
#include "store/store.h"

namespace analysis {

namespace {

using replicates::quantile;
using replicates::SplitMix;

// The draw counts of resample k (0-based): n draws, each sample with
// probability proportional to its weight.
std::vector<float> resample_counts(int32_t seed, int32_t k, const std::vector<double>& cum, bool uniform) {
  const auto n = static_cast<uint64_t>(cum.size());
  SplitMix g{static_cast<uint64_t>(static_cast<uint32_t>(seed)) * 0x100000001B3ull ^
             (static_cast<uint64_t>(k) + 1) * 0xD1B54A32D192ED03ull};
  std::vector<float> counts(cum.size(), 0.0f);
  const double total = cum.back();
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t x = g.next();
    size_t t = 0;
    if (uniform) {
      t = static_cast<size_t>((static_cast<unsigned __int128>(x) * n) >> 64);
    } else {
      const double u = static_cast<double>(x >> 11) * 0x1.0p-53 * total;
      t = static_cast<size_t>(std::upper_bound(cum.begin(), cum.end(), u) - cum.begin());
      t = std::min(t, cum.size() - 1);
      while (t > 0 && cum[t] == cum[t - 1]) --t;  // never a sample of weight 0
    }
    counts[t] += 1;
  }
  return counts;
}

// The orthogonal matrix q (nr x nr) that best turns xb (nv x nr) onto x:
// q = a (a'a)^(-1/2) with a = xb'x; the identity when a is singular.
std::vector<double> procrustes(int32_t nv, int32_t nr, const std::vector<double>& xb, const std::vector<double>& x) {
  const auto at = [nv](const std::vector<double>& m, int32_t i, int32_t j) {
    return m[static_cast<size_t>(j) * static_cast<size_t>(nv) + static_cast<size_t>(i)];
  };
  std::vector<double> a(static_cast<size_t>(nr) * nr, 0.0), ata(static_cast<size_t>(nr) * nr, 0.0);
  for (int32_t i = 0; i < nr; ++i)
    for (int32_t j = 0; j < nr; ++j) {
      double s = 0;
      for (int32_t v = 0; v < nv; ++v) s += at(xb, v, i) * at(x, v, j);
      a[static_cast<size_t>(j) * nr + static_cast<size_t>(i)] = s;
    }
  for (int32_t i = 0; i < nr; ++i)
    for (int32_t j = 0; j < nr; ++j) {
      double s = 0;
      for (int32_t k = 0; k < nr; ++k) s += a[static_cast<size_t>(i) * nr + k] * a[static_cast<size_t>(j) * nr + k];
      ata[static_cast<size_t>(j) * nr + static_cast<size_t>(i)] = s;
    }
  std::vector<double> ev, vec, q(static_cast<size_t>(nr) * nr, 0.0);
  linalg::eigen(nr, ata, ev, vec);
  if (!(ev.back() > 1e-20 * std::max(1.0, ev.front()))) {
    for (int32_t i = 0; i < nr; ++i) q[static_cast<size_t>(i) * nr + static_cast<size_t>(i)] = 1;
    return q;
  }
  std::vector<double> root(static_cast<size_t>(nr) * nr, 0.0);  // (a'a)^(-1/2)
  for (int32_t i = 0; i < nr; ++i)
    for (int32_t j = 0; j < nr; ++j) {
      double s = 0;
      for (int32_t k = 0; k < nr; ++k)
        s += vec[static_cast<size_t>(k) * nr + i] * vec[static_cast<size_t>(k) * nr + j] / std::sqrt(ev[static_cast<size_t>(k)]);
      root[static_cast<size_t>(j) * nr + static_cast<size_t>(i)] = s;
    }
  for (int32_t i = 0; i < nr; ++i)
    for (int32_t j = 0; j < nr; ++j) {
      double s = 0;
      for (int32_t k = 0; k < nr; ++k) s += a[static_cast<size_t>(k) * nr + i] * root[static_cast<size_t>(j) * nr + k];
      q[static_cast<size_t>(j) * nr + static_cast<size_t>(i)] = s;
    }
  return q;
}

// Standard error (divisor m - 1) and the 2.5% and 97.5% points of the m
// values that are not NaN. A figure with nothing to compute it from is a
// quiet NaN, never a number: all three when no resample gave a value, the
// standard error alone when one did (its interval is that value).
void summarise(std::vector<double> v, double& se, double& lo, double& hi) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  se = lo = hi = nan;
  if (v.empty()) return;
  if (v.size() < 2) {
    lo = hi = v.front();
    return;
  }
  double mean = 0;
  for (double x : v) mean += x;
  mean /= static_cast<double>(v.size());
  double ss = 0;
  for (double x : v) ss += (x - mean) * (x - mean);
  se = std::sqrt(ss / static_cast<double>(v.size() - 1));
  std::sort(v.begin(), v.end());
  lo = quantile(v, 0.025);
  hi = quantile(v, 0.975);
}

}  // namespace

bool bootstrap_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w) {
  if (cmd != "BOOTSTRAP") return false;
  if (w.size() < 2) throw Error("BOOTSTRAP NEEDS 1 VALUE");
  if (w.size() > 3) throw Error("TOO MANY WORDS FOR BOOTSTRAP: " + w[3]);
  const int32_t b = integer_value(cmd, w[1]);
  if (b < 0)
    throw Error("BAD VALUE FOR BOOTSTRAP: " + w[1] +
                " IS NEGATIVE: GIVE 2 OR MORE RESAMPLES, OR BOOTSTRAP 0 TO SWITCH IT OFF");
  // A standard error needs two resamples at least.
  if (b == 1)
    throw Error("BAD VALUE FOR BOOTSTRAP: 1 RESAMPLE GIVES NO STANDARD ERROR: GIVE 2 OR MORE (200 OR MORE FOR "
                "INTERVALS), OR BOOTSTRAP 0 TO SWITCH IT OFF");
  s.boot_b = b;
  if (w.size() == 3) s.boot_seed = integer_value(cmd, w[2]);
  return true;
}

void run_bootstrap(const Settings& s, const RawData& d, const std::vector<float>& wt, Result& r) {
  const int32_t b = s.boot_b;
  if (b <= 0) return;
  const int32_t nv = r.nvar, nr = r.nr, nc = r.ncat;
  std::vector<double> cum(wt.size());
  double total = 0;
  bool uniform = true;
  for (size_t t = 0; t < wt.size(); ++t) {
    total += wt[t];
    cum[t] = total;
    uniform = uniform && wt[t] == 1.0;
  }
  // Per resample: quantifications (NaN for a category it does not hold),
  // rotated loadings and eigenvalues; a failed resample is all NaN.
  const double nan = std::nan("");
  // Every resample's figures are kept until all are done: b x (NCAT + NVAR
  // x NR + NVAR) values of 8 bytes, checked before the first resample.
  std::vector<std::vector<double>> qs, xs, es;
  const double bytes = static_cast<double>(b) * ((static_cast<double>(nc) + static_cast<double>(nv) * nr + nv) * 8.0 +
                                                 3.0 * (sizeof(std::vector<double>) + 16.0));
  const auto too_little = [&]() {
    char need[32];
    std::snprintf(need, sizeof need, "%.0f", std::ceil(bytes / 1e6));
    return Error("NOT ENOUGH MEMORY FOR BOOTSTRAP " + std::to_string(b) + ": ITS RESAMPLES NEED ABOUT " + need +
                 " MB: GIVE FEWER RESAMPLES (200 TO 2000 ARE USUAL)");
  };
  // More than the machine holds would not end in a refusal but in the
  // system stopping the program.
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0 && bytes > static_cast<double>(pages) * static_cast<double>(page)) throw too_little();
  try {
    qs.resize(static_cast<size_t>(b));
    xs.resize(static_cast<size_t>(b));
    es.resize(static_cast<size_t>(b));
    for (int32_t k = 0; k < b; ++k) {
      qs[static_cast<size_t>(k)].reserve(static_cast<size_t>(nc));
      xs[static_cast<size_t>(k)].reserve(static_cast<size_t>(nv) * static_cast<size_t>(nr));
      es[static_cast<size_t>(k)].reserve(static_cast<size_t>(nv));
    }
  } catch (const std::bad_alloc&) {
    throw too_little();
  }
  Settings quiet = s;
  quiet.boot_b = 0;
  const auto job = [&](int64_t resample, int32_t) {
    const auto k = static_cast<int32_t>(resample);
    const std::vector<float> counts = resample_counts(s.boot_seed, k, cum, uniform);
    std::vector<double> q(static_cast<size_t>(nc), nan), x(static_cast<size_t>(nv) * nr, nan), e(static_cast<size_t>(nv), nan);
    try {
      const Result rb = analyse_weighted(quiet, d, counts, {}, {}, {}, &r.s);
      const std::vector<double> rot = procrustes(nv, nr, rb.x, r.x);
      for (int32_t v = 0; v < nv; ++v)
        for (int32_t j = 0; j < nr; ++j) {
          double sum = 0;
          for (int32_t i = 0; i < nr; ++i)
            sum += rb.x[static_cast<size_t>(i) * nv + static_cast<size_t>(v)] * rot[static_cast<size_t>(j) * nr + static_cast<size_t>(i)];
          x[static_cast<size_t>(j) * nv + static_cast<size_t>(v)] = sum;
        }
      for (int32_t c = 0; c < nc; ++c)
        if (rb.freq[static_cast<size_t>(c)] > 0) q[static_cast<size_t>(c)] = rb.s[static_cast<size_t>(c)];
      e = rb.e;
    } catch (const Error&) {
      // Left out: counted as failed below.
    }
    // Into the room set aside above: no allocation here.
    qs[static_cast<size_t>(k)].assign(q.begin(), q.end());
    xs[static_cast<size_t>(k)].assign(x.begin(), x.end());
    es[static_cast<size_t>(k)].assign(e.begin(), e.end());
  };
  replicates::run_jobs(b, replicates::thread_count(s.boot_threads, b), "BOOTSTRAP: RESAMPLE", job);

  Bootstrap& bs = r.boot;
  bs = Bootstrap{};
  bs.b = b;
  bs.seed = s.boot_seed;
  for (int32_t k = 0; k < b; ++k) bs.failed += std::isnan(es[static_cast<size_t>(k)].front()) ? 1 : 0;
  const auto collect = [&](const std::vector<std::vector<double>>& all, size_t count, std::vector<double>& se,
                           std::vector<double>& lo, std::vector<double>& hi) {
    se.assign(count, 0);
    lo.assign(count, 0);
    hi.assign(count, 0);
    std::vector<double> v(static_cast<size_t>(b));
    for (size_t i = 0; i < count; ++i) {
      for (int32_t k = 0; k < b; ++k) v[static_cast<size_t>(k)] = all[static_cast<size_t>(k)][i];
      summarise(v, se[i], lo[i], hi[i]);
    }
  };
  collect(qs, static_cast<size_t>(nc), bs.s_se, bs.s_lo, bs.s_hi);
  collect(xs, static_cast<size_t>(nv) * nr, bs.x_se, bs.x_lo, bs.x_hi);
  collect(es, static_cast<size_t>(nv), bs.e_se, bs.e_lo, bs.e_hi);
}

int64_t bootstrap_words_for(int32_t ncat, int32_t nvar, int32_t nr) {
  // Three scalars of 5 words and nine real arrays.
  return 3 * 5 + 3 * (5 + std::max<int64_t>(1, ncat)) + 3 * (5 + int64_t{nvar} * nr) + 3 * (5 + int64_t{nvar});
}

int64_t bootstrap_words(const Result& r) {
  if (r.boot.b == 0 || !r.boot.usable()) return 0;
  return bootstrap_words_for(r.ncat, r.nvar, r.nr);
}

void store_bootstrap(const Result& r) {
  const Bootstrap& bs = r.boot;
  if (bs.b == 0 || !bs.usable()) return;
  const auto scalar = [](std::string_view name, int32_t v) {
    store::mxalis(name, v);
    if (!store::object_info(name).found) throw Error("CANNOT STORE OBJECT " + std::string(name) + " IN THE WORK AREA");
  };
  const auto reals = [](std::string_view name, const std::vector<double>& v0) {
    std::vector<double> v = v0;
    if (v.empty()) v.push_back(0);
    int32_t adr = 0;
    store::mxalsa(name, static_cast<int32_t>(v.size()), adr);
    if (adr == 0) throw Error("CANNOT STORE OBJECT " + std::string(name) + " IN THE WORK AREA");
    const store::RealView view = store::real_view(adr, static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) view.set(static_cast<int32_t>(i + 1), static_cast<float>(v[i]));
  };
  scalar("NBOOT", bs.b);
  scalar("BFAIL", bs.failed);
  scalar("BSEED", bs.seed);
  reals("BSSE", bs.s_se);
  reals("BSLO", bs.s_lo);
  reals("BSHI", bs.s_hi);
  reals("BXSE", bs.x_se);
  reals("BXLO", bs.x_lo);
  reals("BXHI", bs.x_hi);
  reals("BESE", bs.e_se);
  reals("BELO", bs.e_lo);
  reals("BEHI", bs.e_hi);
}

}  // namespace analysis
