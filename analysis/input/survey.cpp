// Survey data in the analysis script: missing codes and their treatment,
// item names, value labels and header lines, and the result objects and
// summary lines that carry them.
//
//   MISSING first last code [code ...]   TREATMENT first last PASSIVE|EXTRA
//   NAMES first name [name ...]          HEADER n
//   LABEL item code 'text'
//
// Result objects (each written only when the script used its command):
//   INAME  CHAR 16 x NITEM   item names, blank padded; unnamed items ITEMj
//   CLAB   CHAR 24 x NCAT    label of each category, blank where none
//   NHEAD  ISCL              header lines before the first record
//   MIST   IARY NITEM        0 no missing codes, 1 PASSIVE, 2 EXTRA
//   MISK   IARY NITEM        cumulative count of missing codes
//   MISC   SARY MISK(NITEM)  the missing codes, item after item (at least 1)
//   MISN   IARY NITEM        samples with a missing code in the item
//   SUPL   CHAR 24 x max(1, SUPK(NSUP))  label of each category of the
//                            supplementary items, blank where none (written
//                            when one of them has a label)
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "analysis/analysis.h"
#include "layout/layout.h"
#include "store/store.h"

namespace analysis {

namespace {

constexpr size_t kNameChars = 16;   // a name in INAME and in the listing's column
constexpr size_t kLongName = 64;    // the longest name kept (INML)
constexpr size_t kLabelChars = 24;  // a label in CLAB and SUPL
constexpr size_t kListedLabel = 94; // a label on the summary's line

// A field of n bytes: the text cut at a character boundary, blank padded.
std::string field_of(const std::string& t, size_t n) {
  std::string f = cut_text(t, n);
  f.resize(n, ' ');
  return f;
}

std::string str(int64_t v) { return std::to_string(v); }

}  // namespace

// ---- helpers the readers of the script and the result objects share

namespace {

bool name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

}  // namespace

std::string cut_text(const std::string& t, size_t n) {
  if (t.size() <= n) return t;
  while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xc0) == 0x80) --n;
  return t.substr(0, n);
}

bool is_item_name(std::string_view w) {
  return !w.empty() && w.size() <= kLongName && std::all_of(w.begin(), w.end(), name_char);
}

// Items first..last of a command (both 1-based, checked against ITEMS).
void item_range(const Settings& s, const std::string& cmd, const std::string& w1, const std::string& w2,
                int32_t& first, int32_t& last) {
  if (s.nitem < 1) throw Error("ITEMS MUST BE GIVEN BEFORE " + cmd);
  first = integer_value(cmd, w1);
  last = integer_value(cmd, w2);
  if (first < 1 || first > s.nitem)
    throw Error("BAD VALUE FOR " + cmd + ": ITEM " + w1 + " IS OUTSIDE 1 TO " + str(s.nitem));
  if (last < first || last > s.nitem)
    throw Error("BAD VALUE FOR " + cmd + ": ITEM " + w2 + " IS OUTSIDE " + w1 + " TO " + str(s.nitem));
}

void check_stored(std::string_view name) {
  if (!store::object_info(name).found)
    throw Error("CANNOT STORE OBJECT " + std::string(name) + " IN THE WORK AREA");
}

void store_ints(std::string_view name, const std::vector<int32_t>& values) {
  int32_t adr = 0;
  const auto n = static_cast<int32_t>(values.size());
  store::mxalia(name, n, adr);
  if (adr == 0) throw Error("CANNOT STORE OBJECT " + std::string(name) + " IN THE WORK AREA");
  const store::IntView view = store::int_view(adr, n);
  for (int32_t i = 1; i <= n; ++i) view.set(i, values[static_cast<size_t>(i - 1)]);
}

void store_text(std::string_view name, const std::string& field) {
  std::string padded = field;
  padded.resize((field.size() + 3) / 4 * 4, ' ');
  store::mxalch(name, static_cast<int32_t>(field.size()), padded);
  check_stored(name);
}

