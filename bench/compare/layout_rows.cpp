// The project's side of the whole-process comparisons: the layout engine
// writing and reading rows of ten values, the eigen solver on a stored
// matrix, and the generators of every input file the comparisons use.
//
//   compare_layout_rows write-f ROWS FILE     rows of (10F12.5)
//   compare_layout_rows write-i ROWS FILE     rows of (10I10)
//   compare_layout_rows read-f FILE           rows of (10F8.3) until the end
//   compare_layout_rows read-list FILE        rows of ten list-directed reals
//   compare_layout_rows gen-f8 ROWS FILE      the input of the formatted read
//   compare_layout_rows gen-list ROWS FILE    the same values, blank-separated
//   compare_layout_rows gen-codes ROWS ITEMS CATS FILE
//                                             list-directed category codes
//   compare_layout_rows gen-matrix ORDER FILE a correlation matrix, raw floats
//   compare_layout_rows eigen FILE ORDER PAIRS REPEATS
//                                             givho1 on the matrix
//
// The values written are (m mod 2000001 - 1000000) / 1000 (reals) and
// m mod 1999999999 - 999999999 (integers) for m = 7919 i + 104729 j, the
// same in the baselines.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/correlation_matrix.h"
#include "layout/layout.h"
#include "numeric/numeric.h"
#include "store/view.h"

namespace {

constexpr int kUnit = 10;

float row_value(int64_t i, int64_t j) {
  const int64_t m = (7919 * i + 104729 * j) % 2000001 - 1000000;
  return static_cast<float>(m) / 1000.0f;
}

void open_or_die(const char* path) {
  std::string reason;
  if (!layout::open(kUnit, path, layout::Access::Text, &reason)) {
    std::fprintf(stderr, "cannot open %s: %s\n", path, reason.c_str());
    std::exit(1);
  }
}

// The residues m mod `modulus` of row i, column j, kept from row to row by
// one addition each, so that making the values costs next to nothing.
struct Residues {
  int64_t modulus;
  int64_t m[10];
  explicit Residues(int64_t mod) : modulus(mod) {
    for (int j = 0; j < 10; ++j) m[j] = (104729 * (j + 1)) % modulus;  // row 0
  }
  void next_row() {
    for (int64_t& r : m) {
      r += 7919;
      if (r >= modulus) r -= modulus;
    }
  }
};

int write_f(int64_t rows, const char* path) {
  open_or_die(path);
  static const layout::Format f("(10F12.5)");
  float x[10];
  Residues res(2000001);
  for (int64_t i = 1; i <= rows; ++i) {
    res.next_row();
    for (int j = 0; j < 10; ++j) x[j] = static_cast<float>(res.m[j] - 1000000) / 1000.0f;
    layout::write(kUnit, f, {layout::Reals(reinterpret_cast<const unsigned char*>(x), 10)});
  }
  layout::close(kUnit);
  return 0;
}

int write_i(int64_t rows, const char* path) {
  open_or_die(path);
  static const layout::Format f("(10I10)");
  int32_t k[10];
  Residues res(1999999999);
  for (int64_t i = 1; i <= rows; ++i) {
    res.next_row();
    for (int j = 0; j < 10; ++j) k[j] = static_cast<int32_t>(res.m[j] - 999999999);
    layout::write(kUnit, f, {layout::Ints(reinterpret_cast<const unsigned char*>(k), 10)});
  }
  layout::close(kUnit);
  return 0;
}

int read_rows(const char* path, bool list) {
  open_or_die(path);
  static const layout::Format f("(10F8.3)");
  float x[10];
  double sum = 0;
  int64_t rows = 0;
  for (;;) {
    const layout::Dest d = layout::RealsOut(reinterpret_cast<unsigned char*>(x), 10);
    const layout::Status st = list ? layout::read_list(kUnit, {d}, layout::Want{true, true})
                                   : layout::read(kUnit, f, {d}, layout::Want{true, true});
    if (st != layout::Status::Ok) break;
    for (float v : x) sum += v;
    ++rows;
  }
  std::printf("%lld rows, sum %.6g\n", static_cast<long long>(rows), sum);
  return 0;
}

// Rows of ten values in 8 columns each, or (list) in 9, so that a blank
// always stands between two values.
int gen_rows(int64_t rows, const char* path, bool list) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  for (int64_t i = 1; i <= rows; ++i) {
    for (int j = 1; j <= 10; ++j) std::fprintf(out, list ? "%9.3f" : "%8.3f", static_cast<double>(row_value(i, j)));
    std::fputc('\n', out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

// Codes 1..cats with an item-dependent pull towards a common factor, so the
// analysis has structure to find.
int gen_codes(int64_t rows, int items, int cats, const char* path) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  uint32_t s = 12345;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  for (int64_t i = 0; i < rows; ++i) {
    const uint32_t common = next() % static_cast<uint32_t>(cats);
    for (int j = 0; j < items; ++j) {
      const uint32_t own = next() % static_cast<uint32_t>(cats);
      const uint32_t code = (next() % 3 == 0 ? own : common) + 1;
      std::fprintf(out, j + 1 < items ? "%u " : "%u\n", code);
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

// The eigen solver's test matrix of order n, as raw floats.
int gen_matrix(int32_t n, const char* path) {
  const std::vector<float> a = bench::correlation_matrix(n);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(a.data()), static_cast<std::streamsize>(a.size() * 4));
  return out ? 0 : 1;
}

int eigen(const char* path, int32_t n, int32_t pairs, int repeats) {
  std::vector<float> input(static_cast<size_t>(n) * n);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(input.size() * 4));
  if (!in) return 1;
  store::RealBuffer a(n * n), ev(pairs), vec(n * pairs), w1(n), w2(n), w3(n), w4(n), w5(n), w6(n), w7(n + 2);
  store::IntBuffer iw8(n);
  int32_t seed = 98765;
  for (int r = 0; r < repeats; ++r) {
    for (int32_t i = 1; i <= n * n; ++i) a.set(i, input[static_cast<size_t>(i - 1)]);
    numeric::givho1(n, n, a.view(), pairs, ev.view(), pairs, vec.view(), seed, w1.view(), w2.view(),
                    w3.view(), w4.view(), w5.view(), w6.view(), w7.view(), iw8.view());
  }
  std::printf("%.6f %.6f\n", static_cast<double>(ev.get(1)), static_cast<double>(ev.get(pairs)));
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: compare_layout_rows write-f|write-i ROWS FILE | read-f|read-list FILE |\n"
               "       gen-f8|gen-list ROWS FILE | gen-codes ROWS ITEMS CATS FILE | gen-matrix ORDER FILE |\n"
               "       eigen FILE ORDER PAIRS REPEATS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  if (mode == "write-f" && argc == 4) return write_f(std::atoll(argv[2]), argv[3]);
  if (mode == "write-i" && argc == 4) return write_i(std::atoll(argv[2]), argv[3]);
  if (mode == "read-f" && argc == 3) return read_rows(argv[2], false);
  if (mode == "read-list" && argc == 3) return read_rows(argv[2], true);
  if (mode == "gen-f8" && argc == 4) return gen_rows(std::atoll(argv[2]), argv[3], false);
  if (mode == "gen-list" && argc == 4) return gen_rows(std::atoll(argv[2]), argv[3], true);
  if (mode == "gen-codes" && argc == 6) return gen_codes(std::atoll(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  if (mode == "gen-matrix" && argc == 4) return gen_matrix(std::atoi(argv[2]), argv[3]);
  if (mode == "eigen" && argc == 6) return eigen(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  return usage();
}
