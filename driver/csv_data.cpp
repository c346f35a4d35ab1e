// CSV raw data in the report (see csv_data.h): the CSV objects of a result
// file checked before anything indexes by them, the items' names and full
// texts, and items named on a command line.
#include "driver/csv_data.h"

#include <array>
#include <limits>
#include <optional>

#include "layout/layout.h"
#include "readers/csv.h"
#include "store/store.h"

namespace driver {

namespace {

constexpr size_t kNameChars = 16;
constexpr size_t kLongName = 64;

// The word of a FORMAT field: its characters before the trailing blanks.
std::string_view field_word(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

std::string trim_blanks(std::string_view s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

// The value of an integer scalar that lies in lo..hi; nothing when it is
// absent, of another type or outside.
std::optional<int32_t> scalar_in(std::string_view name, int64_t lo, int64_t hi) {
  const store::ObjectInfo info = store::object_info(name);
  if (!info.found || info.type != store::kIscl) return std::nullopt;
  int32_t v = 0;
  store::mxgtis(name, v);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// All the characters of a text object (its NCHAR of them); nothing when it
// is absent or no text.
std::optional<std::string> all_chars(std::string_view name) {
  const store::ObjectInfo info = store::object_info(name);
  if (!info.found || info.type != store::kChar || info.n < 0 || info.nd < 0 ||
      static_cast<int64_t>(info.n) > 4 * static_cast<int64_t>(info.nd))
    return std::nullopt;
  std::string buf(static_cast<size_t>(info.nd) * 4, ' ');
  store::mxgtch(name, std::span<char>(buf.data(), buf.size()));
  buf.resize(static_cast<size_t>(info.n));
  return buf;
}

// Texts kept per item as three objects: the cumulative count per item
// (`cum`, nitem elements, from 0 and never falling), the byte length of
// each text (`len`, at least max(1, total) elements, none negative) and
// their bytes one after another (`chars`, at least their sum). Texts of
// item j at j - 1. An absent `cum` gives no texts; false, with the name of
// the object that cannot serve in `bad`, otherwise.
bool item_texts(std::string_view cum, std::string_view len, std::string_view chars, int32_t nitem,
                std::vector<std::vector<std::string>>& out, std::string& bad) {
  out.assign(static_cast<size_t>(nitem), {});
  if (!store::object_info(cum).found) return true;
  Checks chk;
  const store::IntView k = chk.ints(look_up_quiet(cum), nitem);
  chk.last_categories(k, nitem, std::numeric_limits<int32_t>::max(), cum);
  const int64_t total = chk.ok() && nitem > 0 ? k.get(nitem) : 0;
  const store::IntView l = chk.ints(look_up_quiet(len), std::max<int64_t>(1, total));
  chk.in_range(l, total, 0, std::numeric_limits<int32_t>::max(), len);
  if (!chk.ok()) {
    bad = chk.failed();
    return false;
  }
  const std::optional<std::string> bytes = all_chars(chars);
  int64_t sum = 0;
  for (int32_t i = 1; i <= total; ++i) sum += l.get(i);
  if (!bytes || static_cast<int64_t>(bytes->size()) < sum) {
    bad = std::string(chars);
    return false;
  }
  size_t at = 0;
  int32_t text = 0;
  for (int32_t j = 1; j <= nitem; ++j) {
    for (; text < k.get(j); ++text) {
      const auto n = static_cast<size_t>(l.get(text + 1));
      out[static_cast<size_t>(j - 1)].push_back(bytes->substr(at, n));
      at += n;
    }
  }
  return true;
}

// The missing codes of item j (1-based) in the missing-code views.
bool is_missing_code(const writers::RawCodes& codes, int32_t j, float value) {
  if (codes.mist.size() < j || codes.misk.size() < j || codes.mist.get(j) == 0) return false;
  const int32_t from = j == 1 ? 1 : codes.misk.get(j - 1) + 1;
  for (int32_t c = from; c <= codes.misk.get(j) && c <= codes.misc.size(); ++c)
    if (codes.misc.get(c) == value) return true;
  return false;
}

}  // namespace

bool is_csv_format(std::string_view field) {
  return field_word(field) == "CSV" || !stat_format_word(field).empty();
}

std::string stat_format_word(std::string_view field) {
  const std::string_view w = field_word(field);
  return w == "SAV" || w == "DTA" || w == "SAS" || w == "XPT" ? std::string(w) : std::string();
}

std::string raw_format_field() {
  std::array<char, kTitleLen> format;
  format.fill(' ');
  const store::ObjectInfo info = store::object_info("FORMAT");
  if (info.found && info.type == store::kChar) store::mxgtch("FORMAT", format);
  return std::string(format.data(), format.size());
}

bool csv_layout(RunState& st, int32_t nitem, const writers::RawCodes& codes, writers::CsvLayout& l) {
  l = {};
  const auto invalid = [&](std::string_view name) {
    report_invalid(st, name);
    return false;
  };
  // The separators the reader can split at: any byte but a quote, a line
  // end or a blank.
  const std::optional<int32_t> sep = scalar_in("CSVS", 1, 255);
  if (!sep || *sep == '"' || *sep == '\n' || *sep == '\r' || *sep == ' ') return invalid("CSVS");
  const std::optional<int32_t> decimal = scalar_in("CSVD", 0, 1);
  if (!decimal) return invalid("CSVD");
  const std::optional<int32_t> header = scalar_in("CSVH", 0, 1);
  if (!header) return invalid("CSVH");
  const std::optional<int32_t> columns = scalar_in("CSVN", 1, static_cast<int64_t>(readers::kMaxFields));
  if (!columns) return invalid("CSVN");
  const std::optional<int32_t> id = scalar_in("CSVI", 0, *columns);
  if (!id) return invalid("CSVI");
  l.separator = static_cast<char>(static_cast<unsigned char>(*sep));
  l.decimal_comma = *decimal == 1;
  l.header = *header == 1;
  l.columns = *columns;
  l.id_column = *id;

  Checks chk;
  const store::IntView cols = chk.ints(look_up_quiet("CSVC"), nitem);
  chk.in_range(cols, nitem, 1, *columns, "CSVC");
  for (int32_t j = 1; chk.ok() && j <= nitem; ++j) chk.require(cols.get(j) != *id, "CSVC");
  const Found cmcd = look_up_quiet("CMCD");
  store::RealView codes_of_cells;
  if (cmcd.info.found) codes_of_cells = chk.reals(cmcd, nitem);
  if (!chk.ok()) return invalid(chk.failed());
  for (int32_t j = 1; j <= nitem; ++j) l.item_columns.push_back(cols.get(j));

  std::string bad;
  if (!item_texts("CTXK", "CTXL", "CTXS", nitem, l.texts, bad)) return invalid(bad);
  if (!item_texts("CMSK", "CMSL", "CMSS", nitem, l.missing, bad)) return invalid(bad);
  // An item has a missing-cell code when its CMCD is one of its missing
  // codes (0 is the code of an item whose values lie below 0).
  l.missing_code.assign(static_cast<size_t>(nitem), 0.0f);
  l.has_missing_code.assign(static_cast<size_t>(nitem), 0);
  for (int32_t j = 1; j <= nitem && !codes_of_cells.empty(); ++j) {
    const float c = codes_of_cells.get(j);
    l.missing_code[static_cast<size_t>(j - 1)] = c;
    l.has_missing_code[static_cast<size_t>(j - 1)] = is_missing_code(codes, j, c);
  }
  l.names = item_names(nitem);
  // The copies of a multiple nominal item (a result file with ICOL), named
  // base:1, base:2, ..., read the column named base (no name a user gives
  // holds a colon).
  if (const store::ObjectInfo icol = store::object_info("ICOL");
      icol.found && icol.type == store::kIary && element_count(icol) >= nitem) {
    const store::IntView col = store::int_view(icol.data, nitem);
    for (int32_t j = 1; j <= nitem && static_cast<size_t>(j) <= l.names.size(); ++j) {
      if (col.get(j) < 1 || col.get(j) > nitem) continue;
      std::string& name = l.names[static_cast<size_t>(j - 1)];
      const size_t colon = name.rfind(':');
      if (colon != std::string::npos && colon + 1 < name.size() &&
          name.find_first_not_of("0123456789", colon + 1) == std::string::npos)
        name.erase(colon);
    }
  }
  l.stat_format = stat_format_word(raw_format_field());
  return true;
}

std::vector<std::string> copies_of(int32_t nitem) {
  std::vector<std::string> base(static_cast<size_t>(std::max(nitem, 0)));
  const store::ObjectInfo icol = store::object_info("ICOL");
  if (!icol.found || icol.type != store::kIary || element_count(icol) < nitem) return base;
  const store::IntView col = store::int_view(icol.data, nitem);
  const std::vector<std::string> names = item_names(nitem);
  for (int32_t j = 1; j <= nitem && static_cast<size_t>(j) <= names.size(); ++j) {
    const std::string& n = names[static_cast<size_t>(j - 1)];
    const size_t colon = n.rfind(':');
    if (col.get(j) < 1 || col.get(j) > nitem || colon == std::string::npos || colon + 1 >= n.size() ||
        n.find_first_not_of("0123456789", colon + 1) != std::string::npos)
      continue;
    base[static_cast<size_t>(j - 1)] = n.substr(0, colon);
  }
  return base;
}

std::vector<std::string> item_names(int32_t nitem) {
  // Names longer than INAME's 16 characters are whole in INML.
  const store::ObjectInfo whole = store::object_info("INML");
  if (nitem > 0 && whole.found && whole.type == store::kChar && whole.n >= static_cast<int64_t>(kLongName) * nitem) {
    if (const std::optional<std::string> all = all_chars("INML");
        all && static_cast<int64_t>(all->size()) >= static_cast<int64_t>(kLongName) * nitem) {
      std::vector<std::string> names;
      for (int32_t j = 0; j < nitem; ++j)
        names.push_back(trim_blanks(std::string_view(*all).substr(j * kLongName, kLongName)));
      return names;
    }
  }
  const store::ObjectInfo info = store::object_info("INAME");
  if (nitem <= 0 || !info.found || info.type != store::kChar || info.n < 0) return {};
  const int64_t need = static_cast<int64_t>(kNameChars) * nitem;
  const std::optional<std::string> all = all_chars("INAME");
  if (!all || static_cast<int64_t>(all->size()) < need) return {};
  std::vector<std::string> names;
  for (int32_t j = 0; j < nitem; ++j) names.push_back(trim_blanks(std::string_view(*all).substr(j * kNameChars, kNameChars)));
  return names;
}

// Texts kept as two objects: the byte length of each of `count` texts
// (`len`, none negative) and their bytes one after another (`chars`, at
// least their sum). False when the objects are absent or cannot serve.
bool length_texts(std::string_view len_name, std::string_view chars_name, int32_t count, std::vector<std::string>& out) {
  out.clear();
  if (count <= 0 || !store::object_info(len_name).found) return false;
  Checks chk;
  const store::IntView len = chk.ints(look_up_quiet(len_name), count);
  chk.in_range(len, count, 0, std::numeric_limits<int32_t>::max(), len_name);
  if (!chk.ok()) return false;
  const std::optional<std::string> bytes = all_chars(chars_name);
  int64_t sum = 0;
  for (int32_t i = 1; i <= count; ++i) sum += len.get(i);
  if (!bytes || static_cast<int64_t>(bytes->size()) < sum) return false;
  size_t at = 0;
  for (int32_t i = 1; i <= count; ++i) {
    const auto n = static_cast<size_t>(len.get(i));
    out.push_back(bytes->substr(at, n));
    at += n;
  }
  return true;
}

std::vector<std::string> question_texts(int32_t nitem) {
  std::vector<std::string> out;
  length_texts("ILBL", "ILBS", nitem, out);
  return out;
}

void full_texts(int32_t nitem, int32_t ncat, std::vector<std::string>& label) {
  // The whole labels of the categories when a data file gave labels longer
  // than CLAB keeps (CLLN, CLLS).
  if (std::vector<std::string> whole; length_texts("CLLN", "CLLS", ncat, whole)) {
    // The final label of every category, whole (texts and value labels).
    if (label.size() < static_cast<size_t>(ncat)) label.resize(static_cast<size_t>(ncat));
    for (size_t c = 0; c < whole.size(); ++c)
      if (!whole[c].empty()) label[c] = whole[c];
    return;
  }
  if (nitem <= 0 || ncat <= 0 || !store::object_info("CTXK").found) return;
  std::vector<std::vector<std::string>> texts;
  std::string bad;
  if (!item_texts("CTXK", "CTXL", "CTXS", nitem, texts, bad)) return;
  Checks chk;
  const store::IntView last = chk.ints(look_up_quiet("IDI"), nitem);
  chk.last_categories(last, nitem, ncat, "IDI");
  const store::RealView val = chk.reals(look_up_quiet("VAL"), ncat);
  if (!chk.ok()) return;
  if (label.size() < static_cast<size_t>(ncat)) label.resize(static_cast<size_t>(ncat));
  int32_t first = 1;
  for (int32_t j = 1; j <= nitem; ++j) {
    const std::vector<std::string>& t = texts[static_cast<size_t>(j - 1)];
    for (int32_t c = first; c <= last.get(j); ++c) {
      const float v = val.get(c);
      if (v >= 1.0f && v <= static_cast<float>(t.size()) && v == static_cast<float>(static_cast<int64_t>(v)))
        label[static_cast<size_t>(c - 1)] = t[static_cast<size_t>(v) - 1];
    }
    first = last.get(j) + 1;
  }
}

bool read_item(RunState& st, int32_t k, int32_t& item) {
  if (read_int(st, k, item)) return true;
  const std::string word = st.file_name(k);
  int32_t nitem = 0;
  const store::ObjectInfo info = store::object_info("NITEM");
  if (word.empty() || !info.found || info.type != store::kIscl) return false;
  store::mxgtis("NITEM", nitem);
  const std::vector<std::string> names = item_names(nitem);
  std::vector<int32_t> found;
  for (size_t j = 0; j < names.size(); ++j)
    if (names[j] == word) found.push_back(static_cast<int32_t>(j + 1));
  if (found.size() == 1) {
    item = found[0];
    return true;
  }
  if (found.size() > 1) {
    log_line("ERROR: THE NAME '" + store::visible_text(word) + "' STANDS FOR ITEMS " + std::to_string(found[0]) +
             " AND " + std::to_string(found[1]) + "; GIVE THE ITEM NUMBER.");
  }
  return false;
}

bool csv_item_values(RunState& st, int32_t unit, int32_t item, std::vector<float>& values, int32_t& bad) {
  bad = 0;
  writers::RawCodes codes;
  if (!raw_codes(st, codes, st.nitem)) return false;
  writers::CsvLayout l;
  if (!csv_layout(st, st.nitem, codes, l)) return false;
  writers::CsvRecords records(std::move(l), "GSCR: ");
  if (!records.start(unit, kErdd, st.n, {})) {
    layout::rewind(unit);
    return false;
  }
  store::RealBuffer rec(st.nitem);
  const store::RealView x = rec.view();
  values.assign(static_cast<size_t>(st.n), 0.0f);
  for (int32_t s = 1; s <= st.n; ++s) {
    if (!records.next(kErdd, s, x)) {
      bad = s;
      layout::rewind(unit);
      return false;
    }
    values[static_cast<size_t>(s - 1)] = x.get(item);
  }
  layout::rewind(unit);
  return true;
}

}  // namespace driver