void write_label_note(int unit, const Settings& s, const Label& l) {
  static const layout::Format kNote("(1H ,'NOTE: LABEL OF ITEM',I6,' VALUE',G14.6,' MATCHES NO CATEGORY')");
  // With CSV data the item is named after its number, as every message names it.
  static const layout::Format kNamedNote("(1H ,'NOTE: LABEL OF ITEM',I6,1X,A,' VALUE',G14.6,' MATCHES NO CATEGORY')");
  if (s.csv_data.used)
    layout::write(unit, kNamedNote, {layout::I(l.item), layout::A("'" + item_name(s, l.item) + "'"), layout::R(l.code)});
  else
    layout::write(unit, kNote, {layout::I(l.item), layout::R(l.code)});
}

namespace {

// A data code: a number as the data file would hold it, rounded once to a
// 32-bit real, the way the values of the data file are read.
float code_word(const std::string& cmd, const std::string& word) { return real32_value(cmd, word); }

std::string upper_word(const std::string& w) {
  std::string u = w;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Sizes the per-item vectors once a command needs them.
void size_items(Settings& s) {
  const auto n = static_cast<size_t>(s.nitem);
  if (s.missing.size() != n) s.missing.resize(n);
  if (s.treatment.size() != n) s.treatment.resize(n, Treatment::Passive);
  if (s.names.size() != n) s.names.resize(n);
}

void need_words(const std::string& cmd, const std::vector<std::string>& w, size_t least, size_t most) {
  if (w.size() < least + 1)
    throw Error(cmd + " NEEDS " + str(static_cast<int64_t>(least)) + (least == 1 ? " VALUE" : " VALUES"));
  if (w.size() > most + 1) throw Error("TOO MANY WORDS FOR " + cmd + ": " + w[most + 1]);
}

const char* level_name(int32_t level) {
  switch (level) {
    case 0: return "NOMINAL ";
    case 1: return "ORDINAL ";
    case 2: return "NUMERIC ";
  }
  return "        ";
}

// The label text of category c (0-based) of the result: the last LABEL
// given for its item and value, or "".
std::string category_label(const Settings& s, const Result& r, size_t c) {
  std::string text;
  for (const Label& l : s.labels)
    if (l.item == r.cat_item[c] && l.code == r.val[c]) text = l.text;
  return text;
}

bool any_item_label(const Settings& s) {
  return std::any_of(s.item_labels.begin(), s.item_labels.end(), [](const std::string& l) { return !l.empty(); });
}

// Whether a category's label is longer than CLAB keeps (a data file's).
bool long_labels(const Settings& s, const Result& r) {
  for (size_t c = 0; c < static_cast<size_t>(r.ncat); ++c)
    if (category_label(s, r, c).size() > kLabelChars) return true;
  return false;
}

bool long_names(const Settings& s, const Result& r) {
  for (int32_t j = 1; j <= r.nitem; ++j)
    if (item_name(s, j).size() > kNameChars) return true;
  return false;
}

int64_t text_words(int64_t bytes) { return 5 + (std::max<int64_t>(1, bytes) + 3) / 4; }

// The label of category c of supplementary item sp, empty where none.
std::string supplementary_label(const Settings& s, const Supplementary& sp, size_t c) {
  std::string text;
  for (const Label& l : s.labels)
    if (l.item == sp.item && l.code == sp.val[c]) text = l.text;
  return text;
}

// Whether a label names a category of a supplementary item.
bool labels_supplementary(const Settings& s, const Result& r) {
  for (const Supplementary& sp : r.sup)
    for (size_t c = 0; c < sp.val.size(); ++c)
      if (!supplementary_label(s, sp, c).empty()) return true;
  return false;
}

int64_t supplementary_categories(const Result& r) {
  int64_t n = 0;
  for (const Supplementary& sp : r.sup) n += static_cast<int64_t>(sp.val.size());
  return std::max<int64_t>(n, 1);
}

bool has_codes(const Settings& s, int32_t j) {
  return static_cast<size_t>(j) < s.missing.size() && !s.missing[static_cast<size_t>(j)].empty();
}

}  // namespace

bool survey_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w) {
  if (cmd == "MISSING" && w.size() >= 5 && (upper_word(w[2]) == "RANGE" || upper_word(w[3]) == "RANGE")) {
    // MISSING item RANGE low high (or first last RANGE low high): every
    // value of the data from low to high is a missing code.
    const bool one = upper_word(w[2]) == "RANGE";
    const size_t at = one ? 2 : 3;
    need_words(cmd, w, at + 2, at + 2);
    int32_t first = 0, last = 0;
    item_range(s, cmd, w[1], one ? w[1] : w[2], first, last);
    const float lo = code_word(cmd, w[at + 1]), hi = code_word(cmd, w[at + 2]);
    if (hi < lo)
      throw Error("BAD VALUE FOR MISSING: THE RANGE " + w[at + 1] + " TO " + w[at + 2] +
                  " RUNS BACKWARDS: GIVE THE LOW END FIRST");
    size_items(s);
    s.missing_ranges.resize(static_cast<size_t>(s.nitem));
    for (int32_t j = first; j <= last; ++j) s.missing_ranges[static_cast<size_t>(j - 1)].emplace_back(lo, hi);
    s.used_missing = true;
  } else if (cmd == "MISSING") {
    need_words(cmd, w, 3, w.size());
    int32_t first = 0, last = 0;
    item_range(s, cmd, w[1], w[2], first, last);
    std::vector<float> codes;
    for (size_t k = 3; k < w.size(); ++k) codes.push_back(code_word(cmd, w[k]));
    size_items(s);
    for (int32_t j = first; j <= last; ++j) {
      auto& m = s.missing[static_cast<size_t>(j - 1)];
      m.insert(m.end(), codes.begin(), codes.end());
      std::sort(m.begin(), m.end());
      m.erase(std::unique(m.begin(), m.end()), m.end());
    }
    s.used_missing = true;
  } else if (cmd == "TREATMENT") {
    need_words(cmd, w, 3, 3);
    int32_t first = 0, last = 0;
    item_range(s, cmd, w[1], w[2], first, last);
    std::string t = w[3];
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Treatment tr;
    if (t == "PASSIVE") tr = Treatment::Passive;
    else if (t == "EXTRA") tr = Treatment::Extra;
    else throw Error("BAD VALUE FOR TREATMENT: " + w[3] + " IS NOT PASSIVE OR EXTRA");
    size_items(s);
    for (int32_t j = first; j <= last; ++j) s.treatment[static_cast<size_t>(j - 1)] = tr;
  } else if (cmd == "NAMES") {
    need_words(cmd, w, 2, w.size());
    if (s.nitem < 1) throw Error("ITEMS MUST BE GIVEN BEFORE " + cmd);
    const int32_t first = integer_value(cmd, w[1]);
    if (first < 1 || first > s.nitem)
      throw Error("BAD VALUE FOR NAMES: ITEM " + w[1] + " IS OUTSIDE 1 TO " + str(s.nitem));
    const int64_t count = static_cast<int64_t>(w.size()) - 2;
    if (first - 1 + count > s.nitem)
      throw Error("TOO MANY NAMES: " + str(count) + " NAMES FROM ITEM " + w[1] + " GO PAST ITEM " + str(s.nitem));
    for (size_t k = 2; k < w.size(); ++k)
      if (!is_item_name(w[k]))
        throw Error("BAD VALUE FOR NAMES: " + w[k] +
                    " IS NOT A NAME (UP TO 64 LETTERS, DIGITS, _ AND .)");
    size_items(s);
    for (size_t k = 2; k < w.size(); ++k) s.names[static_cast<size_t>(first) - 1 + (k - 2)] = w[k];
    s.used_names = true;
  } else if (cmd == "HEADER") {
    need_words(cmd, w, 1, 1);
    const int32_t n = integer_value(cmd, w[1]);
    if (n < 0) throw Error("BAD VALUE FOR HEADER: " + w[1] + " IS NEGATIVE");
    s.header = n;
    s.used_header = true;
  } else if (cmd == "LABEL") {
    need_words(cmd, w, 3, 3);
    if (s.nitem < 1) throw Error("ITEMS MUST BE GIVEN BEFORE " + cmd);
    const int32_t item = integer_value(cmd, w[1]);
    if (item < 1 || item > s.nitem)
      throw Error("BAD VALUE FOR LABEL: ITEM " + w[1] + " IS OUTSIDE 1 TO " + str(s.nitem));
    const float code = code_word(cmd, w[2]);
    if (w[3].size() > kLabelChars)
      throw Error("BAD VALUE FOR LABEL: " + w[3] + " IS LONGER THAN 24 CHARACTERS");
    s.labels.push_back({item, code, w[3]});
  } else {
    return false;
  }
  return true;
}

