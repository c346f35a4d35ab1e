// Case weights: WEIGHT item names the item whose value is each sample's
// weight. The weight item takes no part in the analysis: the other items are
// analysed with every sample counted by its weight, and the weight item is
// put back into the item tables of the result (no variable, no categories)
// so that the result file keeps the layout of the data file's records.
//
// Result objects (written only with WEIGHT):
//   WITEM  ISCL   the weight item
//   WTOT   SSCL   the samples' total weight
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "analysis/analysis.h"
#include "analysis/input/checks.h"
#include "analysis/options/items.h"
#include "layout/layout.h"
#include "store/store.h"

namespace analysis {

namespace {

std::string str(int64_t v) { return std::to_string(v); }

template <class T>
void erase_at(std::vector<T>& v, size_t k) {
  if (k < v.size()) v.erase(v.begin() + static_cast<std::ptrdiff_t>(k));
}

}  // namespace

// The settings without the excluded items (ascending): their levels,
// variables, codes and treatments go; a variable number that only excluded
// items held is closed up (the variables above it move down), so that the
// default "item j is variable j" stays without gaps.
Settings without_items(const Settings& s, const std::vector<int32_t>& out) {
  Settings r = s;
  std::vector<char> gone(static_cast<size_t>(s.nitem), 0);
  for (int32_t j : out) gone[static_cast<size_t>(j - 1)] = 1;
  std::vector<int32_t> kept_vars, lost_vars;
  for (int32_t j = 0; j < s.nitem; ++j) (gone[static_cast<size_t>(j)] ? lost_vars : kept_vars).push_back(s.variable[static_cast<size_t>(j)]);
  std::vector<int32_t> closed;  // variable numbers held by excluded items only
  for (int32_t v : lost_vars)
    if (std::find(kept_vars.begin(), kept_vars.end(), v) == kept_vars.end() &&
        std::find(closed.begin(), closed.end(), v) == closed.end())
      closed.push_back(v);
  for (auto it = out.rbegin(); it != out.rend(); ++it) {
    const auto k = static_cast<size_t>(*it - 1);
    erase_at(r.level, k);
    erase_at(r.spline, k);
    erase_at(r.variable, k);
    erase_at(r.missing, k);
    erase_at(r.treatment, k);
    erase_at(r.names, k);
    erase_at(r.header_names, k);
    erase_at(r.column, k);
    erase_at(r.missing_ranges, k);
    erase_at(r.level_given, k);
    erase_at(r.item_labels, k);
  }
  for (int32_t& v : r.variable) {
    int32_t below = 0;
    for (int32_t c : closed) below += c < v ? 1 : 0;
    v -= below;
  }
  r.labels.clear();
  r.nitem = s.nitem - static_cast<int32_t>(out.size());
  r.weight = 0;
  r.supplementary.clear();
  r.boot_b = s.boot_b;
  return r;
}

// Puts an excluded item back into the item tables of a result analysed
// without it: no variable (0), level numeric (it owns no categories), no
// number among the numerical items; the item numbers of the categories
// after it move up (the numerical items are numbered as in the script by
// the analysis itself).
namespace {

void insert_item(Result& r, int32_t wi, int32_t n) {
  const auto k = static_cast<std::ptrdiff_t>(wi - 1);
  const auto at = [&](std::vector<int32_t>& v, int32_t x) {
    if (static_cast<std::ptrdiff_t>(v.size()) >= k) v.insert(v.begin() + k, x);
  };
  const int32_t prev = wi > 1 && !r.idi.empty() ? r.idi[static_cast<size_t>(wi - 2)] : 0;
  at(r.idva, 0);
  at(r.idvb, static_cast<int32_t>(Level::Numeric));
  at(r.idi, prev);
  at(r.idj, 0);
  at(r.nmiss, 0);
  at(r.mist, 0);
  at(r.nobs, n);
  for (int32_t& j : r.cat_item)
    if (j >= wi) ++j;
  r.nitem += 1;
}

}  // namespace

void insert_items(Result& r, const std::vector<int32_t>& out, int32_t n, int32_t weight) {
  for (int32_t j : out) insert_item(r, j, n);
  r.weight_item = weight;
}

bool weight_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w) {
  if (cmd != "WEIGHT") return false;
  if (w.size() < 2) throw Error("WEIGHT NEEDS 1 VALUE");
  if (w.size() > 2) throw Error("TOO MANY WORDS FOR WEIGHT: " + w[2]);
  std::string word = w[1];
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (word == "NONE") {  // no case weights, whatever the data file names
    s.weight = 0;
    s.weight_given = true;
    return true;
  }
  if (s.nitem < 1) throw Error("ITEMS MUST BE GIVEN BEFORE WEIGHT");
  const int32_t item = integer_value(cmd, w[1]);
  if (item < 1 || item > s.nitem)
    throw Error("BAD VALUE FOR WEIGHT: ITEM " + w[1] + " IS OUTSIDE 1 TO " + str(s.nitem));
  s.weight = item;
  s.weight_given = true;
  // The later command wins: a supplementary item named here is the weight item now.
  if (static_cast<size_t>(item - 1) < s.supplementary.size()) s.supplementary[static_cast<size_t>(item - 1)] = 0;
  return true;
}

