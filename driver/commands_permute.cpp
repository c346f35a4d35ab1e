// LPERM and DPERM: the permutation test of the loaded results. For each
// dimension the observed eigenvalue, its p-value and the 95th percentile of
// the eigenvalues of data sets whose items were permuted independently; for
// each variable its variance accounted for over the NR dimensions and the
// p-value against data sets in which its own items were permuted. A figure
// no data set produced is saved as NaN and shown as "n/a" (an empty CSV
// field), never as a number.
#include <cmath>
#include <string>

#include "driver/commands.h"
#include "driver/csv.h"
#include "driver/graphics_data.h"
#include "driver/permutation.h"
#include "layout/layout.h"
#include "store/store.h"
#include "writers/writers.h"

namespace driver {

namespace {

constexpr std::string_view kMsgNoPermutation = "THE RESULT FILE HOLDS NO PERMUTATION TEST RESULTS";

// The real array `name` of exactly n elements, into `out`; false otherwise.
bool exact(std::string_view name, int32_t n, std::vector<float>& out) {
  const store::RealView v = exact_reals(name, n);
  if (v.empty()) return false;
  for (int32_t i = 1; i <= n; ++i) out.push_back(v.get(i));
  return true;
}

// One statistic in a 12-character column: F12.5, or "n/a" right-aligned
// where the value is no number.
std::string stat_field(float v) {
  static const layout::Format kField("(F12.5)");
  if (std::isnan(v)) return "         n/a";
  return layout::format_to_string(kField, {layout::R(v)});
}

std::string csv_stat(float v) { return std::isnan(v) ? std::string() : csv_number(v); }

// Found and usable, or the message already given: nothing to do.
std::optional<PermutationResults> results_or_report(RunState& st, bool on_listing) {
  std::string bad;
  auto r = permutation_results(st, bad);
  if (r) return r;
  if (!bad.empty()) {
    report_invalid(st, bad);
  } else if (on_listing) {
    layout::write_list(kLpdd, {layout::A(std::string(kMsgNoPermutation))});
  } else {
    log_line(kMsgNoPermutation);
    command_failed(st);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PermutationResults> permutation_results(RunState& st, std::string& bad) {
  bad.clear();
  const store::ObjectInfo nperm = store::object_info("NPERM");
  if (!nperm.found) return std::nullopt;
  PermutationResults r;
  const auto fail = [&bad](std::string_view name) {
    bad = std::string(name);
    return std::nullopt;
  };
  if (nperm.type != store::kIscl) return fail("NPERM");
  store::mxgtis("NPERM", r.b);
  if (r.b < 1) return fail("NPERM");
  const store::ObjectInfo pseed = store::object_info("PSEED");
  if (!pseed.found || pseed.type != store::kIscl) return fail("PSEED");
  store::mxgtis("PSEED", r.seed);
  read_count("NVAR", st.nvar);
  read_count("NR", st.nr);
  read_count("NITEM", st.nitem);
  Checks chk;
  chk.count("NVAR", st.nvar);
  chk.count("NR", st.nr);
  chk.count("NITEM", st.nitem);
  if (!chk.ok()) return fail(chk.failed());
  if (st.nvar < 1 || st.nvar > st.nitem) return fail("NVAR");
  if (st.nr < 1 || st.nr > st.nvar) return fail("NR");
  r.nr = st.nr;
  const int32_t nv = st.nvar;
  const Found pfail = look_up_quiet("PFAIL");
  const store::IntView failed = ints_or_empty(pfail);
  if (pfail.info.type != store::kIary || pfail.info.n != nv + 1 || failed.size() != nv + 1) return fail("PFAIL");
  for (int32_t t = 1; t <= nv + 1; ++t) {
    if (failed.get(t) < 0 || failed.get(t) > r.b) return fail("PFAIL");
    r.failed.push_back(failed.get(t));
  }
  if (!exact("PEVO", nv, r.e_obs)) return fail("PEVO");
  if (!exact("PEVP", nv, r.e_p)) return fail("PEVP");
  if (!exact("PEVQ", nv, r.e_q95)) return fail("PEVQ");
  if (!exact("PVVO", nv, r.v_obs)) return fail("PVVO");
  if (!exact("PVVP", nv, r.v_p)) return fail("PVVP");
  // The items of each variable by name, when the item table tells them.
  r.items.assign(static_cast<size_t>(nv), std::string());
  const Found idva = look_up_quiet("IDVA");
  const store::IntView var = ints_or_empty(idva);
  if (var.size() >= st.nitem) {
    read_count("NCAT", st.ncat);
    const Names names = read_names(st.nitem, std::max(st.ncat, 0));
    for (int32_t j = 1; j <= st.nitem; ++j) {
      const int32_t v = var.get(j);
      if (v < 1 || v > nv) continue;
      std::string& s = r.items[static_cast<size_t>(v - 1)];
      s += (s.empty() ? "" : " ") + names.item_name(j);
    }
  }
  return r;
}

std::vector<double> permutation_percentiles(int64_t n) {
  const store::RealView q = exact_reals("PEVQ", n);
  std::vector<double> out;
  for (int32_t i = 1; i <= q.size(); ++i) {
    if (!std::isfinite(q.get(i))) return {};
    out.push_back(q.get(i));
  }
  return out;
}

Outcome cmd_lperm(RunState& st) {
  const auto r = results_or_report(st, true);
  if (!r) return Outcome::Done;
  static const layout::Format kTitle("(1H ,'PERMUTATION TEST:',I8,' PERMUTED DATA SETS A TEST, SEED',I11)");
  static const layout::Format kRule(
      "(1H ,'P-VALUE = (1 + PERMUTED VALUES AT LEAST THE OBSERVED) / (1 + DATA SETS ANALYSED)')");
  static const layout::Format kEHead("(1H ,'EIGENVALUES, EVERY ITEM PERMUTED:',I8,' DATA SETS ANALYSED')");
  static const layout::Format kECols("(1H ,'DIMENSION  EIGENVALUE     P-VALUE  PERMUTED 95%')");
  static const layout::Format kE("(1H ,I9,F12.5,2A12)");
  static const layout::Format kVHead("(1H ,'VARIABLES, EACH WITH ITS OWN ITEMS PERMUTED')");
  static const layout::Format kVNote("(1H ,'ACCOUNTED: SQUARED LOADINGS SUMMED OVER DIMENSIONS 1 TO',I4)");
  static const layout::Format kVCols("(1H ,'VARIABLE  ITEMS                 ACCOUNTED     P-VALUE  ANALYSED')");
  static const layout::Format kV("(1H ,I8,2X,A20,F11.5,A12,I10)");
  const auto separator = [] { layout::write_list(kLpdd, {layout::A(" ")}); };
  separator();
  layout::write(kLpdd, kTitle, {layout::I(r->b), layout::I(r->seed)});
  layout::write(kLpdd, kRule, {});
  separator();
  layout::write(kLpdd, kEHead, {layout::I(r->analysed(0))});
  layout::write(kLpdd, kECols, {});
  for (size_t k = 0; k < r->e_obs.size(); ++k)
    layout::write(kLpdd, kE, {layout::I(static_cast<int32_t>(k + 1)), layout::R(r->e_obs[k]),
                              layout::A(stat_field(r->e_p[k])), layout::A(stat_field(r->e_q95[k]))});
  separator();
  layout::write(kLpdd, kVHead, {});
  layout::write(kLpdd, kVNote, {layout::I(r->nr)});
  layout::write(kLpdd, kVCols, {});
  for (size_t v = 0; v < r->v_obs.size(); ++v) {
    std::string items = r->items[v];
    if (items.size() > 20) items = items.substr(0, 17) + "...";
    items.resize(20, ' ');  // left-aligned in its column
    layout::write(kLpdd, kV, {layout::I(static_cast<int32_t>(v + 1)), layout::A(items), layout::R(r->v_obs[v]),
                              layout::A(stat_field(r->v_p[v])), layout::I(r->analysed(v + 1))});
  }
  return Outcome::Done;
}

Outcome cmd_dperm(RunState& st) {
  const auto r = results_or_report(st, false);
  if (!r) return Outcome::Done;
  if (!output_file_step(st)) return Outcome::Abort;
  const auto nv = static_cast<int32_t>(r->e_obs.size());
  if (!st.csv) {
    // NVAR rows of the eigenvalue test (observed, p-value, permuted 95th
    // percentile), then NVAR rows of the variables (accounted for, p-value).
    store::RealBuffer e(3 * nv), v(2 * nv);
    for (int32_t k = 1; k <= nv; ++k) {
      const auto i = static_cast<size_t>(k - 1);
      e.set(k, r->e_obs[i]);
      e.set(nv + k, r->e_p[i]);
      e.set(2 * nv + k, r->e_q95[i]);
      v.set(k, r->v_obs[i]);
      v.set(nv + k, r->v_p[i]);
    }
    writers::dsdout(kErdd, kOutdd, st.outfm, nv, nv, 3, e.view(), 1);
    writers::dsdout(kErdd, kOutdd, st.outfm, nv, nv, 2, v.view(), 1);
    return Outcome::Done;
  }
  std::string text = "test,number,items,observed,p_value,permuted_95,analysed\r\n";
  for (int32_t k = 1; k <= nv; ++k) {
    const auto i = static_cast<size_t>(k - 1);
    text += "eigenvalue," + std::to_string(k) + ",," + csv_stat(r->e_obs[i]) + "," + csv_stat(r->e_p[i]) + "," +
            csv_stat(r->e_q95[i]) + "," + std::to_string(r->analysed(0)) + "\r\n";
  }
  for (int32_t k = 1; k <= nv; ++k) {
    const auto i = static_cast<size_t>(k - 1);
    text += "variable," + std::to_string(k) + "," + csv_field(r->items[i]) + "," + csv_stat(r->v_obs[i]) + "," +
            csv_stat(r->v_p[i]) + ",," + std::to_string(r->analysed(i + 1)) + "\r\n";
  }
  layout::write_bytes(kOutdd, text.data(), text.size());
  return Outcome::Done;
}

}  // namespace driver