void reset_survey(Settings& s) {
  s.missing.clear();
  s.missing_ranges.clear();
  s.level_given.clear();
  s.item_labels.clear();
  s.treatment.clear();
  s.names.clear();
  s.labels.clear();
  s.csv.missing.clear();
  s.csv.order.clear();
}

void check_survey(const Settings& s) {
  for (int32_t j = 0; j < s.nitem; ++j) {
    if (!has_codes(s, j)) continue;
    if (s.level[static_cast<size_t>(j)] == Level::Numeric && s.treatment[static_cast<size_t>(j)] == Treatment::Extra)
      throw Error("TREATMENT EXTRA IS NOT ALLOWED FOR NUMERICAL ITEM " + str(j + 1) +
                  ": GIVE IT TREATMENT PASSIVE OR MAKE IT NOMINAL OR ORDINAL");
  }
}

std::vector<std::string> header_names(const Settings& s) {
  if (s.header != 1 || s.format != "*" || s.used_names) return {};
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(s.data_file, ec)) in.open(s.data_file, std::ios::binary);
  if (!in.is_open()) return {};  // the data reader names a file it cannot read
  std::string line;
  if (!std::getline(in, line))
    throw Error("DATA FILE " + s.data_file + ": NO HEADER LINE TO TAKE THE ITEM NAMES FROM");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t b = line.find_first_not_of(" \t,", pos);
    if (b == std::string::npos) break;
    const size_t e = std::min(line.find_first_of(" \t,", b), line.size());
    names.push_back(line.substr(b, e - b));
    pos = e;
  }
  for (const std::string& n : names)
    if (!is_item_name(n))
      throw Error("HEADER LINE OF DATA FILE " + s.data_file + ": " + n +
                  " IS NOT A NAME (UP TO 64 LETTERS, DIGITS, _ AND .); GIVE THE NAMES WITH NAMES");
  if (names.size() != static_cast<size_t>(s.nitem))
    throw Error("HEADER LINE OF DATA FILE " + s.data_file + " HOLDS " + str(static_cast<int64_t>(names.size())) +
                " NAMES, ITEMS IS " + str(s.nitem));
  return names;
}

