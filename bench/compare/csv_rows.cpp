// The project's side of the CSV row of the whole-process comparisons: the
// CSV reader reading a file into one array of values, as a program does.
//
//   compare_csv_rows gen ROWS FILE     the file (bench/csv_data.h)
//   compare_csv_rows read FILE         every value through the CSV reader
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/csv_data.h"
#include "readers/csv.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "gen" && argc == 4) {
    std::ofstream out(argv[3], std::ios::binary);
    out << bench_csv::make_csv(std::atoll(argv[2]));
    return out ? 0 : 1;
  }
  if (mode == "read" && argc == 3) {
    try {
      readers::FileSource src(argv[2]);
      readers::CsvReader r(src, argv[2], {});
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
  std::fprintf(stderr, "usage: compare_csv_rows gen ROWS FILE | read FILE\n");
  return 2;
}
