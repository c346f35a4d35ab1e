// CSV data files in the analysis script: the commands that say how the file
// is read (FORMAT CSV, SEPARATOR, DECIMAL, HEADER 0|1, USE, ID, ORDER and
// the texts of MISSING), the reading of the file for a SAVE with the reader
// both programs share (readers/csv.h), and the result objects that let the
// report program read the same file the same way.
//
//   SEPARATOR ';'               the character between fields (default: found)
//   DECIMAL COMMA | POINT       the decimal mark of the numbers
//   USE name [TO name] ...      the columns that are items, in this order
//   ID name                     the column that names the respondent
//   ORDER item 'text' ...       the category order of a text item (more
//                               ORDER lines of the item go on with it)
//   MISSING item 'text' ...     texts that stand for a missing answer
//
// Missing cells (empty, NA, N/A, ., NaN and the MISSING texts) of an item
// hold its missing-cell code: the smallest whole number above every value
// of the item (a text item: its number of texts + 1). The code is one of
// the item's missing codes, so TREATMENT treats the cells as any code; under
// EXTRA its category is labelled "(MISSING)". A text item's categories are
// its texts, coded 1, 2, ... in their order and labelled with their texts.
//
// Result objects (written for CSV data only):
//   CSVS CSVD CSVH CSVN CSVI   ISCL  separator byte, decimal comma (1/0),
//                                    header (1/0), columns, ID column (0: none)
//   CSVC  IARY NITEM           the 1-based column of each item
//   CTXK  IARY NITEM           cumulative count of texts (when an item holds texts)
//   CTXL  IARY max(1, CTXK(NITEM))  byte length of each text
//   CTXS  CHAR                 the texts, concatenated (at least 1 character)
//   CMCD  SARY NITEM           missing-cell code per item, 0 for none (when any)
//   CMSK  IARY NITEM, CMSL IARY, CMSS CHAR   the MISSING texts, as CTX* (when any)
#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

#include "analysis/analysis.h"
#include "analysis/input/statdata.h"
#include "layout/layout.h"
#include "readers/csv.h"
#include "store/store.h"

