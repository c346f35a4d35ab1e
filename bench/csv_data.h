// The CSV file of the reading benchmarks (bench_csv and the compare row):
// a header line v1..v10 and rows of ten numbers - seven answer codes 1 to 7
// and three reals with two decimals, as a survey file holds them - and the
// plain C loop they are measured against: each line split at its commas,
// each field converted with strtof.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench_csv {

inline std::string make_csv(int64_t rows) {
  std::string text = "v1,v2,v3,v4,v5,v6,v7,v8,v9,v10\n";
  text.reserve(static_cast<size_t>(rows) * 48 + 64);
  uint32_t seed = 20240601;
  char buf[32];
  for (int64_t i = 0; i < rows; ++i) {
    for (int j = 0; j < 10; ++j) {
      seed = seed * 1664525u + 1013904223u;
      int n;
      if (j < 7)
        n = std::snprintf(buf, sizeof buf, "%u", 1 + (seed >> 8) % 7);
      else
        n = std::snprintf(buf, sizeof buf, "%u.%02u", (seed >> 8) % 100000, (seed >> 4) % 100);
      text.append(buf, static_cast<size_t>(n));
      text += j < 9 ? ',' : '\n';
    }
  }
  return text;
}

// The baseline: fgets a line, strtof each comma-separated field into the
// values (one float per field, kept as the reader keeps them). Returns the
// number of values read.
inline int64_t strtof_loop(const char* path, std::vector<float>& values) {
  FILE* in = std::fopen(path, "rb");
  if (!in) {
    std::perror(path);
    std::exit(1);
  }
  char line[4096];
  bool header = true;
  while (std::fgets(line, sizeof line, in)) {
    if (header) {
      header = false;
      continue;
    }
    char* p = line;
    for (;;) {
      char* end;
      values.push_back(std::strtof(p, &end));
      p = std::strchr(end, ',');
      if (!p) break;
      ++p;
    }
  }
  std::fclose(in);
  return static_cast<int64_t>(values.size());
}

}  // namespace bench_csv