float checked_weight(const Settings& s, int64_t record, float v) {
  if (!std::isfinite(v) || v < 0)
    throw Error("BAD WEIGHT IN RECORD " + str(record) + " OF DATA FILE " + s.data_file + ": ITEM " + str(s.weight) +
                " HOLDS " + std::to_string(v) + ", A WEIGHT MUST BE A FINITE VALUE OF 0 OR MORE");
  return v;
}

void check_total_weight(const Settings& s, double total) {
  // The total weight is stored (WTOT) and divides every frequency and
  // correlation as a 32-bit real: it must be one.
  if (std::isfinite(static_cast<float>(total))) return;
  char text[32];
  std::snprintf(text, sizeof text, "%.3E", total);
  throw Error("THE TOTAL WEIGHT " + std::string(text) + " OF ITEM " + str(s.weight) + " IN DATA FILE " + s.data_file +
              " IS BEYOND THE LARGEST 32-BIT REAL 3.403E+38: RESCALE THE WEIGHTS (DIVIDE THEM BY A POWER OF TEN)");
}

void check_weight_item(const Settings& s) {
  const int32_t wi = s.weight;
  if (wi < 0 || wi > s.nitem) throw Error("WEIGHT ITEM " + str(wi) + " IS OUTSIDE 1 TO " + str(s.nitem));
  if (wi > 0 && static_cast<size_t>(wi - 1) < s.missing.size() && !s.missing[static_cast<size_t>(wi - 1)].empty())
    throw Error("ITEM " + str(wi) + " IS THE WEIGHT ITEM AND TAKES NO MISSING CODES: REMOVE ITS MISSING LINE");
  if (wi > 0 && static_cast<size_t>(wi - 1) < s.supplementary.size() && s.supplementary[static_cast<size_t>(wi - 1)])
    throw Error("ITEM " + str(wi) + " IS THE WEIGHT ITEM AND CANNOT BE SUPPLEMENTARY");
  if (static_cast<int32_t>(excluded_items(s).size()) >= s.nitem)
    throw Error("NO ITEM IS LEFT TO ANALYSE: THE WEIGHT AND SUPPLEMENTARY ITEMS ARE ALL " + str(s.nitem) + " ITEMS");
}

std::vector<float> case_weights(const Settings& s, const RawData& d) {
  std::vector<float> wt;
  if (s.weight == 0) return wt;
  wt.reserve(static_cast<size_t>(d.n));
  for (int32_t t = 1; t <= d.n; ++t) wt.push_back(checked_weight(s, t, d.at(t, s.weight)));
  double total = 0;
  for (const float v : wt) total += v;
  check_total_weight(s, total);
  return wt;
}

std::vector<int32_t> excluded_items(const Settings& s) {
  std::vector<int32_t> out;
  for (int32_t j = 1; j <= s.nitem; ++j) {
    const bool sup = static_cast<size_t>(j - 1) < s.supplementary.size() && s.supplementary[static_cast<size_t>(j - 1)];
    if (j == s.weight || sup) out.push_back(j);
  }
  return out;
}

