// Listings of the loaded results: the overview of the input data (ITEM),
// the cross-category frequencies (LCROSS), the correlations (LCOV, DCOV),
// the category scores (LSCA, DSCA) and the whole object store (DUMPALL).
#include <optional>

#include "driver/commands.h"
#include "driver/csv.h"
#include "store/store.h"
#include "layout/layout.h"
#include "writers/writers.h"

namespace driver {

// Looks everything up first, then checks it in one pass. The listing is written only when every
// checked array passes; otherwise the failure is reported and the command still ends with Done,
// not Abort.
Outcome cmd_item(RunState& st) {
  // The counts come first because the checks below measure each array against them.
  read_count("NITEM", st.nitem);
  read_count("NCAT", st.ncat);
  read_count("NITMP", st.nitmp);
  const Found idi = look_up("IDI");
  const Found idva = look_up("IDVA");
  const Found idvb = look_up("IDVB");
  const Found item = look_up("ITEM");
  const Found val = look_up("VAL");
  const Found c = look_up("C");
  const Found idj = look_up("IDJ");
  const Found rmx = look_up("RMX");
  const Found rsx = look_up("RSX");
  const Found idxvl = look_up("IDXVL");
  const Found rvfl = look_up("RVFL");
  const Found idx2 = look_up("IDX2");

  Checks chk;
  chk.count("NITEM", st.nitem);
  chk.count("NCAT", st.ncat);
  chk.count("NITMP", st.nitmp);
  const auto lev = chk.ints(idvb, st.nitem);
  const auto itm = chk.ints(item, st.ncat);
  const auto values = chk.reals(val, st.ncat);
  const auto freq = chk.reals(c, st.ncat);
  // Means, variances and numeric identifiers have NITMP entries, while levels and reversal flags
  // have NITEM; the two counts must not be swapped.
  const auto mean = chk.reals(rmx, st.nitmp);
  const auto var = chk.reals(rsx, st.nitmp);
  const auto numid = chk.ints(idxvl, st.nitmp);
  const auto rev = chk.reals(rvfl, st.nitem);
  const auto order = chk.ints(idx2, st.ncat);
  // IDX2 holds category numbers that serve as subscripts counted from 1. With NCAT = 5, an entry
  // of 0 or 6 fails here, before it can reach outside the category arrays.
  chk.in_range(order, st.ncat, 1, st.ncat, "IDX2");
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return Outcome::Done;
  }
  // IDI, IDVA and IDJ travel along unread.
  writers::dslp21(kLpdd, st.nitem, st.ncat, ints_or_empty(idi), ints_or_empty(idva), lev, itm, values, freq,
                  st.nitmp, ints_or_empty(idj), mean, var, numid, rev, order);
  return Outcome::Done;
}

Outcome cmd_lcross(RunState& st) {
  const Found b = look_up("B");
  const Found c = look_up("C");
  read_count("NCAT", st.ncat);

  Checks chk;
  chk.count("NCAT", st.ncat);
  // B is a full square over the categories: NCAT = 200 asks for 40000 values, against 200 for C.
  const auto cross = chk.reals(b, times(st.ncat, st.ncat));
  const auto freq = chk.reals(c, st.ncat);
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return Outcome::Done;
  }
  writers::dslpcr(kLpdd, st.ncat, freq, cross);
  return Outcome::Done;
}

namespace {

// The correlation matrix V (NITEM rows by NVAR columns), made symmetric in
// place; nothing when it cannot serve (the run log says why).
std::optional<store::RealView> symmetric_correlations(RunState& st) {
  read_count("NVAR", st.nvar);
  read_count("NITEM", st.nitem);
  const Found v = look_up("V");

  Checks chk;
  chk.count("NVAR", st.nvar);
  chk.count("NITEM", st.nitem);
  // The leading dimension NITEM must hold the NVAR rows of the matrix.
  if (chk.ok()) chk.require(st.nvar <= st.nitem, "V");
  // The columns are NITEM apart, so the size asked for is not NVAR squared: 10 items and 4
  // variables need 40 values, though only a 4 by 4 block is used.
  const auto corr = chk.reals(v, times(st.nitem, st.nvar));
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return std::nullopt;
  }
  // This writes through the view into V, so it must wait until the checks have passed.
  writers::dsscov(st.nitem, st.nvar, corr);
  return corr;
}

}  // namespace

