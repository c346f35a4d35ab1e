// Items outside the analysis in the report: a result file of an analysis
// with WEIGHT names its weight item in WITEM, one with SUPPLEMENTARY its
// supplementary items in SUPI. Those items belong to no variable (IDVA 0)
// and own no categories; the score step reads their values with each record
// but gives them no contribution (weight 0), and their item weights are 0.
// A result file without WITEM and SUPI reports exactly as before.
#include <algorithm>

#include "driver/commands.h"
#include "store/store.h"

namespace driver {

// Marks the items outside the analysis and keeps the variable numbers and item weights in step
// with those marks. The flags stand at item number minus 1, and an empty vector means that no item
// is outside, so the code that uses them tests the size before indexing. A command gets the flags
// first, checks IDVA against them, and clears the outside rows after the weights have been
// computed. A separate reader collects the weight item and the supplementary categories in full
// for reports; both readers return false with the object's name in `bad` when an object cannot
// serve.
bool excluded_items(int32_t nitem, std::vector<char>& out, std::string& bad) {
  out.clear();
  bad.clear();
  const store::ObjectInfo w = store::object_info("WITEM");
  const Found supi = look_up_quiet("SUPI");
  if (!w.found && !supi.info.found) return true;
  out.assign(static_cast<size_t>(std::max(nitem, 0)), 0);
  if (w.found) {
    int32_t value = -1;
    if (w.type == store::kIscl) store::mxgtis("WITEM", value);
    if (value < 1 || value > nitem) {
      bad = "WITEM";
      return false;
    }
    out[static_cast<size_t>(value - 1)] = 1;
  }
  if (supi.info.found) {
    Checks chk;
    // The count is taken from SUPI itself, not from NSUP. Another type gives -1, and the request
    // below still asks for at least one element.
    const int32_t ns = supi.info.type == store::kIary ? element_count(supi.info) : -1;
    const auto items = chk.ints(supi, std::max(ns, 1));
    chk.in_range(items, ns, 1, nitem, "SUPI");
    if (!chk.ok()) {
      bad = "SUPI";
      return false;
    }
    for (int32_t i = 1; i <= ns; ++i) out[static_cast<size_t>(items.get(i) - 1)] = 1;
  }
  return true;
}

// An outside item must hold 0 and any other item a variable from 1 to nvar: with nvar 4, a 5
// fails, and so does a 0 on an item without a flag. An earlier failure is left as it stands.
void Checks::variables(const store::IntView& v, int64_t n, int64_t nvar, const std::vector<char>& out) {
  if (!ok()) return;
  if (n > v.size()) {
    fail("IDVA");
    return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t x = v.get(i);
    const bool outside = static_cast<size_t>(i - 1) < out.size() && out[static_cast<size_t>(i - 1)];
    const bool good = outside ? x == 0 : x >= 1 && x <= nvar;
    if (!good) {
      fail("IDVA");
      return;
    }
  }
}

// Sets the weights of flagged items to 0 on each dimension of w, stored nitem by dim. It has to
// run after the step that fills w, or that step could overwrite the zeros. Empty flags leave w
// unchanged.
void clear_excluded_rows(const store::RealView& w, int32_t nitem, int32_t dim, const std::vector<char>& out) {
  for (int32_t j = 1; j <= nitem && static_cast<size_t>(j - 1) < out.size(); ++j)
    if (out[static_cast<size_t>(j - 1)])
      for (int32_t d = 1; d <= dim; ++d) w.put(j, d, nitem, 0.0f);
}

}  // namespace driver

namespace driver {

// Without NSUP the result is true with both sup_ vectors empty, so test their size before indexing
// by item. After false, `out` may already hold the weight item and should not be used.
bool outside_items(int32_t nitem, OutsideItems& out, std::string& bad) {
  out = {};
  bad.clear();
  if (const store::ObjectInfo w = store::object_info("WITEM"); w.found) {
    int32_t value = -1;
    if (w.type == store::kIscl) store::mxgtis("WITEM", value);
    if (value < 1 || value > nitem) {
      bad = "WITEM";
      return false;
    }
    out.weight = value;
  }
  const store::ObjectInfo nsup_info = store::object_info("NSUP");
  if (!nsup_info.found) return true;
  int32_t nsup = -1;
  if (nsup_info.type == store::kIscl) store::mxgtis("NSUP", nsup);
  Checks chk;
  chk.require(nsup >= 1, "NSUP");
  const auto item = chk.ints(look_up_quiet("SUPI"), nsup);
  chk.in_range(item, nsup, 1, nitem, "SUPI");
  const auto lev = chk.ints(look_up_quiet("SUPB"), nsup);
  chk.in_range(lev, nsup, 0, 2, "SUPB");
  const auto cum = chk.ints(look_up_quiet("SUPK"), nsup);
  const int64_t ncat = chk.ok() ? std::max<int64_t>(cum.get(nsup), 1) : 1;
  const auto val = chk.reals(look_up_quiet("SUPV"), ncat);
  chk.last_categories(cum, nsup, val.size(), "SUPK");
  const auto freq = chk.reals(look_up_quiet("SUPC"), ncat);
  const auto score = chk.reals(look_up_quiet("SUPS"), ncat);
  std::vector<char> labels;
  if (const store::ObjectInfo supl = store::object_info("SUPL"); chk.ok() && supl.found) {
    const int64_t need = times(24, ncat);
    if (supl.type != store::kChar || supl.n < need || 4 * static_cast<int64_t>(supl.nd) < need) {
      chk.fail("SUPL");
    } else {
      labels.assign(static_cast<size_t>(supl.nd) * 4, ' ');
      store::mxgtch("SUPL", labels);
    }
  }
  if (!chk.ok()) {
    bad = chk.failed();
    return false;
  }
  // A level of -1 marks an item that is not supplementary, since SUPB holds only 0 to 2.
  out.sup_level.assign(static_cast<size_t>(std::max(nitem, 0)), -1);
  out.sup_categories.assign(static_cast<size_t>(std::max(nitem, 0)), {});
  for (int32_t i = 1; i <= nsup; ++i) {
    const auto j = static_cast<size_t>(item.get(i) - 1);
    out.sup_level[j] = lev.get(i);
    // With SUPK 3, 5, 5 item 2 owns categories 4 to 5, while item 3 would start at 6, past its end
    // of 5, and gets none.
    const int32_t first = i == 1 ? 1 : cum.get(i - 1) + 1;
    for (int32_t c = first; c <= cum.get(i); ++c) {
      OutsideCategory oc{val.get(c), freq.get(c), score.get(c), {}};
      if (!labels.empty()) {
        // Labels are 24 characters each, so category 3 starts at offset 48. An all-blank label
        // ends up empty.
        oc.label.assign(labels.data() + static_cast<size_t>(c - 1) * 24, 24);
        while (!oc.label.empty() && oc.label.back() == ' ') oc.label.pop_back();
      }
      out.sup_categories[j].push_back(std::move(oc));
    }
  }
  return true;
}

}  // namespace driver
