// Survey data in the report: the table of item names, value labels and
// quantifications (LNAM), and the header lines and missing codes of the raw
// data file for the score step. The objects that carry them (INAME, CLAB,
// NHEAD, MIST, MISK, MISC, MISN) are optional: a result file without them
// reports exactly as one of an analysis without names, labels or missing
// codes; one that holds them in a shape the command cannot use is refused.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "driver/csv.h"
#include "driver/csv_data.h"
#include "store/store.h"
#include "layout/layout.h"
#include "writers/writers.h"

namespace driver {

namespace {

constexpr int64_t kNameChars = 16;
constexpr int64_t kLabelChars = 24;

// The first `need` characters of an optional text object: empty when it is
// absent; false when it is there but not a text of that length.
bool optional_text(std::string_view name, int64_t need, std::string& text) {
  text.clear();
  const store::ObjectInfo info = store::object_info(name);
  if (!info.found) return true;
  if (info.type != store::kChar || info.n < need || info.nd < 0 || 4 * static_cast<int64_t>(info.nd) < need)
    return false;
  std::vector<char> all(static_cast<size_t>(info.nd) * 4, ' ');
  store::mxgtch(name, all);
  text.assign(all.data(), static_cast<size_t>(need));
  return true;
}

}  // namespace

bool raw_codes(RunState& st, writers::RawCodes& codes, int32_t nitem) {
  codes = {};
  codes.names = item_names(nitem);
  const store::ObjectInfo nhead = store::object_info("NHEAD");
  if (nhead.found) {
    int32_t value = -1;
    if (nhead.type == store::kIscl) store::mxgtis("NHEAD", value);
    if (value < 0) {
      report_invalid(st, "NHEAD");
      return false;
    }
    codes.nhead = value;
  }
  const Found mist = look_up_quiet("MIST");
  const Found misk = look_up_quiet("MISK");
  const Found misc = look_up_quiet("MISC");
  if (!mist.info.found && !misk.info.found && !misc.info.found) return true;
  Checks chk;
  const auto treatment = chk.ints(mist, nitem);
  chk.in_range(treatment, nitem, 0, 2, "MIST");
  const auto cumulative = chk.ints(misk, nitem);
  const auto values = chk.reals(misc, 1);
  // Every item's codes lie inside MISC.
  chk.last_categories(cumulative, nitem, values.size(), "MISK");
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return false;
  }
  codes.mist = treatment;
  codes.misk = cumulative;
  codes.misc = values;
  return true;
}