std::string item_name(const Settings& s, int32_t j) {
  const auto k = static_cast<size_t>(j - 1);
  if (s.used_names && k < s.names.size() && !s.names[k].empty()) return s.names[k];
  if (!s.used_names && k < s.header_names.size()) return s.header_names[k];
  return "ITEM" + str(j);
}

bool survey_used(const Settings& s) {
  return s.used_missing || s.used_names || s.used_header || !s.labels.empty();
}

int64_t survey_words(const Settings& s, const Result& r) {
  const int64_t ni = r.nitem, nc = r.ncat;
  int64_t words = 0;
  if (s.used_names || !s.header_names.empty()) {
    words += 5 + 4 * ni;
    if (long_names(s, r)) words += 5 + 16 * ni;  // INML
  }
  if (any_item_label(s)) {  // ILBL and ILBS
    int64_t bytes = 0;
    for (const std::string& l : s.item_labels) bytes += static_cast<int64_t>(l.size());
    words += 5 + ni + text_words(bytes);
  }
  if (!s.labels.empty()) words += 5 + 6 * nc;
  if (long_labels(s, r)) {  // CLLN and CLLS
    int64_t bytes = 0;
    for (size_t c = 0; c < static_cast<size_t>(nc); ++c) bytes += static_cast<int64_t>(category_label(s, r, c).size());
    words += 5 + nc + text_words(bytes);
  }
  if (labels_supplementary(s, r)) words += 5 + 6 * supplementary_categories(r);
  if (s.used_header) words += 5;  // a scalar: 4 header words and its value
  if (s.used_missing) {
    int64_t codes = 0;
    for (const auto& m : s.missing) codes += static_cast<int64_t>(m.size());
    words += 3 * (5 + ni) + 5 + std::max<int64_t>(1, codes);
  }
  return words;
}

