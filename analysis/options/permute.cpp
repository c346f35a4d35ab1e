// The permutation test: PERMUTE b [seed]. After the analysis, data sets are
// made from the data by moving values between records, and each is
// analysed with the same settings from the same start as the data:
//
// - eigenvalues: b data sets in which the values of every active item are
//   permuted independently (the case weights stay with their records; a
//   missing entry moves with its item's values; the weight and
//   supplementary items take no part). Under the hypothesis that the items
//   are independent, the observed eigenvalue k of V is one draw among the
//   permuted eigenvalues k: its p-value is (1 + the permuted ones at least
//   as large) / (1 + the data sets analysed), and the 95th percentile of
//   the permuted ones is the level an eigenvalue must pass to stand out;
// - variables: for each variable, b data sets in which only its items are
//   permuted; the p-value of its variance accounted for (its squared
//   loadings summed over the NR dimensions) against those of the permuted
//   data sets tests whether the variable belongs to the solution.
//
// A data set that cannot be analysed (a permuted weighted item left with no
// variance, MGV's singular start) is left out of its test and counted; the
// p-value rests on the others. The permuted data sets of one test are
// exchangeable with the data under the hypothesis whichever of them can be
// analysed, so the test stays exact.
//
// The generator is splitmix64 in integer arithmetic, one stream per data set
// (seeded from the seed and the data set's number), so the result is the
// same on every machine and for any number of threads.
//
// Result objects (written only with PERMUTE):
//   NPERM  ISCL              permuted data sets per test
//   PSEED  ISCL              the seed
//   PFAIL  IARY 1 + NVAR     data sets that could not be analysed: the
//                            eigenvalue test's, then each variable's
//   PEVO PEVP PEVQ  SARY NVAR  eigenvalues: observed, p-value, 95th
//                              percentile of the permuted ones
//   PVVO PVVP       SARY NVAR  variables: variance accounted for over the
//                              NR dimensions, its p-value
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <unistd.h>

#include "analysis/analysis.h"
#include "analysis/options/replicates.h"
#include "layout/layout.h"
#include "store/store.h"

namespace analysis {

namespace {

using replicates::quantile;
using replicates::SplitMix;

// The stream of permuted data set k (0-based over both tests: the
// eigenvalue test's b first, then b for each variable in turn).
SplitMix stream(int32_t seed, int64_t k) {
  return SplitMix{static_cast<uint64_t>(static_cast<uint32_t>(seed)) * 0x9FB21C651E98DF25ull ^
                  (static_cast<uint64_t>(k) + 1) * 0xD1B54A32D192ED03ull};
}

// Moves the values of item j (0-based) of d between the records by a
// uniform random permutation (Fisher and Yates, from the last record down).
void permute_item(RawData& d, int32_t j, SplitMix& g) {
  const auto ni = static_cast<size_t>(d.nitem);
  float* v = d.values.data() + j;
  for (int32_t t = d.n - 1; t > 0; --t) {
    const auto u = static_cast<size_t>((static_cast<unsigned __int128>(g.next()) * (static_cast<uint64_t>(t) + 1)) >> 64);
    std::swap(v[static_cast<size_t>(t) * ni], v[u * ni]);
  }
}

// The p-value of `observed` among the permuted values that are not NaN:
// (1 + those at least as large) / (1 + their number); the 95th percentile
// of them too when q95 is given. NaN for both when there is none. Gives
// the number of NaN values (the data sets that could not be analysed).
int32_t test(std::vector<double> v, double observed, double& p, double* q95) {
  const size_t all = v.size();
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  p = nan;
  if (q95 != nullptr) *q95 = nan;
  const auto failed = static_cast<int32_t>(all - v.size());
  if (v.empty()) return failed;
  const auto count = std::count_if(v.begin(), v.end(), [&](double x) { return x >= observed; });
  p = (1.0 + static_cast<double>(count)) / (1.0 + static_cast<double>(v.size()));
  if (q95 != nullptr) {
    std::sort(v.begin(), v.end());
    *q95 = quantile(v, 0.95);
  }
  return failed;
}

// Variable v's variance accounted for over the nr dimensions: the sum of its
// squared loadings (x: nvar x nr, column-major).
double accounted(const std::vector<double>& x, int32_t nvar, int32_t nr, int32_t v) {
  double sum = 0;
  for (int32_t k = 0; k < nr; ++k) {
    const double l = x[static_cast<size_t>(k) * static_cast<size_t>(nvar) + static_cast<size_t>(v)];
    sum += l * l;
  }
  return sum;
}

}  // namespace

bool permute_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w) {
  if (cmd != "PERMUTE") return false;
  if (w.size() < 2) throw Error("PERMUTE NEEDS 1 VALUE");
  if (w.size() > 3) throw Error("TOO MANY WORDS FOR PERMUTE: " + w[3]);
  const int32_t b = integer_value(cmd, w[1]);
  if (b < 0)
    throw Error("BAD VALUE FOR PERMUTE: " + w[1] +
                " IS NEGATIVE: GIVE 19 OR MORE PERMUTED DATA SETS (999 IS USUAL), OR PERMUTE 0 TO SWITCH IT OFF");
  // The smallest p-value b data sets can give is 1 / (1 + b).
  if (b > 0 && b < 19)
    throw Error("BAD VALUE FOR PERMUTE: " + w[1] + " PERMUTED DATA SETS CANNOT GIVE A P-VALUE OF 0.05 OR LESS (THE "
                "SMALLEST IS 1/" + std::to_string(b + 1) +
                "): GIVE 19 OR MORE (999 IS USUAL), OR PERMUTE 0 TO SWITCH IT OFF");
  s.perm_b = b;
  if (w.size() == 3) s.perm_seed = integer_value(cmd, w[2]);
  return true;
}