namespace {

// The copies of the multiple nominal items: each shows the level MULTIPLE,
// and the first of an item has a line above it naming the item, its data
// column and its copies.
void multiple_groups(int32_t nitem, writers::NamOutside& shown) {
  const std::vector<std::string> base = copies_of(nitem);
  if (std::all_of(base.begin(), base.end(), [](const std::string& b) { return b.empty(); })) return;
  const store::IntView col = store::int_view(store::object_info("ICOL").data, nitem);
  shown.levels.resize(static_cast<size_t>(nitem));
  shown.groups.assign(static_cast<size_t>(nitem), std::string());
  const auto same = [&](int32_t a, int32_t b) {
    return !base[static_cast<size_t>(a - 1)].empty() && base[static_cast<size_t>(a - 1)] == base[static_cast<size_t>(b - 1)] &&
           col.get(a) == col.get(b);
  };
  for (int32_t j = 1; j <= nitem; ++j) {
    const auto k = static_cast<size_t>(j - 1);
    if (base[k].empty() || !shown.levels[k].empty()) continue;
    shown.levels[k] = "MULTIPLE";
    if (j > 1 && same(j - 1, j)) continue;
    int32_t copies = 0;
    for (int32_t i = j; i <= nitem && same(i, j); ++i) ++copies;
    shown.groups[k] = base[k] + ": MULTIPLE NOMINAL, DATA COLUMN " + std::to_string(col.get(j)) + ", " +
                      std::to_string(copies) + (copies == 1 ? " COPY" : " COPIES");
  }
}

// LNAM's table on the listing, or DNAM's rows of the items in a CSV file:
// number, name and level of each item, its variable, its missing count and
// its question text, whole.
Outcome names_table(RunState& st, bool csv) {
  read_count("NITEM", st.nitem);
  read_count("NCAT", st.ncat);
  const Found idvb = look_up("IDVB");
  const Found idva = look_up("IDVA");
  const Found idi = look_up("IDI");
  const Found val = look_up("VAL");
  const Found s = look_up("S");
  const Found misn = look_up_quiet("MISN");

  Checks chk;
  chk.count("NITEM", st.nitem);
  chk.count("NCAT", st.ncat);
  const auto lev = chk.ints(idvb, st.nitem);
  const auto var = chk.ints(idva, st.nitem);
  const auto last = chk.ints(idi, st.nitem);
  chk.last_categories(last, st.nitem, st.ncat, "IDI");
  const auto values = chk.reals(val, st.ncat);
  const auto score = chk.reals(s, st.ncat);
  store::IntView missing;
  if (misn.info.found) missing = chk.ints(misn, st.nitem);
  std::string names, labels;
  if (chk.ok() && !optional_text("INAME", times(kNameChars, st.nitem), names)) chk.fail("INAME");
  if (chk.ok() && !optional_text("CLAB", times(kLabelChars, st.ncat), labels)) chk.fail("CLAB");
  OutsideItems out;
  if (std::string bad; chk.ok() && !outside_items(st.nitem, out, bad)) chk.fail(bad);
  std::vector<std::string> splines;
  if (std::string bad; chk.ok() && !spline_levels(st.nitem, splines, bad)) chk.fail(bad);
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return Outcome::Done;
  }
  writers::NamOutside shown;
  if (out.any()) {
    shown.levels.assign(static_cast<size_t>(st.nitem), std::string());
    shown.extra.assign(static_cast<size_t>(st.nitem), {});
    if (out.weight != 0) shown.levels[static_cast<size_t>(out.weight - 1)] = "WEIGHT  ";
    static constexpr std::array<std::string_view, 3> kLevels = {"NOMINAL ", "ORDINAL ", "NUMERIC "};
    for (size_t j = 0; j < out.sup_level.size(); ++j) {
      if (out.sup_level[j] < 0) continue;
      shown.levels[j] = std::string(kLevels[static_cast<size_t>(out.sup_level[j])]);
      for (const OutsideCategory& c : out.sup_categories[j]) shown.extra[j].push_back({c.value, c.label, c.score});
    }
  }
  if (!splines.empty()) {
    // A spline item's column shows SPL ORD or SPL NOM; DNAM's file its whole level.
    shown.levels.resize(static_cast<size_t>(st.nitem));
    for (size_t j = 0; j < splines.size(); ++j)
      if (!splines[j].empty() && shown.levels[j].empty())
        shown.levels[j] = csv ? splines[j] : splines[j].rfind("spline ordinal", 0) == 0 ? "SPL ORD " : "SPL NOM ";
  }
  shown.questions = question_texts(st.nitem);
  multiple_groups(st.nitem, shown);
  if (!csv) {
    writers::dslnam(kLpdd, st.nitem, names, lev, var, missing, last, values, labels, score, shown);
    return Outcome::Done;
  }
  if (!output_file_step(st)) return Outcome::Abort;
  const std::vector<std::string> whole = item_names(st.nitem);
  static constexpr std::array<std::string_view, 3> kLevelWords = {"nominal", "ordinal", "numeric"};
  std::vector<std::vector<std::string>> rows{{"item", "name", "level", "variable", "missing", "question"}};
  for (int32_t j = 1; j <= st.nitem; ++j) {
    const auto k = static_cast<size_t>(j - 1);
    std::string level = lev.get(j) >= 0 && lev.get(j) <= 2 ? std::string(kLevelWords[static_cast<size_t>(lev.get(j))])
                                                           : std::string("undefined");
    if (k < shown.levels.size() && !shown.levels[k].empty()) {
      level = shown.levels[k];
      while (!level.empty() && level.back() == ' ') level.pop_back();
      for (char& c : level) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    rows.push_back({std::to_string(j), k < whole.size() && !whole[k].empty() ? whole[k] : "ITEM" + std::to_string(j),
                    level, std::to_string(var.get(j)), std::to_string(missing.size() == 0 ? 0 : missing.get(j)),
                    k < shown.questions.size() ? shown.questions[k] : std::string()});
  }
  csv_table(rows);
  return Outcome::Done;
}

}  // namespace

bool spline_levels(int32_t nitem, std::vector<std::string>& levels, std::string& bad) {
  levels.clear();
  const store::ObjectInfo spln = store::object_info("SPLN");
  if (!spln.found) return true;
  bad = "SPLN";
  if (spln.type != store::kIary || spln.n != 3 * static_cast<int64_t>(nitem)) return false;
  const store::ObjectInfo splk = store::object_info("SPLK");
  if (splk.found && splk.type != store::kSary) {
    bad = "SPLK";
    return false;
  }
  const int64_t nknots = splk.found ? splk.n : 0;
  int64_t used = 0;
  levels.assign(static_cast<size_t>(nitem), std::string());
  for (int32_t j = 1; j <= nitem; ++j) {
    int32_t kind = 0, degree = 0, knots = 0;
    store::mxgtie("SPLN", 3 * j - 2, kind);
    store::mxgtie("SPLN", 3 * j - 1, degree);
    store::mxgtie("SPLN", 3 * j, knots);
    if (kind == 0 && degree == 0 && knots == 0) continue;
    if (kind < 1 || kind > 2 || degree < 1 || degree > 3 || knots < 0 || used + knots > nknots) return false;
    std::string text = std::string(kind == 2 ? "spline ordinal" : "spline nominal") + " degree " + std::to_string(degree);
    text += knots == 0 ? " no knots" : " knots";
    for (int32_t k = 1; k <= knots; ++k) {
      float v = 0;
      store::mxgtse("SPLK", static_cast<int32_t>(used) + k, v);
      char field[32];
      std::snprintf(field, sizeof field, " %g", static_cast<double>(v));
      text += field;
    }
    used += knots;
    levels[static_cast<size_t>(j - 1)] = text;
  }
  if (used != nknots) return false;
  bad.clear();
  return true;
}

Outcome cmd_lnam(RunState& st) { return names_table(st, false); }

Outcome cmd_dnam(RunState& st) { return names_table(st, true); }

}  // namespace driver