void store_survey(const Settings& s, const Result& r) {
  if (s.used_names || !s.header_names.empty()) {
    std::string field;
    std::string whole;
    bool long_names = false;
    for (int32_t j = 1; j <= r.nitem; ++j) {
      const std::string n = item_name(s, j);
      long_names = long_names || n.size() > kNameChars;
      field += field_of(n, kNameChars);
      whole += field_of(n, kLongName);
    }
    store_text("INAME", field);
    if (long_names) store_text("INML", whole);
  }
  if (any_item_label(s)) {
    std::vector<int32_t> lengths;
    std::string bytes;
    for (int32_t j = 0; j < r.nitem; ++j) {
      const std::string l = static_cast<size_t>(j) < s.item_labels.size() ? s.item_labels[static_cast<size_t>(j)] : "";
      lengths.push_back(static_cast<int32_t>(l.size()));
      bytes += l;
    }
    store_ints("ILBL", lengths);
    store_text("ILBS", bytes.empty() ? std::string(" ") : bytes);
  }
  if (long_labels(s, r)) {
    std::vector<int32_t> lengths;
    std::string bytes;
    for (size_t c = 0; c < static_cast<size_t>(r.ncat); ++c) {
      const std::string l = category_label(s, r, c);
      lengths.push_back(static_cast<int32_t>(l.size()));
      bytes += l;
    }
    store_ints("CLLN", lengths);
    store_text("CLLS", bytes.empty() ? std::string(" ") : bytes);
  }
  if (!s.labels.empty()) {
    std::string field;
    for (size_t c = 0; c < static_cast<size_t>(r.ncat); ++c) {
      field += field_of(category_label(s, r, c), kLabelChars);
    }
    store_text("CLAB", field);
  }
  if (labels_supplementary(s, r)) {
    std::string field;
    for (const Supplementary& sp : r.sup)
      for (size_t c = 0; c < sp.val.size(); ++c) {
        field += field_of(supplementary_label(s, sp, c), kLabelChars);
      }
    field.resize(static_cast<size_t>(supplementary_categories(r)) * kLabelChars, ' ');
    store_text("SUPL", field);
  }
  if (s.used_header) {
    store::mxalis("NHEAD", s.header);
    check_stored("NHEAD");
  }
  if (s.used_missing) {
    std::vector<int32_t> misk;
    std::vector<float> misc;
    for (int32_t j = 0; j < r.nitem; ++j) {
      if (has_codes(s, j)) {
        const auto& m = s.missing[static_cast<size_t>(j)];
        misc.insert(misc.end(), m.begin(), m.end());
      }
      misk.push_back(static_cast<int32_t>(misc.size()));
    }
    store_ints("MIST", r.mist);
    store_ints("MISK", misk);
    if (misc.empty()) misc.push_back(0.0f);
    int32_t adr = 0;
    const auto n = static_cast<int32_t>(misc.size());
    store::mxalsa("MISC", n, adr);
    if (adr == 0) throw Error("CANNOT STORE OBJECT MISC IN THE WORK AREA");
    const store::RealView view = store::real_view(adr, n);
    for (int32_t i = 1; i <= n; ++i) view.set(i, misc[static_cast<size_t>(i - 1)]);
    store_ints("MISN", r.nmiss);
  }
}