Outcome cmd_lcov(RunState& st) {
  const std::optional<store::RealView> corr = symmetric_correlations(st);
  if (!corr) return Outcome::Done;
  st.set_title("CORRELATIONS BETWEEN ITEMS");
  layout::write_list(kLpdd, {layout::A(" ")});
  layout::write_list(kLpdd, {layout::A("NOTE: CORRELATIONS ARE NOT REVERSED BY "), layout::A("RVITEM COMMAND.")});
  // NITEM is passed as the leading dimension, followed by NVAR for both rows and columns.
  writers::wrtabx(kLpdd, st.nitem, st.nvar, st.nvar, *corr, st.title_text(), 3);
  return Outcome::Done;
}

Outcome cmd_dcov(RunState& st) {
  const std::optional<store::RealView> corr = symmetric_correlations(st);
  if (!corr) return Outcome::Done;
  // The output step follows the matrix check, so a bad V ends the command before any output file
  // is dealt with. A failure here aborts, unlike bad data.
  if (!output_file_step(st)) return Outcome::Abort;
  if (st.csv) {
    csv_dcov(st, *corr);
    return Outcome::Done;
  }
  writers::dsdout(kErdd, kOutdd, st.outfm, st.nitem, st.nvar, st.nvar, *corr, 2);
  return Outcome::Done;
}

namespace {

// The arrays the category score commands share, as views. They may be used only when ok is true;
// it starts false, so an early return counts as failure.
struct ScaleArrays {
  bool ok = false;
  store::IntView itm, order;
  store::RealView val, ti, s;
};

ScaleArrays scale_arrays(RunState& st) {
  read_count("NITEM", st.nitem);
  read_count("NCAT", st.ncat);
  int32_t nitmc = 0;
  read_count("NITMC", nitmc);
  look_up("IDI");
  look_up("IDVB");
  const Found item = look_up("ITEM");
  look_up("T");
  const Found ti = look_up("TI");
  const Found s = look_up("S");
  const Found val = look_up("VAL");
  const Found idx2 = look_up("IDX2");

  ScaleArrays a;
  Checks chk;
  // Only NCAT needs checking, since each array checked here has one entry per category.
  chk.count("NCAT", st.ncat);
  a.itm = chk.ints(item, st.ncat);
  a.val = chk.reals(val, st.ncat);
  a.s = chk.reals(s, st.ncat);
  a.order = chk.ints(idx2, st.ncat);
  chk.in_range(a.order, st.ncat, 1, st.ncat, "IDX2");
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    // Some views may already be set at this point, so callers must test ok and not whether a view
    // is empty.
    return a;
  }
  a.ti = reals_or_empty(ti);  // handed on, never read
  a.ok = true;
  return a;
}

}  // namespace

Outcome cmd_lsca(RunState& st) {
  const ScaleArrays a = scale_arrays(st);
  if (!a.ok) return Outcome::Done;
  writers::dslsca(kLpdd, st.ncat, a.itm, a.val, a.ti, a.s, a.order);
  return Outcome::Done;
}

Outcome cmd_dsca(RunState& st) {
  const ScaleArrays a = scale_arrays(st);
  if (!a.ok) return Outcome::Done;
  // Reached only with valid arrays; both the CSV and the fixed layout branch below depend on this
  // step.
  if (!output_file_step(st)) return Outcome::Abort;
  if (st.csv) {
    csv_dsca(st, a.itm, a.val, a.s, a.order);
    return Outcome::Done;
  }
  writers::dsdsca(kOutdd, st.ncat, a.itm, a.val, a.ti, a.s, a.order);
  return Outcome::Done;
}

Outcome cmd_dumpall(RunState&) {
  store::mxmona();
  return Outcome::Done;
}

}  // namespace driver