Result analyse(const Settings& s, const RawData& d, const ProgressFn& progress, const DataFn& on_data) {
  const std::vector<int32_t> out = excluded_items(s);
  // Before the optimisation: room for the report of the result file with
  // every object it will hold (those of the survey, weight, supplementary
  // and bootstrap commands included), so that the size a refusal names is
  // the size the report needs.
  const auto check_room = [&](const Result& full) {
    if (full.ncat < 0) return;
    const int64_t results = words_needed(full.nitem, full.nvar, full.ncat, full.nitmp, full.nr) +
                            survey_words(s, full) + weight_words(s) +
                            supplementary_words_before(s, d, full.nvar, full.nr) +
                            (s.boot_b > 0 ? bootstrap_words_for(full.ncat, full.nvar, full.nr) : 0) +
                            (s.perm_b > 0 ? permutation_words_for(full.nvar) : 0) + spline_words(s, full);
    check_report_room_of(results, full.n, full.nitem, full.nvar, full.ncat, full.nitmp, full.nr);
  };
  if (out.empty()) {
    // Every weight 1: the analysis keeps no weight per sample; only the
    // bootstrap's draws need the weights spelled out.
    const DataFn data = [&](const Result& part) {
      check_room(part);
      if (on_data) on_data(part);
    };
    Result r = analyse_weighted(s, d, {}, {}, progress, data);
    if (s.boot_b > 0) run_bootstrap(s, d, std::vector<float>(static_cast<size_t>(std::max(d.n, 0)), 1.0f), r);
    // Permuted data sets are analysed without weights, as the data are.
    run_permutation(s, d, {}, r);
    return r;
  }
  const int32_t wi = s.weight;
  if (d.nitem != s.nitem) throw Error("THE DATA HOLD " + str(d.nitem) + " ITEMS, ITEMS SAYS " + str(s.nitem));
  check_survey(s);
  check_weight_item(s);
  const std::vector<float> wt =
      wi > 0 ? case_weights(s, d) : std::vector<float>(static_cast<size_t>(std::max(d.n, 0)), 1.0f);

  const Settings s2 = without_items(s, out);
  std::vector<char> gone(static_cast<size_t>(s.nitem), 0);
  for (int32_t j : out) gone[static_cast<size_t>(j - 1)] = 1;
  RawData d2;
  d2.n = d.n;
  d2.nitem = s2.nitem;
  d2.values.reserve(static_cast<size_t>(d.n) * static_cast<size_t>(d2.nitem));
  for (int32_t t = 1; t <= d.n; ++t)
    for (int32_t j = 1; j <= s.nitem; ++j)
      if (!gone[static_cast<size_t>(j - 1)]) d2.values.push_back(d.at(t, j));
  std::vector<int32_t> itemno;
  for (int32_t j = 1; j <= s.nitem; ++j)
    if (!gone[static_cast<size_t>(j - 1)]) itemno.push_back(j);

  // The report of the result file holds the weight item too: its room is
  // checked again with every item before the optimisation starts.
  const DataFn data = [&](const Result& part) {
    Result full = part;
    insert_items(full, out, d.n, wi);
    check_room(full);
    if (on_data) on_data(full);
  };
  Result r = analyse_weighted(s2, d2, wt, itemno, progress, data);
  run_bootstrap(s2, d2, wt, r);
  run_permutation(s2, d2, wt, r);
  insert_items(r, out, d.n, wi);
  quantify_supplementary(s, d, wt, r);
  return r;
}

int64_t weight_words(const Settings& s) { return s.weight == 0 ? 0 : 2 * 5; }  // two scalars of 5 words

void store_weight(const Settings& s, const Result& r) {
  if (s.weight == 0) return;
  store::mxalis("WITEM", r.weight_item);
  if (!store::object_info("WITEM").found) throw Error("CANNOT STORE OBJECT WITEM IN THE WORK AREA");
  store::mxalss("WTOT", static_cast<float>(r.wn));
  if (!store::object_info("WTOT").found) throw Error("CANNOT STORE OBJECT WTOT IN THE WORK AREA");
}

}  // namespace analysis