namespace analysis {

namespace {

constexpr size_t kLabelChars = 24;

// Marks a missing cell while the values are read (a NaN: no number of a
// CSV file reads as one).
constexpr uint32_t kCellBits = kCellMarker;

std::string str(int64_t v) { return std::to_string(v); }

std::string upper(std::string_view w) {
  std::string u(w);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool ends_with(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  return upper(s.substr(s.size() - tail.size())) == tail;
}

readers::CsvOptions options(const Settings& s) {
  readers::CsvOptions o;
  o.separator = s.csv.separator;
  o.decimal_comma = s.csv.decimal_comma;
  if (s.used_header) {
    if (s.header > 1)
      throw Error("HEADER " + str(s.header) + " DOES NOT FIT A CSV FILE, WHOSE FIRST LINE HOLDS THE NAMES OR THE "
                  "FIRST RECORD: GIVE HEADER 1 OR HEADER 0");
    o.header = s.header == 1 ? readers::HeaderMode::Yes : readers::HeaderMode::No;
  }
  return o;
}

// The CSV text of set_memory_data, and the DATA name it stands for.
struct MemoryData {
  bool set = false;
  std::string name, text;
};
MemoryData& memory_data() {
  static MemoryData data;
  return data;
}

// The text in memory that stands for the data file of s (statistics-package
// files are always read from disk); null when the file is read from disk.
const std::string* memory_text(const Settings& s) {
  const MemoryData& m = memory_data();
  if (!m.set || s.data_file != m.name || stat_kind(s)) return nullptr;
  return &m.text;
}

// The data file's bytes: the text in memory, or the file.
std::unique_ptr<readers::ByteSource> data_source(const Settings& s) {
  if (const std::string* text = memory_text(s)) return std::make_unique<readers::MemorySource>(*text);
  return std::make_unique<readers::FileSource>(s.data_file);
}

void need_file(const Settings& s) {
  if (s.data_file.empty()) throw Error("NO DATA FILE: GIVE THE DATA COMMAND BEFORE SAVE");
  if (memory_text(s)) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(s.data_file, ec))
    throw Error("CANNOT READ DATA FILE " + s.data_file + ": NO SUCH FILE");
}



void store_int(std::string_view name, int32_t value) {
  store::mxalis(name, value);
  check_stored(name);
}

// A text of at least one character.
void store_chars(std::string_view name, const std::string& field) { store_text(name, field.empty() ? " " : field); }

// Texts per item as three objects: cumulative counts, byte lengths and
// the bytes.
void store_texts(std::string_view k, std::string_view l, std::string_view t,
                 const std::vector<std::vector<std::string>>& texts) {
  std::vector<int32_t> counts, lengths;
  std::string bytes;
  for (const auto& item : texts) {
    for (const std::string& x : item) {
      lengths.push_back(static_cast<int32_t>(x.size()));
      bytes += x;
    }
    counts.push_back(static_cast<int32_t>(lengths.size()));
  }
  if (lengths.empty()) lengths.push_back(0);
  store_ints(k, counts);
  store_ints(l, lengths);
  store_chars(t, bytes);
}

int64_t text_words(const std::vector<std::vector<std::string>>& texts) {
  int64_t count = 0, bytes = 0;
  for (const auto& item : texts)
    for (const std::string& x : item) {
      ++count;
      bytes += static_cast<int64_t>(x.size());
    }
  const auto ni = static_cast<int64_t>(texts.size());
  return (5 + ni) + (5 + std::max<int64_t>(1, count)) + (5 + (std::max<int64_t>(1, bytes) + 3) / 4);
}

bool any_texts(const std::vector<std::vector<std::string>>& texts) {
  return std::any_of(texts.begin(), texts.end(), [](const auto& t) { return !t.empty(); });
}

bool any_cells(const CsvData& c) {
  return std::any_of(c.cells.begin(), c.cells.end(), [](int64_t v) { return v > 0; });
}

}  // namespace

void set_memory_data(std::string name, std::string text) {
  memory_data() = MemoryData{true, std::move(name), std::move(text)};
}

void clear_memory_data() { memory_data() = MemoryData{}; }

bool csv_format(const Settings& s) {
  if (s.format == "CSV" || stat_kind(s)) return true;
  return !s.csv.format_given && (ends_with(s.data_file, ".CSV") || ends_with(s.data_file, ".TSV"));
}

bool csv_command(Settings& s, const std::string& cmd, const std::vector<std::string>& w,
                 const std::vector<char>& quoted) {
  const auto need = [&](size_t least, size_t most) {
    if (w.size() < least + 1) throw Error(cmd + " NEEDS " + str(static_cast<int64_t>(least)) + (least == 1 ? " VALUE" : " VALUES"));
    if (w.size() > most + 1) throw Error("TOO MANY WORDS FOR " + cmd + ": " + w[most + 1]);
  };
  // The selection makes the items: once commands took them, it stays.
  const auto before_items = [&]() {
    if (s.csv.items_fixed)
      throw Error(cmd + " MUST COME BEFORE THE COMMANDS THAT TAKE THE ITEMS OF THE DATA FILE (BY NAME, OR FOR THEIR "
                  "COUNT WITHOUT ITEMS): MOVE IT UP");
  };
  if (cmd == "SEPARATOR") {
    need(1, 1);
    if (w[1].size() != 1)
      throw Error("BAD VALUE FOR SEPARATOR: " + w[1] +
                  " IS NOT ONE CHARACTER: GIVE IT BETWEEN APOSTROPHES, FOR EXAMPLE SEPARATOR ';' (A TAB BETWEEN "
                  "APOSTROPHES FOR TABS)");
    s.csv.separator = w[1][0];
  } else if (cmd == "DECIMAL") {
    need(1, 1);
    const std::string m = upper(w[1]);
    if (m == "COMMA") s.csv.decimal_comma = true;
    else if (m == "POINT") s.csv.decimal_comma = false;
    else throw Error("BAD VALUE FOR DECIMAL: " + w[1] + " IS NOT COMMA OR POINT");
  } else if (cmd == "USE") {
    need(1, w.size());
    before_items();
    s.csv.use.insert(s.csv.use.end(), w.begin() + 1, w.end());
  } else if (cmd == "ID") {
    need(1, 1);
    before_items();
    s.csv.id = w[1];
  } else if (cmd == "ORDER") {
    need(2, w.size());
    int32_t item = 0, last = 0;
    item_range(s, cmd, w[1], w[1], item, last);
    // The texts may stand with or without apostrophes; further ORDER lines
    // of an item go on with its order (a long order takes several lines).
    (void)quoted;
    s.csv.order.resize(static_cast<size_t>(s.nitem));
    auto& order = s.csv.order[static_cast<size_t>(item - 1)];
    order.insert(order.end(), w.begin() + 2, w.end());
    s.csv.any_order = true;
  } else {
    return false;
  }
  return true;
}

std::vector<std::string> csv_item_columns(const Settings& s) {
  need_file(s);
  try {
    if (stat_kind(s)) return stat_item_columns(s);
    const std::unique_ptr<readers::ByteSource> src = data_source(s);
    readers::CsvReader reader(*src, s.data_file, options(s));
    reader.select(s.csv.use, s.csv.id);
    std::vector<std::string> names;
    for (const int32_t c : reader.table().selection.columns) names.push_back(reader.names()[static_cast<size_t>(c)]);
    return names;
  } catch (const readers::CsvError& e) {
    throw Error(e.what());
  }
}

RawData read_csv_data(Settings& s, int unit, const RecordSink* sink) {
  static const layout::Format kNote("(1H ,'NOTE: ',A)");
  need_file(s);
  if (s.lines != 1)
    throw Error("LINES " + str(s.lines) + " IS FOR LIST-DIRECTED RECORDS (FORMAT *): A RECORD OF A CSV FILE IS ITS "
                "LINE (A QUOTED FIELD MAY GO ON ON THE NEXT); GIVE LINES 1");
  const auto ni = static_cast<size_t>(s.nitem);
  s.csv.missing.resize(ni);
  s.csv.order.resize(ni);
  RawData d;
  d.nitem = s.nitem;
  CsvData& out = s.csv_data;
  out = CsvData{};
  std::vector<int64_t> first_cell(ni, 0);  // the line of each item's first missing cell
  std::vector<std::vector<char>> seen(ni);  // per text item: which codes the file holds
  // Per item: its largest value (a missing cell's code lies above it).
  std::vector<float> largest(ni, -std::numeric_limits<float>::infinity());
  // A statistics-package file is read into the text of a CSV file, which
  // is then read as any other.
  std::optional<StatInput> stat;
  try {
    std::unique_ptr<readers::ByteSource> src;
    readers::CsvOptions opts;
    if (stat_kind(s)) {
      if (sink != nullptr) throw Error("A STATISTICS-PACKAGE FILE IS READ WHOLE");
      stat.emplace(open_stat_data(s));
      src = std::make_unique<readers::MemorySource>(stat->csv);
      opts.separator = ',';
      opts.header = readers::HeaderMode::Yes;
    } else {
      src = data_source(s);
      opts = options(s);
    }
    readers::CsvReader reader(*src, s.data_file, opts);
    if (stat) reader.select(stat->text);
    else reader.select(s.csv.use, s.csv.id);
    if (reader.table().selection.columns.size() != ni)
      throw Error("DATA FILE " + s.data_file + " CHANGED WHILE IT WAS READ: READ IT WHEN NOTHING WRITES IT");
    std::vector<readers::ItemRule> rules(ni);
    for (size_t j = 0; j < ni; ++j) {
      const Level l = s.level[j];
      // The weight must be a number: a text there is refused as in a numerical item.
      rules[j].level = (l == Level::Numeric || static_cast<int32_t>(j + 1) == s.weight) ? readers::Level::Numerical
                       : l == Level::Nominal || l == Level::Multiple                 ? readers::Level::Nominal
                                                                                      : readers::Level::Ordinal;
      rules[j].missing = s.csv.missing[j];
      rules[j].order = s.csv.order[j];
    }
    const readers::CsvTable& table = reader.scan(rules);
    for (const std::string& note : table.notes) layout::write(unit, kNote, {layout::A(note)});
    if (table.records > std::numeric_limits<int32_t>::max() ||
        static_cast<uint64_t>(table.records) * ni > d.values.max_size() / 2)
      throw Error("DATA FILE " + s.data_file + ": TOO MANY RECORDS");
    d.n = static_cast<int32_t>(table.records);
    // With a sink the values pass through a block of records; otherwise
    // they are kept, record after record.
    const size_t kept = sink != nullptr ? std::min<size_t>(static_cast<size_t>(d.n), kSinkRecords)
                                        : static_cast<size_t>(d.n);
    d.values.resize(kept * ni);
    for (size_t j = 0; j < ni; ++j)
      if (table.columns[j].text) seen[j].assign(table.columns[j].texts.size() + 1, 0);
    std::vector<uint8_t> missing(ni);
    auto rows = reader.rows(std::bit_cast<float>(kCellBits));
    size_t in_block = 0;
    for (size_t t = 0; t < static_cast<size_t>(d.n); ++t) {
      const std::span<float> record(d.values.data() + (sink != nullptr ? in_block : t) * ni, ni);
      if (!rows.next(record, missing, nullptr))
        throw Error("DATA FILE " + s.data_file + " CHANGED WHILE IT WAS READ: READ IT WHEN NOTHING WRITES IT");
      for (size_t j = 0; j < ni; ++j) {
        if (missing[j]) {
          if (first_cell[j] == 0) first_cell[j] = rows.line();
        } else {
          largest[j] = std::max(largest[j], record[j]);
          if (!seen[j].empty()) seen[j][static_cast<size_t>(record[j])] = 1;
        }
      }
      if (sink != nullptr && ++in_block == kept) {
        (*sink)(d.values.data(), static_cast<int32_t>(in_block));
        in_block = 0;
      }
    }
    if (sink != nullptr) {
      if (in_block > 0) (*sink)(d.values.data(), static_cast<int32_t>(in_block));
      d.values.clear();
    }
    const readers::CsvDialect& dia = table.dialect;
    out.used = true;
    out.separator = dia.separator;
    out.decimal_comma = dia.decimal_comma;
    out.header = dia.header;
    // The columns of the file: a statistics-package file's are its variables.
    out.ncol = static_cast<int32_t>(stat ? stat->meta.variables.size() : table.names.size());
    out.id = (stat ? stat->file.id : table.selection.id) + 1;
    for (size_t j = 0; j < ni; ++j) {
      const readers::CsvColumn& c = table.columns[j];
      out.columns.push_back((stat ? stat->file.columns[j] : c.column) + 1);
      out.texts.push_back(c.text ? c.texts : std::vector<std::string>{});
      out.cells.push_back(c.missing);
      std::vector<std::string> extra;
      for (const std::string& m : s.csv.missing[j]) extra.emplace_back(readers::trim(m));
      out.missing.push_back(std::move(extra));
      out.largest.push_back(largest[j]);
    }
  } catch (const readers::CsvError& e) {
    throw Error(e.what());
  }

  // The item names: those of NAMES, else the column names (which must be
  // names, as the result file keeps them).
  const auto item_text = [&](size_t j) {
    const std::string name = s.used_names && j < s.names.size() && !s.names[j].empty() ? s.names[j]
                             : out.header                                             ? s.csv.items[j]
                                                                                      : std::string();
    return "ITEM " + str(static_cast<int64_t>(j + 1)) + (name.empty() ? "" : " '" + name + "'");
  };
  if (s.names.size() != ni) s.names.resize(ni);
  if (s.missing.size() != ni) s.missing.resize(ni);
  if (s.treatment.size() != ni) s.treatment.resize(ni, Treatment::Passive);
  for (size_t j = 0; j < ni && out.header; ++j) {
    if (s.used_names && !s.names[j].empty()) continue;
    const std::string& col = s.csv.items[j];
    if (!is_item_name(col))
      throw Error(std::string(stat ? "VARIABLE " : "COLUMN ") + str(out.columns[j]) + " '" + col + "' OF DATA FILE " +
                  s.data_file + " (ITEM " + str(static_cast<int64_t>(j + 1)) +
                  ") HAS NO NAME AN ITEM CAN TAKE (UP TO 64 LETTERS, DIGITS, _ AND .): GIVE IT ONE WITH NAMES " +
                  str(static_cast<int64_t>(j + 1)) + " name, FOR EXAMPLE NAMES " + str(static_cast<int64_t>(j + 1)) +
                  " " + suggested_name(col));
    s.names[j] = col;
  }
  s.used_names = true;   // the summary in its long form, and INAME
  s.used_header = false;  // no NHEAD: CSVH says whether the file has names
  s.format = stat ? readers::stat_format_word(stat->kind) : "CSV";

  // The missing-cell codes, and the labels of the texts.
  std::vector<Label> labels;
  out.code.assign(ni, 0.0f);
  const float cell = std::bit_cast<float>(kCellBits);
  for (size_t j = 0; j < ni; ++j) {
    const int32_t item = static_cast<int32_t>(j + 1);
    const bool text = !out.texts[j].empty() || !seen[j].empty();
    if (item == s.weight && out.cells[j] > 0)
      throw Error("DATA FILE " + s.data_file + ", LINE " + str(first_cell[j]) + ": " + item_text(j) +
                  " IS THE WEIGHT ITEM, AND ITS CELL IS MISSING: GIVE EVERY RECORD ITS WEIGHT");
    if (text && !s.missing[j].empty())
      throw Error("MISSING CODES OF " + item_text(j) +
                  " ARE NUMBERS, BUT THE ITEM HOLDS TEXTS: GIVE ITS MISSING ANSWERS AS TEXTS (MISSING " +
                  (item_text(j).find('\'') != std::string::npos ? s.names[j] : str(item)) + " 'text')");
    // A text is its category's label: a CSV file's cut as LABEL's are, a
    // statistics-package file's whole, as its value labels are.
    for (size_t k = 1; k < seen[j].size(); ++k)
      if (seen[j][k])
        labels.push_back({item, static_cast<float>(k), stat ? out.texts[j][k - 1] : cut_text(out.texts[j][k - 1], kLabelChars)});
    if (out.cells[j] == 0) continue;
    float code = 0;
    if (text) {
      code = static_cast<float>(out.texts[j].size() + 1);
    } else {
      float max = largest[j];
      if (max == -std::numeric_limits<float>::infinity()) max = 0;  // every cell missing: code 1
      if (!readers::whole_number_above(max, code))
        throw Error(item_text(j) + " HOLDS THE LARGEST 32-BIT REAL, SO NO CODE ABOVE ITS VALUES CAN MARK ITS MISSING "
                    "CELLS: RESCALE THE ITEM");
    }
    out.code[j] = code;
    for (int32_t t = 0; sink == nullptr && t < d.n; ++t) {
      float& v = d.values[static_cast<size_t>(t) * ni + j];
      if (std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(cell)) v = code;
    }
    auto& m = s.missing[j];
    m.push_back(code);
    std::sort(m.begin(), m.end());
    m.erase(std::unique(m.begin(), m.end()), m.end());
    s.used_missing = true;
    if (s.treatment[j] == Treatment::Extra) labels.push_back({item, code, "(MISSING)"});
  }
  // The labels of the script come after those of the texts and the file:
  // the last label of a value wins.
  if (stat) {
    stat_after_read(s, *stat, d, out.texts, labels);
    for (const std::string& note : stat->notes) layout::write(unit, kNote, {layout::A(note)});
  }
  labels.insert(labels.end(), s.labels.begin(), s.labels.end());
  s.labels = std::move(labels);
  check_survey(s);
  return d;
}

std::string with_item_names(const Settings& s, const std::string& text) {
  if (!s.csv_data.used) return text;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = text.find("ITEM ", i);
    if (at == std::string::npos) break;
    size_t e = at + 5;
    while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
    out.append(text, i, e - i);
    i = e;
    const bool word_start = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
    if (!word_start || e == at + 5 || e - at > 15) continue;
    if (text.compare(e, 2, " '") == 0) continue;  // named already
    const int64_t j = std::stoll(text.substr(at + 5, e - at - 5));
    // Only a real name: an item without one goes by its number alone.
    if (j < 1 || j > s.nitem || static_cast<size_t>(j) > s.names.size() || s.names[static_cast<size_t>(j - 1)].empty())
      continue;
    out += " '" + s.names[static_cast<size_t>(j - 1)] + "'";
  }
  out.append(text, i, std::string::npos);
  return out;
}

