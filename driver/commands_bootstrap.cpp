// LBOOT: the bootstrap intervals of the loaded results (NBOOT, BFAIL, BSEED,
// BSSE/BSLO/BSHI, BXSE/BXLO/BXHI, BESE/BELO/BEHI) beside the estimates E, X
// and S (the current S, so after RVITEM the reversed one with its interval
// reversed too). The loadings and their intervals are shown in the
// orientation of PCADIM's components once they exist.
#include "driver/commands.h"
#include "layout/layout.h"
#include "store/store.h"
#include "writers/writers.h"

namespace driver {

Outcome cmd_lboot(RunState& st) {
  const store::ObjectInfo nboot = store::object_info("NBOOT");
  if (!nboot.found) {
    layout::write_list(kLpdd, {layout::A("THE RESULT FILE HOLDS NO BOOTSTRAP RESULTS")});
    return Outcome::Done;
  }
  int32_t b = -1, failed = -1, seed = 0;
  if (nboot.type == store::kIscl) store::mxgtis("NBOOT", b);
  const store::ObjectInfo bfail = store::object_info("BFAIL");
  if (bfail.found && bfail.type == store::kIscl) store::mxgtis("BFAIL", failed);
  const store::ObjectInfo bseed = store::object_info("BSEED");
  if (bseed.found && bseed.type == store::kIscl) store::mxgtis("BSEED", seed);
  read_count("NVAR", st.nvar);
  read_count("NR", st.nr);
  read_count("NCAT", st.ncat);
  read_count("NITEM", st.nitem);
  Checks chk;
  chk.require(b >= 1, "NBOOT");
  chk.require(failed >= 0 && failed <= b, "BFAIL");
  chk.require(bseed.found && bseed.type == store::kIscl, "BSEED");
  chk.count("NVAR", st.nvar);
  chk.count("NR", st.nr);
  chk.count("NCAT", st.ncat);
  chk.count("NITEM", st.nitem);
  const int64_t nv = st.nvar, nx = times(st.nvar, st.nr), nc = st.ncat;
  const auto e = chk.reals(look_up("E"), nv);
  const auto ese = chk.reals(look_up("BESE"), nv);
  const auto elo = chk.reals(look_up("BELO"), nv);
  const auto ehi = chk.reals(look_up("BEHI"), nv);
  const auto x = chk.reals(look_up("X"), nx);
  const auto xse = chk.reals(look_up("BXSE"), nx);
  const auto xlo = chk.reals(look_up("BXLO"), nx);
  const auto xhi = chk.reals(look_up("BXHI"), nx);
  const auto itm = chk.ints(look_up("ITEM"), nc);
  chk.in_range(itm, nc, 1, st.nitem, "ITEM");
  const auto val = chk.reals(look_up("VAL"), nc);
  const auto s = chk.reals(look_up("S"), nc);
  const auto sse = chk.reals(look_up("BSSE"), nc);
  const auto slo = chk.reals(look_up("BSLO"), nc);
  const auto shi = chk.reals(look_up("BSHI"), nc);
  const auto rev = chk.reals(look_up("RVFL"), st.nitem);
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return Outcome::Done;
  }
  // A turned dimension turns its estimates, and its interval with its ends
  // exchanged; the standard errors stay.
  const Orientation o = dimension_signs(st, st.nr);
  store::RealBuffer tx(static_cast<int32_t>(nx)), tlo(static_cast<int32_t>(nx)), thi(static_cast<int32_t>(nx));
  for (int32_t d = 1; d <= st.nr; ++d) {
    const bool turn = o.sign[static_cast<size_t>(d - 1)] < 0;
    for (int32_t v = 1; v <= st.nvar; ++v) {
      const int32_t k = (d - 1) * st.nvar + v;
      tx.set(k, turn ? -x.get(k) : x.get(k));
      tlo.set(k, turn ? -xhi.get(k) : xlo.get(k));
      thi.set(k, turn ? -xlo.get(k) : xhi.get(k));
    }
  }
  writers::dslboot(kLpdd, b, failed, seed, o.known, st.nvar, st.nr, st.ncat, e, ese, elo, ehi, tx.view(), xse,
                   tlo.view(), thi.view(), itm, val, s, sse, slo, shi, rev);
  // ROTATE turns the loadings of LLOD, not these.
  if (st.rotation.active())
    layout::write_list(kLpdd, {layout::A("NOTE: THE LOADINGS ABOVE ARE UNROTATED; ROTATE DOES NOT APPLY TO THEM")});
  return Outcome::Done;
}

}  // namespace driver
