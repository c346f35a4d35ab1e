// The CSV form of the D-commands' output files (OUTFMT CSV).
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

#include "driver/csv.h"
#include "driver/graphics_data.h"
#include "layout/layout.h"
#include "readers/csv.h"
#include "store/store.h"

namespace driver {

// Trailing blanks are dropped first, so a word padded to a fixed width still matches. Only all
// upper or all lower case is accepted: "CSV  " passes, "Csv" and " CSV" do not.
bool is_csv_word(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  return word == "CSV" || word == "csv";
}

// Text without a comma, quote or line break is returned as it stands. Otherwise it is enclosed in
// quotes and each inner quote is doubled, so a"b becomes "a""b".
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_number(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

namespace {

// Rows are gathered and handed to the output unit in large pieces.
class CsvOut {
 public:
  // The last rows, often the whole table, reach the unit only here, so a CsvOut must go out of
  // scope before the unit is closed.
  ~CsvOut() { flush(); }
  // Fields are joined unchanged, so text that may hold a comma or quote has to go through
  // csv_field first.
  void row(const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) buf_ += ',';
      buf_ += fields[i];
    }
    buf_ += "\r\n";
    // Tested only after a complete row, so a piece ends at a row's end and may exceed 65536 bytes
    // by part of that row.
    if (buf_.size() > (1u << 16)) flush();
  }
  void flush() {
    if (!buf_.empty()) layout::write_bytes(kOutdd, buf_.data(), buf_.size());
    buf_.clear();
  }

 private:
  std::string buf_;
};

std::vector<std::string> dim_heads(std::vector<std::string> first, int32_t dim) {
  for (int32_t d = 1; d <= dim; ++d) first.push_back("dim" + std::to_string(d));
  return first;
}

}  // namespace

void csv_dcov(RunState& st, const store::RealView& v) {
  // A variable is named by its items (joined by "/" when several share it).
  const Names names = read_names(st.nitem, 0);
  const store::IntView var = ints_or_empty(look_up_quiet("IDVA"));
  std::vector<std::string> vname(static_cast<size_t>(st.nvar));
  // The bound on var.size() lets a missing or short IDVA pass: items beyond its end name no
  // variable.
  for (int32_t j = 1; j <= st.nitem && j <= var.size(); ++j) {
    const int32_t k = var.get(j);
    if (k < 1 || k > st.nvar) continue;
    std::string& s = vname[static_cast<size_t>(k - 1)];
    // Items are met in ascending order, so if items 2 and 5 both belong to variable 1, its name is
    // that of item 2, "/", then that of item 5.
    s += (s.empty() ? "" : "/") + names.item_name(j);
  }
  // A variable that got no name above still needs a heading, so the third one becomes VAR3.
  for (int32_t k = 1; k <= st.nvar; ++k) {
    if (vname[static_cast<size_t>(k - 1)].empty()) vname[static_cast<size_t>(k - 1)] = "VAR" + std::to_string(k);
  }
  CsvOut out;
  std::vector<std::string> head{"variable"};
  for (const std::string& s : vname) head.push_back(csv_field(s));
  out.row(head);
  for (int32_t i = 1; i <= st.nvar; ++i) {
    std::vector<std::string> row{csv_field(vname[static_cast<size_t>(i - 1)])};
    // The matrix is stored with NITEM rows per column though only NVAR are written, so the row
    // length passed to at must stay NITEM.
    for (int32_t j = 1; j <= st.nvar; ++j) row.push_back(csv_number(v.at(i, j, st.nitem)));
    out.row(row);
  }
}

void csv_dsca(RunState& st, const store::IntView& itm, const store::RealView& val, const store::RealView& s,
              const store::IntView& order) {
  const Names names = read_names(st.nitem, st.ncat);
  CsvOut out;
  out.row({"no", "item", "name", "value", "label", "score"});
  for (int32_t k = 1; k <= st.ncat; ++k) {
    // order maps the listing position k to a category c, both counted from 1. With order(1) = 4
    // the first row has no 1 but the item, value, label and score of category 4.
    const int32_t c = order.get(k);
    const int32_t item = itm.get(c);
    // The label list may be shorter than NCAT; categories past its end get an empty field.
    const std::string label = static_cast<size_t>(c) <= names.label.size() ? names.label[static_cast<size_t>(c - 1)] : "";
    out.row({std::to_string(k), std::to_string(item), csv_field(names.item_name(item)), csv_number(val.get(c)),
             csv_field(label), csv_number(s.get(c))});
  }
}

void csv_ditm(RunState& st, const store::RealView& w) {
  const Names names = read_names(st.nitem, 0);
  CsvOut out;
  out.row(dim_heads({"item", "name"}, st.dim));
  for (int32_t j = 1; j <= st.nitem; ++j) {
    std::vector<std::string> row{std::to_string(j), csv_field(names.item_name(j))};
    for (int32_t d = 1; d <= st.dim; ++d) row.push_back(csv_number(w.at(j, d, st.nitem)));
    out.row(row);
  }
}

