// LSUP: the supplementary items of the loaded results (NSUP, SUPI, SUPB,
// SUPK, SUPV, SUPC, SUPS, SUPR, SUPX; names from INAME and category labels
// from SUPL when they are there). The loadings are shown in the orientation
// of PCADIM's components once they exist.
#include <algorithm>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "layout/layout.h"
#include "store/store.h"
#include "writers/writers.h"

namespace driver {

// Lists the supplementary items on the list unit, or one line saying there are none when NSUP is
// absent. The objects are looked up and then tested through one Checks, where the counts come
// first because they size the arrays after them. The table is written only when all tests pass;
// otherwise the failing object is reported and the command still ends as Done.
Outcome cmd_lsup(RunState& st) {
  const store::ObjectInfo nsup_info = store::object_info("NSUP");
  if (!nsup_info.found) {
    layout::write_list(kLpdd, {layout::A("THE RESULT FILE HOLDS NO SUPPLEMENTARY ITEMS")});
    return Outcome::Done;
  }
  // Stays -1 when NSUP is not an integer scalar, so the test for at least 1 below fails under that
  // name.
  int32_t nsup = -1;
  read_count("NITEM", st.nitem);
  read_count("NVAR", st.nvar);
  read_count("NR", st.nr);
  if (nsup_info.type == store::kIscl) store::mxgtis("NSUP", nsup);
  const Found supi = look_up("SUPI");
  const Found supb = look_up("SUPB");
  const Found supk = look_up("SUPK");
  const Found supv = look_up("SUPV");
  const Found supc = look_up("SUPC");
  const Found sups = look_up("SUPS");
  const Found supr = look_up("SUPR");
  const Found supx = look_up("SUPX");

  Checks chk;
  chk.count("NITEM", st.nitem);
  chk.count("NVAR", st.nvar);
  chk.count("NR", st.nr);
  chk.require(nsup >= 1, "NSUP");
  const auto item = chk.ints(supi, nsup);
  chk.in_range(item, nsup, 1, st.nitem, "SUPI");
  const auto lev = chk.ints(supb, nsup);
  chk.in_range(lev, nsup, 0, 2, "SUPB");
  const auto cum = chk.ints(supk, nsup);
  // SUPK is cumulative, so its last element is the number of categories of all the items together:
  // 3, 5, 9 means 9, with 4 to 5 belonging to item 2. It is read only after the tests so far have
  // passed, and at least one element is asked for even when the total is 0.
  const int64_t ncat = chk.ok() ? std::max<int64_t>(cum.get(nsup), 1) : 1;
  const auto val = chk.reals(supv, ncat);
  chk.last_categories(cum, nsup, val.size(), "SUPK");
  const auto freq = chk.reals(supc, ncat);
  const auto s = chk.reals(sups, ncat);
  const auto corr = chk.reals(supr, times(nsup, st.nvar));
  const auto load = chk.reals(supx, times(nsup, st.nr));
  std::string names;
  const store::ObjectInfo iname = store::object_info("INAME");
  if (chk.ok() && iname.found) {
    const int64_t need = times(16, st.nitem);
    // INAME keeps 16 characters per item, and nd counts words of four characters: 10 items need n
    // of at least 160 and nd of at least 40.
    if (iname.type != store::kChar || iname.n < need || 4 * static_cast<int64_t>(iname.nd) < need) {
      chk.fail("INAME");
    } else {
      std::vector<char> all(static_cast<size_t>(iname.nd) * 4, ' ');
      store::mxgtch("INAME", all);
      names.assign(all.data(), static_cast<size_t>(need));
    }
  }
  std::string labels;
  const store::ObjectInfo supl = store::object_info("SUPL");
  if (chk.ok() && supl.found) {
    const int64_t need = times(24, val.size());
    if (supl.type != store::kChar || supl.n < need || 4 * static_cast<int64_t>(supl.nd) < need) {
      chk.fail("SUPL");
    } else {
      std::vector<char> all(static_cast<size_t>(supl.nd) * 4, ' ');
      store::mxgtch("SUPL", all);
      labels.assign(all.data(), static_cast<size_t>(need));
    }
  }
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return Outcome::Done;
  }
  // A turned dimension turns every supplementary item's loading on it.
  const Orientation o = dimension_signs(st, st.nr);
  // The signs are applied to a copy, so SUPX in the store keeps its own orientation.
  store::RealBuffer turned(static_cast<int32_t>(times(nsup, st.nr)));
  for (int32_t d = 1; d <= st.nr; ++d)
    for (int32_t i = 1; i <= nsup; ++i) {
      // Items run fastest: with nsup 3, item 2 on dimension 2 is element (2 - 1) * 3 + 2 = 5.
      const int32_t k = (d - 1) * nsup + i;
      turned.set(k, o.sign[static_cast<size_t>(d - 1)] < 0 ? -load.get(k) : load.get(k));
    }
  writers::dslsup(kLpdd, nsup, st.nvar, st.nr, o.known, names, labels, item, lev, cum, val, freq, s, corr,
                  turned.view());
  return Outcome::Done;
}

}  // namespace driver
