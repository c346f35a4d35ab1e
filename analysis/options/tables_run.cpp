// The analysis through its tables: a data file analysed as it is read
// (keeping no record), SAVE TABLES (the tables of a data file as a file)
// and DATA TABLES (the analysis of the sum of tables files).
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "analysis/analysis.h"
#include "analysis/input/checks.h"
#include "analysis/input/statdata.h"
#include "analysis/input/tables_file.h"
#include "analysis/model/tables.h"
#include "analysis/options/items.h"

namespace analysis {

namespace {

std::string str(int64_t v) { return std::to_string(v); }

// What one pass over the records gives: the tables of every item of the
// data (the weight item marked, taking no part in them), and the observed
// values (of a weight above 0) of the numerical items that are analysed,
// for the notes on values far from their item's others.
struct Pass {
  Tables t;
  std::vector<int32_t> numeric;  // 0-based items
  std::vector<std::vector<float>> xs, ws;
  std::vector<std::vector<int32_t>> at;
};

// Reads the data file of s (or, when `whole` is given, its records read
// whole before) once into tables. The settings become those the analysis
// runs with, as the readers leave them.
Pass read_pass(Settings& s, int unit, const RawData* whole) {
  const int32_t wi = s.weight;
  const bool csv = csv_format(s);
  Pass pass;
  std::vector<TableItem> items = table_items(s, {});
  if (wi > 0) items[static_cast<size_t>(wi - 1)].weight = true;
  std::vector<int32_t> columns(static_cast<size_t>(s.nitem));
  for (int32_t j = 0; j < s.nitem; ++j) columns[static_cast<size_t>(j)] = j;
  // The categories the tables may hold: those the work area holds the
  // result objects of, for the items other than the weight.
  const Settings active = without_items(s, wi > 0 ? std::vector<int32_t>{wi} : std::vector<int32_t>{});
  TableStream stream(std::move(items), columns, s.nitem, wi > 0, too_many_categories(active),
                     all_missing_refusal(s));
  // The missing codes of a CSV file's cells are known only at the end of
  // the file; until then they are marked.
  if (csv && whole == nullptr) stream.mark_cells(kCellMarker);
  for (int32_t j = 0; j < s.nitem; ++j)
    if (j + 1 != wi && s.level[static_cast<size_t>(j)] == Level::Numeric &&
        !(static_cast<size_t>(j) < s.supplementary.size() && s.supplementary[static_cast<size_t>(j)]))
      pass.numeric.push_back(j);
  pass.xs.resize(pass.numeric.size());
  pass.ws.resize(pass.numeric.size());
  pass.at.resize(pass.numeric.size());
  std::vector<float> weights;
  int64_t done = 0;
  const RecordSink sink = [&](const float* values, int32_t m) {
    const auto stride = static_cast<size_t>(s.nitem);
    if (wi > 0) {
      weights.resize(static_cast<size_t>(m));
      for (int32_t i = 0; i < m; ++i) {
        const float v = values[static_cast<size_t>(i) * stride + static_cast<size_t>(wi - 1)];
        // A missing cell of the weight is refused once the file is read.
        if (csv && std::bit_cast<uint32_t>(v) == kCellMarker) {
          weights[static_cast<size_t>(i)] = 0;
          continue;
        }
        weights[static_cast<size_t>(i)] = checked_weight(s, done + i + 1, v);
      }
    }
    for (size_t q = 0; q < pass.numeric.size(); ++q) {
      const auto j = static_cast<size_t>(pass.numeric[q]);
      const std::vector<float> none;
      const auto& codes = j < s.missing.size() ? s.missing[j] : none;
      for (int32_t i = 0; i < m; ++i) {
        const float v = values[static_cast<size_t>(i) * stride + j];
        const float w = wi > 0 ? weights[static_cast<size_t>(i)] : 1.0f;
        // A numerical item's missing codes are PASSIVE (EXTRA is refused).
        if (std::binary_search(codes.begin(), codes.end(), v) || std::bit_cast<uint32_t>(v) == kCellMarker ||
            !(w > 0))
          continue;
        pass.xs[q].push_back(v);
        if (wi > 0) pass.ws[q].push_back(w);
        pass.at[q].push_back(static_cast<int32_t>(done + i + 1));
      }
    }
    stream.add(values, m, wi > 0 ? weights.data() : nullptr);
    done += m;
  };
  if (whole != nullptr) {
    for (int32_t t0 = 0; t0 < whole->n; t0 += kSinkRecords)
      sink(whole->values.data() + static_cast<size_t>(t0) * static_cast<size_t>(s.nitem),
           std::min(kSinkRecords, whole->n - t0));
  } else if (csv) {
    read_csv_data(s, unit, &sink);
  } else {
    s.header_names = header_names(s);
    read_data(s.data_file, s.format, s.nitem, s.header, s.lines, &sink);
  }
  const CsvData& c = s.csv_data;
  const bool complete = stream.complete();
  pass.t = stream.finish(c.used && whole == nullptr ? c.code : std::vector<float>{});
  if (!complete) {
    // More categories than the work area holds the result objects of.
    int64_t ncat = 0;
    for (size_t j = 0; j < pass.t.items.size(); ++j)
      if (pass.t.categorical(j)) ncat += static_cast<int64_t>(pass.t.items[j].val.size());
    check_category_room(active, ncat);
    throw Error("TOO MANY CATEGORIES FOR THE WORK AREA: " + str(ncat) + " CATEGORIES");
  }
  Tables& t = pass.t;
  if (t.weighted) check_total_weight(s, exact::value(t.wn));
  // The form of the data, and what the reader found of each item.
  t.format = s.format;
  t.header = s.header;
  t.lines = s.lines;
  for (int32_t j = 0; j < s.nitem; ++j) {
    TableItem& it = t.items[static_cast<size_t>(j)];
    // Its name: of NAMES, else of the data file's line of names.
    const auto ju = static_cast<size_t>(j);
    it.name = ju < s.names.size() && !s.names[ju].empty() ? s.names[ju]
              : ju < s.header_names.size()                ? s.header_names[ju]
                                                          : "";
    if (static_cast<size_t>(j) < s.missing.size() && j + 1 != wi) it.missing = s.missing[static_cast<size_t>(j)];
  }
  if (c.used) {
    t.csv = true;
    t.separator = c.separator;
    t.decimal_comma = c.decimal_comma;
    t.csv_header = c.header;
    t.ncol = c.ncol;
    t.id = c.id;
    for (size_t j = 0; j < t.items.size(); ++j) {
      TableItem& it = t.items[j];
      it.column = c.columns[j];
      it.texts = c.texts[j];
      it.cells = c.cells[j];
      it.cell = c.code[j];
      it.cell_texts = c.missing[j];
      if (j < c.largest.size()) it.largest = c.largest[j];
    }
  }
  return pass;
}

// The far-value notes of numerical item j (0-based in the data) that pass
// gathered.
std::vector<std::string> far_notes_of(const Pass& pass, int32_t j) {
  const auto q = static_cast<size_t>(std::find(pass.numeric.begin(), pass.numeric.end(), j) - pass.numeric.begin());
  if (q >= pass.numeric.size()) return {};
  return far_value_notes(j + 1, pass.xs[q], pass.ws[q], pass.at[q]);
}

// The analysis of the tables t of every item of the data (settings s),
// the weight and supplementary items left out, with the summary's room
// check before the optimisation.
Result analyse_items(const Settings& s, const Tables& t, const ProgressFn& progress, const DataFn& on_data,
                     const std::function<std::vector<std::string>(int32_t)>& far) {
  const std::vector<int32_t> out = excluded_items(s);
  const Settings active = without_items(s, out);
  std::vector<size_t> keep;
  std::vector<int32_t> itemno;
  for (int32_t j = 1; j <= s.nitem; ++j)
    if (!std::binary_search(out.begin(), out.end(), j)) {
      keep.push_back(static_cast<size_t>(j - 1));
      itemno.push_back(j);
    }
  const Tables analysed = select_items(t, keep);
  const DataFn data = [&](const Result& part) {
    Result full = part;
    insert_items(full, out, full.n, s.weight);
    if (full.ncat >= 0) {
      const int64_t results = words_needed(full.nitem, full.nvar, full.ncat, full.nitmp, full.nr) +
                              survey_words(s, full) + weight_words(s) + spline_words(s, full);
      check_report_room_of(results, full.n, full.nitem, full.nvar, full.ncat, full.nitmp, full.nr);
    }
    if (on_data) on_data(full);
  };
  const auto far_of = [&](int32_t k) {
    return far ? far(itemno[static_cast<size_t>(k)] - 1) : std::vector<std::string>{};
  };
  Result r = analyse_tables(active, analysed, itemno, progress, data, far_of);
  insert_items(r, out, r.n, s.weight);
  return r;
}

}  // namespace

bool analysed_as_read(const Settings& s) {
  const auto any = [](const auto& v) { return std::any_of(v.begin(), v.end(), [](const auto& x) { return !x.empty(); }); };
  return s.boot_b == 0 && s.perm_b == 0 && excluded_items(s) == std::vector<int32_t>(s.weight > 0 ? 1 : 0, s.weight) &&
         s.column.empty() && std::none_of(s.level.begin(), s.level.end(), [](Level l) { return l == Level::Multiple; }) &&
         !any(s.missing_ranges) && !stat_kind(s);
}

Result analyse_as_read(Settings& s, int unit, const ProgressFn& progress, const DataFn& on_data) {
  check_weight_item(s);
  check_settings(s);
  check_survey(s);
  const Pass pass = read_pass(s, unit, nullptr);
  check_survey(s);
  return analyse_items(s, pass.t, progress, on_data, [&](int32_t j) { return far_notes_of(pass, j); });
}

Tables make_tables(Settings& s, int unit) {
  check_weight_item(s);
  check_settings(s);
  check_survey(s);
  if (std::any_of(s.level.begin(), s.level.end(), [](Level l) { return l == Level::Multiple; }))
    throw Error("SAVE TABLES KEEPS THE TABLES OF THE ITEMS AS THEY ARE: GIVE A MULTIPLE ITEM THE LEVEL NOMINAL FOR "
                "THE TABLES");
  const bool ranges =
      std::any_of(s.missing_ranges.begin(), s.missing_ranges.end(), [](const auto& r) { return !r.empty(); });
  if (!stat_kind(s) && !ranges) {
    Pass pass = read_pass(s, unit, nullptr);
    check_survey(s);
    return std::move(pass.t);
  }
  // A statistics-package file, or values that MISSING ... RANGE makes
  // codes: the records are read whole first.
  RawData d;
  if (csv_format(s)) {
    d = read_csv_data(s, unit);
  } else {
    s.header_names = header_names(s);
    d = read_data(s.data_file, s.format, s.nitem, s.header, s.lines);
  }
  apply_missing_ranges(s, d);
  check_survey(s);
  Pass pass = read_pass(s, unit, &d);
  return std::move(pass.t);
}

namespace {

// The settings of the analysis of the tables t: the script's (title,
// dimension, criterion, labels ...) with the items, their settings and the
// form of the data of the tables.
Settings settings_of_tables(const Settings& script, const Tables& t, const std::string& first_file) {
  Settings r = script;
  const auto ni = static_cast<int32_t>(t.items.size());
  int32_t weight = 0;
  for (int32_t j = 0; j < ni; ++j)
    if (t.items[static_cast<size_t>(j)].weight) weight = j + 1;
  // Item commands of the script must be those the tables were made with.
  if (script.nitem != 0) {
    const auto refuse = [&](const std::string& what) {
      throw Error("THE TABLES WERE MADE WITH OTHER SETTINGS: " + what +
                  "; GIVE THE SCRIPT THE TABLES WERE MADE WITH, OR LEAVE ITS ITEM COMMANDS OUT");
    };
    if (script.nitem != ni) refuse("THEY HOLD " + str(ni) + " ITEMS, ITEMS SAYS " + str(script.nitem));
    if (script.weight != weight) refuse("THE WEIGHT ITEM IS " + str(weight) + " IN THEM, " + str(script.weight) + " IN THE SCRIPT");
    for (int32_t j = 0; j < ni; ++j) {
      const TableItem& it = t.items[static_cast<size_t>(j)];
      if (it.weight) continue;
      const auto ju = static_cast<size_t>(j);
      if (script.level[ju] != it.level)
        refuse("ITEM " + str(j + 1) + " IS " + level_word(it.level) + " IN THEM, " + level_word(script.level[ju]) +
               " IN THE SCRIPT");
      if (script.variable[ju] != it.variable)
        refuse("ITEM " + str(j + 1) + " IS IN VARIABLE " + str(it.variable) + " IN THEM");
      std::vector<float> codes = it.missing;
      if (it.cell != 0) std::erase(codes, it.cell);
      std::vector<float> given = ju < script.missing.size() ? script.missing[ju] : std::vector<float>{};
      if (codes != given) refuse("ITEM " + str(j + 1) + " HAS OTHER MISSING CODES IN THEM");
      const Treatment tr = ju < script.treatment.size() ? script.treatment[ju] : Treatment::Passive;
      if (tr != it.treatment) refuse("ITEM " + str(j + 1) + " HAS ANOTHER TREATMENT IN THEM");
    }
  }
  r.nitem = ni;
  r.weight = weight;
  r.level.clear();
  r.variable.clear();
  r.missing.assign(static_cast<size_t>(ni), {});
  r.treatment.assign(static_cast<size_t>(ni), Treatment::Passive);
  r.names.assign(static_cast<size_t>(ni), "");
  r.supplementary.clear();
  bool any_missing = false, any_name = false, any_sup = false;
  for (int32_t j = 0; j < ni; ++j) {
    const TableItem& it = t.items[static_cast<size_t>(j)];
    const auto ju = static_cast<size_t>(j);
    r.level.push_back(it.level);
    r.variable.push_back(it.variable);
    r.missing[ju] = it.missing;
    r.treatment[ju] = it.treatment;
    r.names[ju] = ju < script.names.size() && !script.names[ju].empty() ? script.names[ju] : it.name;
    any_missing = any_missing || !it.missing.empty();
    any_name = any_name || !r.names[ju].empty();
    any_sup = any_sup || it.supplementary;
  }
  if (any_sup) {
    r.supplementary.assign(static_cast<size_t>(ni), 0);
    for (int32_t j = 0; j < ni; ++j) r.supplementary[static_cast<size_t>(j)] = t.items[static_cast<size_t>(j)].supplementary;
  }
  r.used_missing = r.used_missing || any_missing;
  r.used_names = r.used_names || any_name;
  r.format = t.format;
  r.header = t.header;
  r.lines = t.lines;
  // Header lines of the data file: the result file records them.
  r.used_header = r.used_header || (!t.csv && t.header > 0);
  r.data_file = first_file;
  r.column.clear();
  if (t.csv) {
    CsvData& c = r.csv_data;
    c = CsvData{};
    c.used = true;
    c.separator = t.separator;
    c.decimal_comma = t.decimal_comma;
    c.header = t.csv_header;
    c.ncol = t.ncol;
    c.id = t.id;
    std::vector<Label> labels;
    // A statistics-package file's texts are labels kept whole.
    const bool stat = t.format != "CSV";
    for (int32_t j = 0; j < ni; ++j) {
      const TableItem& it = t.items[static_cast<size_t>(j)];
      c.columns.push_back(it.column);
      c.texts.push_back(it.texts);
      c.code.push_back(it.cell);
      c.cells.push_back(it.cells);
      c.missing.push_back(it.cell_texts);
      c.largest.push_back(it.largest);
      // A text is its category's label, as the reader makes it.
      for (size_t k = 0; k < it.texts.size(); ++k)
        if (std::binary_search(it.val.begin(), it.val.end(), static_cast<float>(k + 1)))
          labels.push_back({j + 1, static_cast<float>(k + 1), stat ? it.texts[k] : cut_text(it.texts[k], 24)});
      if (it.cells > 0 && it.treatment == Treatment::Extra) labels.push_back({j + 1, it.cell, "(MISSING)"});
    }
    labels.insert(labels.end(), script.labels.begin(), script.labels.end());
    r.labels = std::move(labels);
    r.used_header = false;
    r.used_names = true;
  }
  return r;
}

}  // namespace

Result analyse_table_files(Settings& s, const std::vector<std::string>& files, const ProgressFn& progress,
                           const DataFn& on_data) {
  if (s.boot_b > 0 || s.perm_b > 0)
    throw Error(std::string(s.boot_b > 0 ? "BOOTSTRAP" : "PERMUTE") +
                " DRAWS FROM THE RECORDS, AND DATA TABLES HOLDS NONE: ANALYSE THE DATA FILE WITH DATA file");
  std::vector<Tables> parts;
  for (const std::string& f : files) parts.push_back(read_tables(f));
  const Tables t = sum_tables(parts, files);
  parts.clear();
  s = settings_of_tables(s, t, files.front());
  if (std::any_of(t.items.begin(), t.items.end(), [](const TableItem& it) { return it.supplementary; }))
    throw Error("SUPPLEMENTARY ITEMS ARE QUANTIFIED FROM THE RECORDS, AND DATA TABLES HOLDS NONE: MAKE THE TABLES "
                "WITHOUT SUPPLEMENTARY, OR ANALYSE THE DATA FILE WITH DATA file");
  check_settings(s);
  check_survey(s);
  return analyse_items(s, t, progress, on_data, {});
}

}  // namespace analysis