void run_permutation(const Settings& s, const RawData& d, const std::vector<float>& wt, Result& r) {
  const int32_t b = s.perm_b;
  if (b <= 0) return;
  const int32_t nv = r.nvar, nr = r.nr, ni = d.nitem;
  // The items of each variable (0-based) in the analysed data.
  std::vector<std::vector<int32_t>> members(static_cast<size_t>(nv));
  for (int32_t j = 0; j < ni; ++j) members[static_cast<size_t>(s.variable[static_cast<size_t>(j)] - 1)].push_back(j);
  const int64_t total = int64_t{b} * (1 + int64_t{nv});
  // Per data set of the eigenvalue test its eigenvalues, per data set of a
  // variable's test that variable's variance accounted for; NaN where the
  // data set could not be analysed. Kept until all are done: b x 2 NVAR
  // values of 8 bytes, and a copy of the data per thread.
  const double bytes = static_cast<double>(b) * 2.0 * nv * 8.0;
  const auto too_little = [&]() {
    char need[32];
    std::snprintf(need, sizeof need, "%.0f", std::ceil(bytes / 1e6));
    return Error("NOT ENOUGH MEMORY FOR PERMUTE " + std::to_string(b) + ": ITS DATA SETS NEED ABOUT " + need +
                 " MB: GIVE FEWER PERMUTED DATA SETS (999 IS USUAL)");
  };
  // More than the machine holds would not end in a refusal but in the
  // system stopping the program.
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0 && bytes > static_cast<double>(pages) * static_cast<double>(page)) throw too_little();
  std::vector<double> eig, var;
  try {
    eig.assign(static_cast<size_t>(b) * static_cast<size_t>(nv), 0.0);
    var.assign(static_cast<size_t>(b) * static_cast<size_t>(nv), 0.0);
  } catch (const std::bad_alloc&) {
    throw too_little();
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int32_t threads = replicates::thread_count(s.perm_threads, total);
  std::vector<RawData> data(static_cast<size_t>(threads));  // each thread's data set, made afresh from d for each
  const auto job = [&](int64_t k, int32_t thread) {
    RawData& p = data[static_cast<size_t>(thread)];
    p.n = d.n;
    p.nitem = d.nitem;
    p.values.assign(d.values.begin(), d.values.end());
    SplitMix g = stream(s.perm_seed, k);
    // Data set k: of the eigenvalue test below b, else replicate k % b
    // of variable k / b - 1.
    const int64_t v = k / b - 1;
    if (v < 0) {
      for (int32_t j = 0; j < ni; ++j) permute_item(p, j, g);
    } else {
      for (int32_t j : members[static_cast<size_t>(v)]) permute_item(p, j, g);
    }
    std::vector<double> e(static_cast<size_t>(nv), nan);
    double a = nan;
    try {
      const Result rp = analyse_permuted(s, p, wt);
      e = rp.e;
      if (v >= 0) a = accounted(rp.x, nv, nr, static_cast<int32_t>(v));
    } catch (const Error&) {
      // Left out of its test and counted below.
    }
    if (v < 0) {
      std::copy(e.begin(), e.end(), eig.begin() + k * nv);
    } else {
      var[static_cast<size_t>(v) * static_cast<size_t>(b) + static_cast<size_t>(k % b)] = a;
    }
  };
  replicates::run_jobs(total, threads, "PERMUTE: DATA SET", job);

  Permutation& pm = r.perm;
  pm = Permutation{};
  pm.b = b;
  pm.seed = s.perm_seed;
  pm.failed.assign(static_cast<size_t>(nv) + 1, 0);
  pm.e_obs = r.e;
  pm.e_p.assign(static_cast<size_t>(nv), nan);
  pm.e_q95.assign(static_cast<size_t>(nv), nan);
  std::vector<double> column(static_cast<size_t>(b));
  for (int32_t i = 0; i < nv; ++i) {
    for (int32_t k = 0; k < b; ++k)
      column[static_cast<size_t>(k)] = eig[static_cast<size_t>(k) * static_cast<size_t>(nv) + static_cast<size_t>(i)];
    // A data set fails as a whole: every dimension counts the same failures.
    pm.failed[0] = test(column, pm.e_obs[static_cast<size_t>(i)], pm.e_p[static_cast<size_t>(i)],
                        &pm.e_q95[static_cast<size_t>(i)]);
  }
  pm.v_obs.assign(static_cast<size_t>(nv), 0.0);
  pm.v_p.assign(static_cast<size_t>(nv), nan);
  for (int32_t v = 0; v < nv; ++v) {
    pm.v_obs[static_cast<size_t>(v)] = accounted(r.x, nv, nr, v);
    const auto first = var.begin() + static_cast<std::ptrdiff_t>(v) * b;
    pm.failed[static_cast<size_t>(v) + 1] =
        test(std::vector<double>(first, first + b), pm.v_obs[static_cast<size_t>(v)], pm.v_p[static_cast<size_t>(v)],
             nullptr);
  }
}

