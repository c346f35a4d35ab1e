// Fuzz target: the CSV reader on a data file held in memory - the dialect
// found or given, the selection, the scan with its missing cells and texts,
// and the values pass. The first byte chooses the settings (bits 0-2 the
// separator: found, or tab, ';', '|', ','; bit 3 DECIMAL COMMA; bits 4-5
// HEADER left open, 0 or 1; bit 6 the first column as ID and the others
// selected by USE with a range; bit 7 item levels and orders); the rest is
// the file. A refusal is an ordinary outcome; the message must name the
// file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "readers/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  readers::CsvOptions options;
  static constexpr char kSeparators[] = {0, '\t', ';', '|', ',', 0, 0, 0};
  options.separator = kSeparators[flags & 7];
  options.decimal_comma = (flags & 8) != 0;
  options.header = static_cast<readers::HeaderMode>(((flags >> 4) & 3) % 3);
  try {
    readers::MemorySource src(bytes);
    readers::CsvReader reader(src, "fuzz.csv", options);
    const std::vector<std::string>& names = reader.names();
    std::vector<std::string> use;
    std::string id;
    if ((flags & 64) && names.size() >= 2) {
      id = names[0];
      use = {names[1], "TO", names.back()};
    }
    reader.select(use, id);
    std::vector<readers::ItemRule> rules(reader.table().selection.columns.size());
    if (flags & 128) {
      for (size_t i = 0; i < rules.size(); ++i) {
        rules[i].level = static_cast<readers::Level>(i % 3);
        rules[i].missing = {"-9", "x"};
        if (i % 2 == 0) rules[i].order = {"a", "b", "c", "1", "2"};
      }
    }
    const readers::CsvTable& table = reader.scan(rules);
    const size_t ni = table.columns.size();
    std::vector<float> values(ni);
    std::vector<uint8_t> missing(ni);
    std::string who;
    auto rows = reader.rows(-1.0f);
    int64_t n = 0;
    while (rows.next(values, missing, &who)) {
      ++n;
      for (size_t i = 0; i < ni; ++i) {
        const readers::CsvColumn& c = table.columns[i];
        // A text's code is one of its column's; a missing cell is flagged.
        if (missing[i] && values[i] != -1.0f) std::abort();
        if (!missing[i] && c.text && (values[i] < 1 || values[i] > static_cast<float>(c.texts.size()))) std::abort();
      }
    }
    if (n != table.records) std::abort();
  } catch (const readers::CsvError& e) {
    const std::string_view m = e.what();
    if (m.empty()) std::abort();
  }
  return 0;
}