void write_survey_summary(int unit, const Settings& s, const Result& r) {
  static const layout::Format kHead(
      "(1H ,'    ITEM  NAME              LEVEL     VARIABLE  CATEGORIES   MISSING  TREATMENT')");
  static const layout::Format kItem("(1H ,I8,2X,A16,2X,A8,I10,I12,I10,:,2X,A)");
  static const layout::Format kCatHead("(1H ,10X,'     VALUE       FREQUENCY  LABEL')");
  static const layout::Format kCat("(1H ,10X,G14.6,I12,:,2X,A)");
  static const layout::Format kNum("(1H ,10X,'MEAN ',G14.6,'   VARIANCE ',G14.6,'   OVER',I10,' SAMPLES')");
  static const layout::Format kCodes("(1H ,10X,'MISSING CODES',4G14.6,:,/,(1H ,23X,4G14.6))");
  layout::write(unit, kHead, {});
  int32_t num = 0;
  for (int32_t j = 1; j <= r.nitem; ++j) {
    const auto k = static_cast<size_t>(j - 1);
    const int32_t f = j > 1 ? r.idi[k - 1] : 0;
    const int32_t kc = r.idi[k] - f;
    const int32_t tr = r.mist[k];
    const std::string name = field_of(item_name(s, j), kNameChars);
    // The weight and supplementary items belong to no variable (0).
    const bool outside = r.idva[k] == 0;
    const char* level = j == r.weight_item ? "WEIGHT  "
                        : outside          ? level_name(static_cast<int32_t>(s.level[k]))
                        : s.level[k] == Level::Multiple ? "MULTIPLE"
                                           : level_name(r.idvb[k]);
    std::vector<layout::Arg> args{layout::I(j), layout::A(name), layout::A(level),
                                  layout::I(r.idva[k]), layout::I(kc), layout::I(r.nmiss[k])};
    if (tr != 0) args.push_back(layout::A(tr == 1 ? "PASSIVE" : "EXTRA"));
    layout::write(unit, kItem, std::span<const layout::Arg>(args));
    if (outside) {
      // No categories and no mean in the analysis: a supplementary item's
      // own follow the optimisation.
    } else if (r.idvb[k] == 2) {
      const auto q = static_cast<size_t>(num++);
      layout::write(unit, kNum, {layout::R(r.rmx[q]), layout::R(r.rsx[q]), layout::I(r.nobs[k])});
    } else {
      layout::write(unit, kCatHead, {});
      for (int32_t c = f; c < f + kc; ++c) {
        const auto cc = static_cast<size_t>(c);
        std::string label = cut_text(category_label(s, r, cc), kListedLabel);
        if (label.empty() && !r.extra_cat.empty() && r.extra_cat[cc]) label = "(MISSING CODE)";
        const auto freq = static_cast<int32_t>(r.freq[cc]);
        if (label.empty()) layout::write(unit, kCat, {layout::R(r.val[cc]), layout::I(freq)});
        else layout::write(unit, kCat, {layout::R(r.val[cc]), layout::I(freq), layout::A(label)});
      }
    }
    if (has_codes(s, j - 1)) {
      const auto& m = s.missing[k];
      layout::write(unit, kCodes,
                    {layout::Reals(reinterpret_cast<const unsigned char*>(m.data()), static_cast<int32_t>(m.size()))});
    }
  }
  for (const Label& l : s.labels) {
    // The weight and supplementary items have no categories in the analysis
    // (a supplementary item's own are noted with its quantification).
    if (l.item >= 1 && l.item <= r.nitem && r.idva[static_cast<size_t>(l.item - 1)] == 0) continue;
    bool found = false;
    for (size_t c = 0; c < r.val.size(); ++c) found = found || (r.cat_item[c] == l.item && r.val[c] == l.code);
    if (!found) write_label_note(unit, s, l);
  }
}

}  // namespace analysis