void csv_dcat(RunState& st, const CategoryConfiguration& c) {
  const Names names = read_names(st.nitem, st.ncat);
  CsvOut out;
  out.row(dim_heads({"no", "item", "name", "value", "label"}, st.dim));
  for (int32_t k = 1; k <= st.ncat; ++k) {
    const int32_t cat = c.order.get(k);
    const int32_t item = c.itm.get(cat);
    const std::string label =
        static_cast<size_t>(cat) <= names.label.size() ? names.label[static_cast<size_t>(cat - 1)] : "";
    std::vector<std::string> row{std::to_string(k), std::to_string(item), csv_field(names.item_name(item)),
                                 csv_number(c.val.get(cat)), csv_field(label)};
    // The row of x is the listing position k, whereas itm, val and the label go by cat: x is taken
    // as already arranged in listing order. Using cat here would pair coordinates with the wrong
    // category.
    for (int32_t d = 1; d <= st.dim; ++d) row.push_back(csv_number(c.x.at(k, d, st.ncat)));
    out.row(row);
  }
}

void csv_deiv(RunState& st, const store::RealView& ev) {
  CsvOut out;
  out.row({"dimension", "eigenvalue"});
  for (int32_t d = 1; d <= st.dim; ++d) out.row({std::to_string(d), csv_number(ev.get(d))});
}

void csv_dscr(RunState& st, const store::RealView& sc) {
  csv_scores(st.n, st.dim, sc, st.score_ids, st.score_id_name);
}

// IDs are used only when there is exactly one per sample; with n = 3 and two IDs the first column
// falls back to the numbers 1 to 3. n is also the row length of sc, so it must match how the array
// was laid out.
void csv_scores(int32_t n, int32_t dim, const store::RealView& sc, const std::vector<std::string>& id,
                const std::string& id_name) {
  // The ID of each sample stands first when the raw data file has an ID
  // column, so that the scores join back to the data; else its number.
  const bool ids = !id.empty() && id.size() == static_cast<size_t>(n);
  CsvOut out;
  out.row(dim_heads({ids ? csv_field(id_name) : std::string("sample")}, dim));
  for (int32_t t = 1; t <= n; ++t) {
    std::vector<std::string> row{ids ? csv_field(id[static_cast<size_t>(t - 1)]) : std::to_string(t)};
    for (int32_t d = 1; d <= dim; ++d) row.push_back(csv_number(sc.at(t, d, n)));
    out.row(row);
  }
}

// Every cell is quoted here as needed, so callers pass raw text; a cell already quoted would have
// its quotes doubled.
void csv_table(const std::vector<std::vector<std::string>>& rows) {
  CsvOut out;
  for (const auto& r : rows) {
    std::vector<std::string> fields;
    for (const std::string& f : r) fields.push_back(csv_field(f));
    out.row(fields);
  }
}

void stat_dscr(RunState& st, const store::RealView& sc, readers::StatKind kind) {
  stat_scores(st, st.n, sc, kind, st.score_ids, st.score_id_name, "DSCR");
}

void stat_scores(RunState& st, int32_t n, const store::RealView& sc, readers::StatKind kind,
                 const std::vector<std::string>& id, const std::string& id_text, std::string_view command) {
  const std::string path = layout::unit_name(kOutdd);
  // The writer below gets a path, not the unit, so the unit gives up the file first. Its name is
  // fetched before the close.
  layout::close(kOutdd);
  const bool ids = !id.empty() && id.size() == static_cast<size_t>(n);
  std::vector<readers::ScoreColumn> columns;
  // Without usable IDs the sample number becomes an ordinary numeric column ahead of the
  // dimensions; with them, the IDs go to the writer separately as text.
  if (!ids) {
    readers::ScoreColumn sample{"sample", "Sample number", {}};
    for (int32_t t = 1; t <= n; ++t) sample.values.push_back(t);
    columns.push_back(std::move(sample));
  }
  for (int32_t d = 1; d <= st.dim; ++d) {
    readers::ScoreColumn c{"dim" + std::to_string(d), "Sample score, dimension " + std::to_string(d), {}};
    c.values.reserve(static_cast<size_t>(n));
    for (int32_t t = 1; t <= n; ++t) c.values.push_back(sc.at(t, d, n));
    columns.push_back(std::move(c));
  }
  // A variable name of the packages: letters, digits and _, not first a digit.
  std::string id_name = ids ? id_text : "";
  // "Case No" becomes Case_No here, and the next step turns "1st" into id_1st and an empty name
  // into id_. The cast matters because isalnum is undefined for negative char values.
  for (char& c : id_name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  if (ids && (id_name.empty() || std::isdigit(static_cast<unsigned char>(id_name[0])))) id_name = "id_" + id_name;
  try {
    readers::write_stat_scores(path, kind, id_name, ids ? id : std::vector<std::string>{}, columns);
  } catch (const readers::CsvError& e) {
    log_line(std::string(command) + ": " + e.what());
    command_failed(st);
  }
}

}  // namespace driver
