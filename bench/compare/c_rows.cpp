// The plain C baselines of the whole-process comparisons: snprintf writing
// the same rows, strtof reading the same text.
//
//   compare_c_rows write-f ROWS FILE      rows of ten "%12.5f"
//   compare_c_rows write-i ROWS FILE      rows of ten "%10d"
//   compare_c_rows read-f FILE            8-column fields through strtof
//   compare_c_rows read-list FILE         every number of the file through strtof
//   compare_c_rows read-csv FILE          a CSV file split at its commas, each field through strtof
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/csv_data.h"

namespace {

std::string slurp(const char* path) {
  std::string text;
  FILE* in = std::fopen(path, "rb");
  if (!in) {
    std::perror(path);
    std::exit(1);
  }
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
  std::fclose(in);
  return text;
}

int write_rows(int64_t rows, const char* path, bool reals) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  char line[160];
  // The residues of m = 7919 i + 104729 j, one addition a value a row.
  const int64_t modulus = reals ? 2000001 : 1999999999;
  int64_t m[10];
  for (int j = 0; j < 10; ++j) m[j] = (104729 * (j + 1)) % modulus;
  for (int64_t i = 1; i <= rows; ++i) {
    int n = 0;
    for (int j = 0; j < 10; ++j) {
      m[j] += 7919;
      if (m[j] >= modulus) m[j] -= modulus;
      n += reals ? std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%12.5f",
                                 static_cast<double>(static_cast<float>(m[j] - 1000000) / 1000.0f))
                 : std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%10d",
                                 static_cast<int32_t>(m[j] - 999999999));
    }
    line[n++] = '\n';
    std::fwrite(line, 1, static_cast<size_t>(n), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

int read_fixed(const char* path) {
  const std::string text = slurp(path);
  double sum = 0;
  int64_t rows = 0;
  char field[9];
  field[8] = '\0';
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!nl) break;
    for (int j = 0; j < 10 && p + 8 * (j + 1) <= nl; ++j) {
      std::memcpy(field, p + 8 * j, 8);
      sum += std::strtof(field, nullptr);
    }
    ++rows;
    p = nl + 1;
  }
  std::printf("%lld rows, sum %.6g\n", static_cast<long long>(rows), sum);
  return 0;
}

int read_list(const char* path) {
  const std::string text = slurp(path);
  double sum = 0;
  int64_t values = 0;
  const char* p = text.c_str();
  char* next = nullptr;
  for (float v = std::strtof(p, &next); next != p; v = std::strtof(p, &next)) {
    sum += v;
    ++values;
    p = next;
  }
  std::printf("%lld values, sum %.6g\n", static_cast<long long>(values), sum);
  return 0;
}

int read_csv(const char* path) {
  std::vector<float> values;
  bench_csv::strtof_loop(path, values);
  double sum = 0;
  for (const float v : values) sum += v;
  std::printf("%lld values, sum %.6g\n", static_cast<long long>(values.size()), sum);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write-f" && argc == 4) return write_rows(std::atoll(argv[2]), argv[3], true);
  if (mode == "write-i" && argc == 4) return write_rows(std::atoll(argv[2]), argv[3], false);
  if (mode == "read-f" && argc == 3) return read_fixed(argv[2]);
  if (mode == "read-list" && argc == 3) return read_list(argv[2]);
  if (mode == "read-csv" && argc == 3) return read_csv(argv[2]);
  std::fprintf(stderr, "usage: compare_c_rows write-f|write-i ROWS FILE | read-f|read-list|read-csv FILE\n");
  return 2;
}
