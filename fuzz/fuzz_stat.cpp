// Fuzz target: the reader of statistics-package files (ReadStat and the
// reader around it) on a damaged file. The first byte chooses the kind
// (SPSS .sav, SPSS portable, Stata, SAS, SAS transport); the rest is the
// file, written to a scratch file since ReadStat reads files. The variables
// are read, then the values of the first 64 as CSV text, which the CSV
// reader then reads through. A refusal is an ordinary outcome.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "readers/csv.h"
#include "readers/stat.h"

namespace {

std::string scratch_file() {
  static const std::string path = "/tmp/tavex-fuzz-stat-" + std::to_string(::getpid());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr readers::StatKind kKinds[] = {readers::StatKind::Sav, readers::StatKind::Por, readers::StatKind::Dta,
                                                 readers::StatKind::Sas7bdat, readers::StatKind::Xpt};
  const readers::StatKind kind = kKinds[data[0] % 5];
  const std::string path = scratch_file();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  try {
    const readers::StatMeta meta = readers::read_stat_meta(path, kind);
    std::vector<int32_t> columns;
    for (int32_t c = 0; c < static_cast<int32_t>(meta.variables.size()) && c < 64; ++c) columns.push_back(c);
    std::vector<std::vector<readers::TagCode>> tags;
    const std::string text = readers::stat_as_csv(path, meta, columns, tags, int64_t{1} << 20);
    readers::MemorySource src(text);
    readers::CsvReader reader(src, path, {',', false, readers::HeaderMode::Yes});
    readers::CsvSelection sel;
    for (size_t c = 0; c < columns.size(); ++c) sel.columns.push_back(static_cast<int32_t>(c));
    reader.select(sel);
    const std::vector<readers::ItemRule> rules(sel.columns.size());
    reader.scan(rules);
    std::vector<float> values(sel.columns.size());
    auto rows = reader.rows(0.0f);
    while (rows.next(values, {}, nullptr)) {
    }
  } catch (const readers::CsvError&) {
  }
  return 0;
}
