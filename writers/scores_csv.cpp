// CSV raw data in the score step (see scores_csv.h): the reader over the
// raw data unit, the checks of the file against the result file, and the
// turning of each field into its item's value.
#include "writers/scores_csv.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "layout/layout.h"
#include "readers/csv.h"
#include "readers/stat.h"
#include "writers/writers.h"

namespace writers {

namespace {

constexpr float kNoCategory = std::numeric_limits<float>::quiet_NaN();

// The bytes of the file open on a unit, read through the unit.
class UnitSource final : public readers::ByteSource {
 public:
  explicit UnitSource(int32_t unit) : unit_(unit) {}
  size_t read(char* dst, size_t n) override { return layout::read_bytes(unit_, dst, n); }
  void rewind() override { layout::rewind(unit_); }

 private:
  int32_t unit_;
};

std::string shortest(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void message(int32_t msgunit, const std::string& text) { layout::write_list(msgunit, {layout::A(text)}); }

}  // namespace

// The value of each code the reader gives a text column: the item's value,
// or a NaN with the field's text for the message.
struct CsvRecords::Impl {
  explicit Impl(int32_t unit) : source(unit) {}
  UnitSource source;
  // A statistics-package file as the text of a CSV file.
  std::string text;
  std::optional<readers::MemorySource> memory;
  std::optional<readers::CsvReader> reader;
  std::optional<readers::CsvReader::Rows> rows;
  std::vector<uint8_t> numerical;
  // Per item: for a column the reader found to hold texts, the value of
  // each of its codes (code k at k - 1) and the text shown when that value
  // is no category.
  std::vector<std::vector<float>> code_value;
  std::vector<std::vector<std::string>> code_shown;
  std::vector<float> values;
  std::vector<uint8_t> missing;
  std::vector<std::string> shown;  // per item: the field of the last record when no category
  std::string id;
};

CsvRecords::CsvRecords(CsvLayout layout, std::string prefix) : layout_(std::move(layout)), prefix_(std::move(prefix)) {}
CsvRecords::~CsvRecords() = default;

bool CsvRecords::start(int32_t rawunit, int32_t msgunit, int32_t n, std::vector<uint8_t> numerical) {
  CsvLayout l = layout_;
  const size_t nitem = l.item_columns.size();
  impl_ = std::make_unique<Impl>(rawunit);
  Impl& m = *impl_;
  m.numerical = std::move(numerical);
  m.numerical.resize(nitem, 0);
  ids_.clear();
  const std::string file = layout::unit_name(rawunit);
  try {
    readers::CsvOptions options;
    options.separator = l.separator;
    options.decimal_comma = l.decimal_comma;
    options.header = l.header ? readers::HeaderMode::Yes : readers::HeaderMode::No;
    readers::ByteSource* source = &m.source;
    std::vector<std::string> file_names;
    if (!l.stat_format.empty()) {
      // The items' and the ID's variables as the columns of a CSV text, in
      // the order the analysis read them.
      const std::optional<readers::StatKind> kind = readers::stat_kind_of_format(l.stat_format, file);
      if (!kind) throw readers::CsvError("THE RESULT FILE'S FORMAT " + l.stat_format + " IS NO KIND OF DATA FILE");
      const readers::StatMeta meta = readers::read_stat_meta(file, *kind);
      file_names = meta.names();
      if (static_cast<int64_t>(file_names.size()) != l.columns) {
        message(msgunit, prefix_ + "THE RAW DATA FILE " + file + " HOLDS " + std::to_string(file_names.size()) +
                             " VARIABLES, THE FILE OF THE ANALYSIS HELD " + std::to_string(l.columns));
        return false;
      }
      std::vector<int32_t> at(file_names.size(), -1), columns;
      const auto place = [&](int32_t col) {
        if (at[static_cast<size_t>(col - 1)] < 0) {
          at[static_cast<size_t>(col - 1)] = static_cast<int32_t>(columns.size());
          columns.push_back(col - 1);
        }
        return at[static_cast<size_t>(col - 1)] + 1;
      };
      std::vector<int32_t> items;
      for (const int32_t c : l.item_columns) items.push_back(place(c));
      const int32_t id = l.id_column > 0 ? place(l.id_column) : 0;
      std::vector<std::vector<readers::TagCode>> tags;
      m.text = readers::stat_as_csv(file, meta, columns, tags);
      source = &m.memory.emplace(m.text);
      l.item_columns = std::move(items);
      l.id_column = id;
      l.columns = static_cast<int32_t>(columns.size());
      options = {',', false, readers::HeaderMode::Yes};
    }
    readers::CsvReader& r = m.reader.emplace(*source, file, options);
    const std::vector<std::string>& names = r.names();
    if (static_cast<int64_t>(names.size()) != l.columns) {
      message(msgunit, prefix_ + "THE RAW DATA FILE " + file + " HOLDS " + std::to_string(names.size()) +
                           " COLUMNS, THE FILE OF THE ANALYSIS HELD " + std::to_string(l.columns));
      return false;
    }
    // With a header, every item's column bears the item's name (a name the
    // result file holds cut stands for the longer one it begins).
    for (size_t i = 0; l.header && i < nitem && i < l.names.size(); ++i) {
      const std::string& want = l.names[i];
      const std::string& have = names[static_cast<size_t>(l.item_columns[i] - 1)];
      const bool cut = have.size() > 16 && !want.empty() && have.compare(0, want.size(), want) == 0;
      if (want.empty() || have == want || cut) continue;
      message(msgunit, prefix_ + "COLUMN " + std::to_string(l.item_columns[i]) + " OF THE RAW DATA FILE " + file +
                           " IS NAMED '" + have + "', BUT ITEM " + std::to_string(i + 1) + " OF THE RESULTS IS '" +
                           want + "'");
      return false;
    }
    readers::CsvSelection sel;
    for (const int32_t c : l.item_columns) sel.columns.push_back(c - 1);
    sel.id = l.id_column - 1;
    r.select(sel);
    std::vector<readers::ItemRule> rules(nitem);
    for (size_t i = 0; i < nitem && i < l.missing.size(); ++i) rules[i].missing = l.missing[i];
    const readers::CsvTable& table = r.scan(rules);
    records_ = table.records;
    if (n >= 0 && table.records != n) {
      message(msgunit, table.records > n
                           ? prefix_ + "THE RAW DATA FILE HOLDS MORE RECORDS THAN THE N SAMPLES OF THE RESULT FILE"
                           : prefix_ + "THE RAW DATA FILE HOLDS FEWER RECORDS THAN THE N SAMPLES OF THE RESULT FILE");
      return false;
    }
    id_name_ = l.id_column > 0 && l.header ? names[static_cast<size_t>(l.id_column - 1)] : "id";

    // The value of each text the reader found, item by item.
    const char decimal = l.decimal_comma ? ',' : '.';
    m.code_value.assign(nitem, {});
    m.code_shown.assign(nitem, {});
    for (size_t i = 0; i < nitem; ++i) {
      const readers::CsvColumn& c = table.columns[i];
      if (!c.text) continue;
      const std::vector<std::string>* saved = i < l.texts.size() && !l.texts[i].empty() ? &l.texts[i] : nullptr;
      for (const std::string& t : c.texts) {
        float v = kNoCategory;
        if (saved != nullptr) {
          for (size_t k = 0; k < saved->size(); ++k) {
            if ((*saved)[k] == t) {
              v = static_cast<float>(k + 1);
              break;
            }
          }
        } else if (float x; readers::read_number(t, decimal, x) == readers::NumberRead::Ok) {
          v = x;
        }
        m.code_value[i].push_back(v);
        m.code_shown[i].push_back("'" + t + "'");
      }
    }
    m.values.assign(nitem, 0.0f);
    m.missing.assign(nitem, 0);
    m.shown.assign(nitem, {});
    m.rows.emplace(r.rows(0.0f));
  } catch (const readers::CsvError& e) {
    message(msgunit, prefix_ + e.what());
    return false;
  }
  return true;
}

bool CsvRecords::next(int32_t msgunit, int32_t t, store::RealView x) {
  Impl& m = *impl_;
  const CsvLayout& l = layout_;
  const size_t nitem = m.values.size();
  const bool with_id = l.id_column > 0;
  try {
    if (!m.rows->next(m.values, m.missing, with_id ? &m.id : nullptr)) {
      message(msgunit, prefix_ + "THE RAW DATA FILE HOLDS FEWER RECORDS THAN THE N SAMPLES OF THE RESULT FILE");
      return false;
    }
  } catch (const readers::CsvError& e) {
    message(msgunit, prefix_ + e.what());
    return false;
  }
  if (with_id) ids_.push_back(m.id);
  const readers::CsvTable& table = m.reader->table();
  for (size_t i = 0; i < nitem; ++i) {
    std::string& shown = m.shown[i];
    shown.clear();
    float v = m.values[i];
    if (m.missing[i]) {
      if (i < l.has_missing_code.size() && l.has_missing_code[i]) {
        v = l.missing_code[i];
      } else {
        v = kNoCategory;
        shown = "(MISSING)";
      }
    } else if (table.columns[i].text) {
      // The reader's code k of the k-th text it found.
      const auto k = static_cast<size_t>(v) - 1;
      v = m.code_value[i][k];
      if (std::isnan(v)) shown = m.code_shown[i][k];
    } else if (i < l.texts.size() && !l.texts[i].empty()) {
      // A number in an item of texts: the text that reads as that number.
      const float number = v;
      v = kNoCategory;
      const char decimal = l.decimal_comma ? ',' : '.';
      for (size_t k = 0; k < l.texts[i].size(); ++k) {
        float y;
        if (readers::read_number(l.texts[i][k], decimal, y) == readers::NumberRead::Ok && y == number) {
          v = static_cast<float>(k + 1);
          break;
        }
      }
      if (std::isnan(v)) shown = shortest(number);
    }
    if (std::isnan(v) && m.numerical[i]) {
      const std::string text = prefix_ + "READ ERROR SAMPLE=";
      layout::write_list(msgunit, {layout::A(text), layout::I(t)});
      return false;
    }
    x.set(static_cast<int32_t>(i + 1), v);
  }
  return true;
}

std::string CsvRecords::unmatched(int32_t j) const {
  if (!impl_ || j < 1 || static_cast<size_t>(j) > impl_->shown.size()) return {};
  return impl_->shown[static_cast<size_t>(j - 1)];
}

void category_error(int32_t msgunit, int32_t t, int32_t item, float value, const RawCodes& codes) {
  std::string name;
  if (item >= 1 && static_cast<size_t>(item) <= codes.names.size() && !codes.names[static_cast<size_t>(item - 1)].empty())
    name = " '" + codes.names[static_cast<size_t>(item - 1)] + "'";
  const std::string field = codes.csv != nullptr ? codes.csv->unmatched(item) : std::string();
  if (name.empty() && field.empty()) {
    layout::write_list(msgunit, {layout::A("DSSSCR: CATEGORY DEFINITION ERROR SAMPLE="), layout::I(t),
                                 layout::A(" ITEM="), layout::I(item), layout::A(" VALUE="), layout::R(value)});
    return;
  }
  const std::string after = name + " VALUE=";
  if (field.empty()) {
    layout::write_list(msgunit, {layout::A("DSSSCR: CATEGORY DEFINITION ERROR SAMPLE="), layout::I(t),
                                 layout::A(" ITEM="), layout::I(item), layout::A(after), layout::R(value)});
    return;
  }
  layout::write_list(msgunit, {layout::A("DSSSCR: CATEGORY DEFINITION ERROR SAMPLE="), layout::I(t),
                               layout::A(" ITEM="), layout::I(item), layout::A(after + " " + field)});
}

}  // namespace writers