int64_t permutation_words_for(int32_t nvar) {
  // Two scalars of 5 words, PFAIL and five real arrays.
  return 2 * 5 + (5 + 1 + int64_t{nvar}) + 5 * (5 + int64_t{nvar});
}

int64_t permutation_words(const Result& r) { return r.perm.b == 0 ? 0 : permutation_words_for(r.nvar); }

void store_permutation(const Result& r) {
  const Permutation& pm = r.perm;
  if (pm.b == 0) return;
  const auto reals = [](std::string_view name, const std::vector<double>& v) {
    int32_t adr = 0;
    store::mxalsa(name, static_cast<int32_t>(v.size()), adr);
    if (adr == 0) throw Error("CANNOT STORE OBJECT " + std::string(name) + " IN THE WORK AREA");
    const store::RealView view = store::real_view(adr, static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) view.set(static_cast<int32_t>(i + 1), static_cast<float>(v[i]));
  };
  store::mxalis("NPERM", pm.b);
  check_stored("NPERM");
  store::mxalis("PSEED", pm.seed);
  check_stored("PSEED");
  store_ints("PFAIL", pm.failed);
  reals("PEVO", pm.e_obs);
  reals("PEVP", pm.e_p);
  reals("PEVQ", pm.e_q95);
  reals("PVVO", pm.v_obs);
  reals("PVVP", pm.v_p);
}

void write_permutation_summary(int unit, const Result& r) {
  const Permutation& pm = r.perm;
  if (pm.b == 0) return;
  static const layout::Format kHead("(1H ,'PERMUTATION TEST',I9,' PERMUTED DATA SETS A TEST, SEED',I11)");
  static const layout::Format kEHead("(1H ,' DIMENSION  EIGENVALUE     P-VALUE  PERMUTED 95%')");
  static const layout::Format kE("(1H ,I10,F12.5,2A12)");
  static const layout::Format kVHead("(1H ,'  VARIABLE    VARIANCE ACCOUNTED FOR     P-VALUE')");
  static const layout::Format kV("(1H ,I10,F24.5,A12)");
  static const layout::Format kNote("(1H ,'NOTE: ',A)");
  static const layout::Format kField("(F12.5)");
  // A figure with nothing to compute it from is shown as n/a.
  const auto field = [](double v) {
    return std::isnan(v) ? std::string("         n/a") : layout::format_to_string(kField, {layout::D(v)});
  };
  layout::write(unit, kHead, {layout::I(pm.b), layout::I(pm.seed)});
  layout::write(unit, kEHead, {});
  for (size_t i = 0; i < pm.e_obs.size(); ++i)
    layout::write(unit, kE, {layout::I(static_cast<int32_t>(i + 1)), layout::D(pm.e_obs[i]), layout::A(field(pm.e_p[i])),
                             layout::A(field(pm.e_q95[i]))});
  layout::write(unit, kVHead, {});
  for (size_t v = 0; v < pm.v_obs.size(); ++v)
    layout::write(unit, kV, {layout::I(static_cast<int32_t>(v + 1)), layout::D(pm.v_obs[v]), layout::A(field(pm.v_p[v]))});
  for (size_t t = 0; t < pm.failed.size(); ++t) {
    if (pm.failed[t] == 0) continue;
    const std::string which = t == 0 ? "THE EIGENVALUE TEST" : "THE TEST OF VARIABLE " + std::to_string(t);
    layout::write(unit, kNote,
                  {layout::A("PERMUTE: " + std::to_string(pm.failed[t]) + " OF " + std::to_string(pm.b) +
                             " PERMUTED DATA SETS OF " + which + " COULD NOT BE ANALYSED: ITS P-VALUES REST ON THE OTHER " +
                             std::to_string(pm.b - pm.failed[t]))});
  }
}

}  // namespace analysis
