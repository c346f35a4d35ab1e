// Data files of the statistics packages in the analysis script (statdata.h).
//
// The file's metadata against the script, item by item:
//   names          the variable names, unless NAMES names the item;
//   question texts the variable labels (result objects ILBL, ILBS);
//   value labels   LABELs of the values the data hold, before the script's
//                  LABELs (the last label of a value wins);
//   missing codes  SPSS user-missing values and ranges, and a code per
//                  special missing value (.a to .z, ._), unless the script
//                  gives MISSING codes, a RANGE or texts for the item;
//   level          SPSS nominal, ordinal and scale as NOMINAL, ORDINAL and
//                  NUMERIC, unless LEVEL sets the item's level;
//   weight         the file's case weight variable as WEIGHT, unless the
//                  script gives WEIGHT (WEIGHT NONE for none).
#include "analysis/input/statdata.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <unordered_set>

#include "layout/layout.h"

namespace analysis {

namespace {

std::string str(int64_t v) { return std::to_string(v); }

// A file's real as the data hold it: rounded once to a 32-bit real, the
// ends of the range kept as the largest reals.
float as_real(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (x >= kMax) return std::numeric_limits<float>::max();
  if (x <= -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(x);
}

// The end of a range: beyond the reals it is no end at all.
float range_end(double x) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (x > kMax) return std::numeric_limits<float>::infinity();
  if (x < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

// Item numbers as a short list: runs of three or more as "a-b".
std::string item_list(const std::vector<int32_t>& items) {
  std::string out;
  for (size_t k = 0; k < items.size();) {
    size_t e = k;
    while (e + 1 < items.size() && items[e + 1] == items[e] + 1) ++e;
    if (!out.empty()) out += ", ";
    out += str(items[k]);
    if (e >= k + 2) {
      out += "-" + str(items[e]);
      k = e + 1;
    } else {
      ++k;
    }
  }
  return out;
}

std::string items_text(const std::vector<int32_t>& items) {
  return (items.size() == 1 ? "ITEM " : "ITEMS ") + item_list(items);
}

// Adds "what OF ITEMS ..." to a note's parts when the list is not empty.
void part(std::vector<std::string>& parts, const std::string& what, const std::vector<int32_t>& items) {
  if (!items.empty()) parts.push_back(what + " OF " + items_text(items));
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

}  // namespace

std::optional<readers::StatKind> stat_kind(const Settings& s) {
  if (s.csv.format_given) return readers::stat_kind_of_format(s.format, s.data_file);
  return readers::stat_kind_of_name(s.data_file);
}

std::vector<std::string> stat_item_columns(const Settings& s) {
  const readers::StatMeta meta = readers::read_stat_meta(s.data_file, *stat_kind(s));
  const std::vector<std::string> names = meta.names();
  const readers::CsvSelection sel = readers::select_columns(names, s.csv.use, s.csv.id);
  std::vector<std::string> out;
  for (const int32_t c : sel.columns) out.push_back(names[static_cast<size_t>(c)]);
  return out;
}

std::string suggested_name(const std::string& name) {
  std::string n;
  for (const char c : name) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    n += ok ? c : '_';
  }
  if (n.empty()) n = "item";
  if (n.size() > 64) n.resize(64);
  return n;
}

bool stat_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w) {
  if (cmd != "LABELS") return false;
  if (w.size() < 2) throw Error("LABELS NEEDS 1 VALUE");
  if (w.size() > 2) throw Error("TOO MANY WORDS FOR LABELS: " + w[2]);
  if (w[1].empty()) throw Error("BAD VALUE FOR LABELS: AN EMPTY FILE NAME");
  s.sas_catalog = w[1];
  return true;
}

void check_labels_file(const Settings& s) {
  if (s.sas_catalog.empty()) return;
  const std::optional<readers::StatKind> kind = stat_kind(s);
  if (kind == readers::StatKind::Sas7bdat || kind == readers::StatKind::Xpt) return;
  throw Error("LABELS " + s.sas_catalog + " NAMES A SAS CATALOG OF VALUE LABELS, AND DATA FILE " + s.data_file +
              " IS " + (kind ? "AN " + readers::stat_package(*kind) + " FILE, WHICH HOLDS ITS OWN" : std::string("NO SAS FILE")) +
              ": LEAVE LABELS OUT, OR GIVE THE LABELS WITH LABEL");
}

StatInput open_stat_data(Settings& s) {
  StatInput in;
  in.kind = *stat_kind(s);
  const std::string package = readers::stat_package(in.kind);
  if (s.csv.separator != 0 || s.csv.decimal_comma || s.used_header)
    throw Error("SEPARATOR, DECIMAL AND HEADER ARE FOR CSV FILES, AND DATA FILE " + s.data_file + " IS AN " + package +
                " FILE: LEAVE THEM OUT");
  in.meta = readers::read_stat_meta(s.data_file, in.kind);
  check_labels_file(s);
  if (!s.sas_catalog.empty()) readers::read_stat_catalog(s.sas_catalog, in.meta);
  const std::vector<std::string> names = in.meta.names();
  in.file = readers::select_columns(names, s.csv.use, s.csv.id);
  const auto ni = static_cast<size_t>(s.nitem);
  if (in.file.columns.size() != ni)
    throw Error("DATA FILE " + s.data_file + " CHANGED WHILE IT WAS READ: READ IT WHEN NOTHING WRITES IT");

  // The variables the text holds: the items' and the ID's, each once.
  std::vector<int32_t> at(in.meta.variables.size(), -1);
  const auto place = [&](int32_t col) {
    if (at[static_cast<size_t>(col)] < 0) {
      at[static_cast<size_t>(col)] = static_cast<int32_t>(in.columns.size());
      in.columns.push_back(col);
    }
    return at[static_cast<size_t>(col)];
  };
  for (const int32_t c : in.file.columns) in.text.columns.push_back(place(c));
  in.text.id = in.file.id >= 0 ? place(in.file.id) : -1;

  s.level_given.resize(ni, 0);
  s.csv.missing.resize(ni);
  s.missing.resize(ni);
  s.missing_ranges.resize(ni);
  if (in.meta.weight >= 0) {
    const std::string& wname = in.meta.variables[static_cast<size_t>(in.meta.weight)].name;
    const auto it = std::find(in.file.columns.begin(), in.file.columns.end(), in.meta.weight);
    if (s.weight_given) {
      in.script_parts.push_back(s.weight == 0 ? "WEIGHT NONE (THE FILE WEIGHTS BY '" + wname + "')" : "THE WEIGHT ITEM");
    } else if (it == in.file.columns.end()) {
      in.notes.push_back("DATA FILE " + s.data_file + " WEIGHTS ITS CASES BY '" + wname +
                         "', WHICH IS NOT AMONG THE ITEMS: THE SAMPLES ARE NOT WEIGHTED; ADD IT TO USE TO WEIGHT THEM");
    } else {
      const auto item = static_cast<int32_t>(it - in.file.columns.begin() + 1);
      s.weight = item;
      if (static_cast<size_t>(item - 1) < s.supplementary.size()) s.supplementary[static_cast<size_t>(item - 1)] = 0;
      in.file_parts.push_back("THE WEIGHT ITEM " + str(item) + " '" + wname + "' (WEIGHT NONE LEAVES THE SAMPLES UNWEIGHTED)");
    }
  }
  std::vector<int32_t> level_file, level_script;
  for (size_t j = 0; j < ni; ++j) {
    const readers::StatVariable& v = in.meta.variables[static_cast<size_t>(in.file.columns[j])];
    const auto item = static_cast<int32_t>(j + 1);
    if (v.date)
      throw Error("VARIABLE '" + v.name + "' (ITEM " + str(item) + ") OF DATA FILE " + s.data_file +
                  " IS A DATE OR TIME (FORMAT " + v.format +
                  "), WHICH NO LEVEL OF AN ITEM FITS: LEAVE IT OUT OF THE ITEMS (USE), OR GIVE IT AS ID");
    // The script's missing codes of the item, given before the file's are added.
    in.script_missing.push_back(!s.missing[j].empty() || !s.missing_ranges[j].empty() || !s.csv.missing[j].empty());
    // The weight item's level plays no part.
    if (v.measure != readers::Measure::Unknown && !(v.text && v.measure == readers::Measure::Scale) && item != s.weight) {
      if (s.level_given[j]) {
        level_script.push_back(item);
      } else {
        s.level[j] = v.measure == readers::Measure::Nominal   ? Level::Nominal
                     : v.measure == readers::Measure::Ordinal ? Level::Ordinal
                                                              : Level::Numeric;
        level_file.push_back(item);
      }
    }
    if (v.text && !v.missing_texts.empty() && !in.script_missing.back()) s.csv.missing[j] = v.missing_texts;
  }

  // The levels are told before the weight.
  std::vector<std::string> levels_file, levels_script;
  part(levels_file, "LEVELS", level_file);
  part(levels_script, "LEVELS", level_script);
  in.file_parts.insert(in.file_parts.begin(), levels_file.begin(), levels_file.end());
  in.script_parts.insert(in.script_parts.begin(), levels_script.begin(), levels_script.end());
  in.csv = readers::stat_as_csv(s.data_file, in.meta, in.columns, in.tags);
  return in;
}

void stat_after_read(Settings& s, StatInput& in, const RawData& d,
                     const std::vector<std::vector<std::string>>& texts, std::vector<Label>& labels) {
  const auto ni = static_cast<size_t>(s.nitem);
  s.item_labels.assign(ni, {});
  std::vector<int32_t> questions, valued, coded, coded_script, named_script;
  for (size_t j = 0; j < ni; ++j) {
    const auto item = static_cast<int32_t>(j + 1);
    const readers::StatVariable& v = in.meta.variables[static_cast<size_t>(in.file.columns[j])];
    const std::vector<readers::TagCode>& tags = in.tags[static_cast<size_t>(in.text.columns[j])];
    if (!v.label.empty()) {
      s.item_labels[j] = v.label;
      questions.push_back(item);
    }
    if (s.used_names && j < s.names.size() && !s.names[j].empty() && s.names[j] != v.name) named_script.push_back(item);

    // Missing codes.
    const bool file_codes = !v.missing_ranges.empty() || !v.missing_texts.empty() || !tags.empty();
    if (in.script_missing[j]) {
      if (file_codes) coded_script.push_back(item);
    } else if (file_codes) {
      auto& m = s.missing[j];
      for (const auto& [lo, hi] : v.missing_ranges) {
        if (lo == hi) m.push_back(as_real(lo));
        else s.missing_ranges[j].emplace_back(range_end(lo), range_end(hi));
      }
      for (const readers::TagCode& t : tags) m.push_back(t.code);
      std::sort(m.begin(), m.end());
      m.erase(std::unique(m.begin(), m.end()), m.end());
      s.used_missing = true;
      coded.push_back(item);
    }

    // Value labels of the values the data hold.
    if (v.labels.empty()) continue;
    const std::vector<std::string>& t = j < texts.size() ? texts[j] : std::vector<std::string>{};
    // Values compare as reals: 0 and -0 are one value.
    const auto key = [](float f) { return std::bit_cast<uint32_t>(f == 0.0f ? 0.0f : f); };
    std::unordered_set<uint32_t> held;
    if (!v.text)
      for (int32_t r = 1; r <= d.n; ++r) held.insert(key(d.at(r, item)));
    bool any = false;
    for (const readers::StatValueLabel& l : v.labels) {
      if (l.of_text) {
        const auto k = std::find(t.begin(), t.end(), l.text);
        if (k == t.end()) continue;
        labels.push_back({item, static_cast<float>(k - t.begin() + 1), l.label});
      } else if (l.tag != 0) {
        const auto k = std::find_if(tags.begin(), tags.end(), [&](const readers::TagCode& c) {
          return std::tolower(static_cast<unsigned char>(c.tag)) == std::tolower(static_cast<unsigned char>(l.tag));
        });
        if (k == tags.end() || v.text) continue;
        labels.push_back({item, k->code, l.label});
      } else {
        const float f = as_real(l.value);
        if (v.text || !held.count(key(f))) continue;
        labels.push_back({item, f, l.label});
      }
      any = true;
    }
    if (any) valued.push_back(item);
  }

  // The summary's lines: what came from the file, what the script gave.
  const std::string package = readers::stat_package(in.kind);
  std::vector<std::string> from_file{"ITEM NAMES"};
  part(from_file, "QUESTION TEXTS", questions);
  part(from_file, s.sas_catalog.empty() ? std::string("VALUE LABELS") : "VALUE LABELS (OF " + s.sas_catalog + ")", valued);
  part(from_file, "MISSING CODES", coded);
  std::vector<std::string> from_script;
  part(from_script, "NAMES", named_script);
  part(from_script, "MISSING CODES", coded_script);
  from_file.insert(from_file.end(), in.file_parts.begin(), in.file_parts.end());
  from_script.insert(from_script.end(), in.script_parts.begin(), in.script_parts.end());
  in.notes.insert(in.notes.begin(), "FROM " + package + " FILE " + s.data_file + ": " + joined(from_file));
  if (!from_script.empty()) in.notes.insert(in.notes.begin() + 1, "THE SCRIPT GAVE, OVER THE FILE'S: " + joined(from_script));
  s.data_kind = package;
}

void apply_missing_ranges(Settings& s, const RawData& d) {
  for (size_t j = 0; j < s.missing_ranges.size() && j < static_cast<size_t>(s.nitem); ++j) {
    const auto& ranges = s.missing_ranges[j];
    if (ranges.empty()) continue;
    const auto item = static_cast<int32_t>(j + 1);
    if (j < s.csv_data.texts.size() && !s.csv_data.texts[j].empty())
      throw Error("MISSING ... RANGE OF ITEM " + str(item) +
                  " IS A RANGE OF NUMBERS, BUT THE ITEM HOLDS TEXTS: GIVE ITS MISSING ANSWERS AS TEXTS (MISSING " +
                  str(item) + " 'text')");
    if (s.missing.size() < static_cast<size_t>(s.nitem)) s.missing.resize(static_cast<size_t>(s.nitem));
    auto& m = s.missing[j];
    std::unordered_set<uint32_t> seen;
    for (int32_t r = 1; r <= d.n; ++r) {
      const float v = d.at(r, item);
      for (const auto& [lo, hi] : ranges)
        if (lo <= v && v <= hi && seen.insert(std::bit_cast<uint32_t>(v)).second) m.push_back(v);
    }
    std::sort(m.begin(), m.end());
    m.erase(std::unique(m.begin(), m.end()), m.end());
    s.used_missing = true;
    if (s.treatment.size() < static_cast<size_t>(s.nitem))
      s.treatment.resize(static_cast<size_t>(s.nitem), Treatment::Passive);
  }
}

}  // namespace analysis
