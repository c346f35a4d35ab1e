// The project's side of the SPSS row of the whole-process comparisons: the
// reader of statistics-package files reading a .sav file into one array of
// values, as tavex3 reads its data.
//
//   compare_stat_rows gen ROWS FILE.sav   ten numeric variables v1..v10 of
//                                         the CSV row's values (written with
//                                         ReadStat's writer)
//   compare_stat_rows read FILE.sav       every value through the reader
#include <readstat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "readers/csv.h"
#include "readers/stat.h"

namespace {

ssize_t put(const void* data, size_t len, void* ctx) {
  return std::fwrite(data, 1, len, static_cast<FILE*>(ctx)) == len ? static_cast<ssize_t>(len) : -1;
}

int gen(long rows, const char* path) {
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return 1;
  readstat_writer_t* w = readstat_writer_init();
  readstat_set_data_writer(w, put);
  std::vector<readstat_variable_t*> v;
  for (int j = 1; j <= 10; ++j)
    v.push_back(readstat_add_variable(w, ("v" + std::to_string(j)).c_str(), READSTAT_TYPE_DOUBLE, 0));
  readstat_begin_writing_sav(w, f, rows);
  uint32_t seed = 20240601;
  for (long i = 0; i < rows; ++i) {
    readstat_begin_row(w);
    for (int j = 0; j < 10; ++j) {
      seed = seed * 1664525u + 1013904223u;
      const double x = j < 7 ? 1 + (seed >> 8) % 7 : (seed >> 8) % 100000 + ((seed >> 4) % 100) / 100.0;
      readstat_insert_double_value(w, v[static_cast<size_t>(j)], x);
    }
    readstat_end_row(w);
  }
  const readstat_error_t e = readstat_end_writing(w);
  readstat_writer_free(w);
  return std::fclose(f) == 0 && e == READSTAT_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "gen" && argc == 4) return gen(std::atol(argv[2]), argv[3]);
  if (mode == "read" && argc == 3) {
    try {
      const readers::StatMeta meta = readers::read_stat_meta(argv[2], readers::StatKind::Sav);
      std::vector<int32_t> columns;
      for (int32_t c = 0; c < static_cast<int32_t>(meta.variables.size()); ++c) columns.push_back(c);
      std::vector<std::vector<readers::TagCode>> tags;
      const std::string text = readers::stat_as_csv(argv[2], meta, columns, tags);
      readers::MemorySource src(text);
      readers::CsvReader r(src, argv[2], {',', false, readers::HeaderMode::Yes});
      const readers::CsvTable& t = r.scan({});
      const size_t ni = t.columns.size();
      std::vector<float> values(static_cast<size_t>(t.records) * ni);
      auto rows = r.rows(0.0f);
      float* out = values.data();
      while (rows.next(std::span<float>(out, ni), {}, nullptr)) out += ni;
      double sum = 0;
      for (const float v : values) sum += v;
      std::printf("%zu values, sum %.6g\n", values.size(), sum);
      return 0;
    } catch (const readers::CsvError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "usage: compare_stat_rows gen ROWS FILE.sav | read FILE.sav\n");
  return 2;
}