std::vector<std::string> csv_missing_notes(const Settings& s, const Result& r) {
  std::vector<std::string> notes;
  if (!s.csv_data.used) return notes;
  for (int32_t j = 1; j <= r.nitem; ++j) {
    const int64_t m = r.nmiss[static_cast<size_t>(j - 1)];
    if (m * 5 > int64_t{r.n})
      notes.push_back("ITEM " + str(j) + " '" + item_name(s, j) + "' IS MISSING IN " + str(m) + " OF " + str(r.n) +
                      " RECORDS, MORE THAN 20%");
  }
  return notes;
}

int64_t csv_words(const Settings& s) {
  const CsvData& c = s.csv_data;
  if (!c.used) return 0;
  const auto ni = static_cast<int64_t>(c.columns.size());
  int64_t words = 5 * 5 + (5 + ni);
  if (any_texts(c.texts)) words += text_words(c.texts);
  if (any_cells(c)) words += 5 + ni;
  if (any_texts(c.missing)) words += text_words(c.missing);
  return words;
}

void store_csv(const Settings& s) {
  const CsvData& c = s.csv_data;
  if (!c.used) return;
  store_int("CSVS", static_cast<unsigned char>(c.separator));
  store_int("CSVD", c.decimal_comma ? 1 : 0);
  store_int("CSVH", c.header ? 1 : 0);
  store_int("CSVN", c.ncol);
  store_ints("CSVC", c.columns);
  store_int("CSVI", c.id);
  if (any_texts(c.texts)) store_texts("CTXK", "CTXL", "CTXS", c.texts);
  if (any_cells(c)) {
    int32_t adr = 0;
    const auto n = static_cast<int32_t>(c.code.size());
    store::mxalsa("CMCD", n, adr);
    if (adr == 0) throw Error("CANNOT STORE OBJECT CMCD IN THE WORK AREA");
    const store::RealView view = store::real_view(adr, n);
    for (int32_t i = 1; i <= n; ++i) view.set(i, c.code[static_cast<size_t>(i - 1)]);
  }
  if (any_texts(c.missing)) store_texts("CMSK", "CMSL", "CMSS", c.missing);
}

}  // namespace analysis
