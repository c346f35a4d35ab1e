// Helpers shared by the analysis tests: small data sets built in code, the
// ANES sample read without the analysis's own reader, a deterministic
// random data set, and plain statistics computed independently of the
// analysis.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/analysis.h"

namespace analysis_test {

using analysis::Criterion;
using analysis::Level;
using analysis::RawData;
using analysis::Settings;

inline RawData make_data(const std::vector<std::vector<float>>& rows) {
  RawData d;
  d.n = static_cast<int32_t>(rows.size());
  d.nitem = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  for (const auto& r : rows) d.values.insert(d.values.end(), r.begin(), r.end());
  return d;
}

inline Settings make_settings(const std::vector<Level>& levels, Criterion c = Criterion::Mtv, int32_t nr = 2) {
  Settings s;
  s.nitem = static_cast<int32_t>(levels.size());
  s.level = levels;
  for (int32_t j = 1; j <= s.nitem; ++j) s.variable.push_back(j);
  s.criterion = c;
  s.nr = nr;
  return s;
}

inline std::string anes_path() { return std::string(PROJECT_SOURCE_DIR) + "/examples/anes96/anes96.txt"; }

// The 944 x 10 ANES sample, read with the standard library.
inline RawData anes() {
  std::ifstream in(anes_path());
  std::vector<std::vector<float>> rows;
  std::vector<float> row;
  float v;
  while (in >> v) {
    row.push_back(v);
    if (row.size() == 10) {
      rows.push_back(row);
      row.clear();
    }
  }
  return make_data(rows);
}

// The levels of the ANES example: popul and age numeric, vote nominal,
// the rest ordinal.
inline Settings anes_settings(Criterion c = Criterion::Mtv, int32_t nr = 2) {
  return make_settings({Level::Numeric, Level::Ordinal, Level::Ordinal, Level::Ordinal, Level::Ordinal,
                        Level::Ordinal, Level::Numeric, Level::Ordinal, Level::Ordinal, Level::Nominal},
                       c, nr);
}

// A small linear congruential generator: the same numbers on every platform.
struct Lcg {
  uint64_t state;
  explicit Lcg(uint64_t seed) : state(seed) {}
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  int32_t below(int32_t k) { return static_cast<int32_t>(next() % static_cast<uint32_t>(k)); }
};

// n samples of categorical items with k categories each (codes 1..k),
// driven by one latent factor so that the items are related, plus optional
// numerical items.
inline RawData synthetic(uint64_t seed, int32_t n, int32_t ncatitems, int32_t k, int32_t nnum = 0) {
  Lcg g(seed);
  std::vector<std::vector<float>> rows;
  for (int32_t t = 0; t < n; ++t) {
    const int32_t latent = g.below(k);
    std::vector<float> row;
    for (int32_t j = 0; j < ncatitems; ++j) {
      const int32_t noise = g.below(3) - 1;
      int32_t code = (j % 2 == 0 ? latent : (k - 1 - latent)) + noise;
      if (code < 0) code = 0;
      if (code > k - 1) code = k - 1;
      if (g.below(4) == 0) code = g.below(k);
      row.push_back(static_cast<float>(code + 1));
    }
    for (int32_t j = 0; j < nnum; ++j) row.push_back(static_cast<float>(latent * (j + 1) + g.below(10)));
    rows.push_back(row);
  }
  return make_data(rows);
}

inline double pearson(const RawData& d, int32_t a, int32_t b) {
  double ma = 0, mb = 0;
  for (int32_t t = 1; t <= d.n; ++t) {
    ma += d.at(t, a);
    mb += d.at(t, b);
  }
  ma /= d.n;
  mb /= d.n;
  double sab = 0, saa = 0, sbb = 0;
  for (int32_t t = 1; t <= d.n; ++t) {
    const double x = d.at(t, a) - ma, y = d.at(t, b) - mb;
    sab += x * y;
    saa += x * x;
    sbb += y * y;
  }
  return sab / std::sqrt(saa * sbb);
}

// Element (i, j), 0-based, of a column-major n x n matrix.
inline double el(const std::vector<double>& m, int32_t n, int32_t i, int32_t j) {
  return m[static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i)];
}

}  // namespace analysis_test


namespace analysis_test {

// One object of a saved-object file: three framed records (name, header,
// data), all integers 32-bit little-endian.
struct SavedObject {
  std::string type;          // 8 characters
  int32_t nh = 0, nd = 0;
  int32_t n = -1;            // header word 5 (element count or NCHAR), if any
  std::vector<uint32_t> data;
  std::string text() const {
    std::string s(data.size() * 4, ' ');
    if (!data.empty()) std::memcpy(s.data(), data.data(), s.size());
    return s;
  }
  int32_t i(size_t k) const { return static_cast<int32_t>(data.at(k)); }
  float f(size_t k) const {
    float v;
    std::memcpy(&v, &data.at(k), 4);
    return v;
  }
};

// Parses a whole file; "" in *error when it is well framed.
inline std::map<std::string, SavedObject> parse_saved(const std::string& path, std::string* error,
                                                      std::vector<std::string>* order = nullptr) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, SavedObject> out;
  size_t pos = 0;
  *error = "";
  const auto word = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | b[at + static_cast<size_t>(k)];
    return v;
  };
  const auto record = [&](std::vector<unsigned char>& payload) {
    if (pos + 4 > b.size()) return false;
    const uint32_t len = word(pos);
    if (pos + 8 + len > b.size() || word(pos + 4 + len) != len) {
      *error = "bad frame at byte " + std::to_string(pos);
      return false;
    }
    payload.assign(b.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                   b.begin() + static_cast<std::ptrdiff_t>(pos + 4 + len));
    pos += 8 + len;
    return true;
  };
  while (pos < b.size()) {
    std::vector<unsigned char> name, header, data;
    if (!record(name) || !record(header) || !record(data)) {
      if (error->empty()) *error = "object cut short";
      break;
    }
    if (name.size() != 16) *error = "name record of " + std::to_string(name.size()) + " bytes";
    SavedObject o;
    const std::string nm(name.begin(), name.begin() + 8);
    std::memcpy(&o.nh, name.data() + 8, 4);
    std::memcpy(&o.nd, name.data() + 12, 4);
    o.type.assign(header.begin(), header.begin() + 8);
    int32_t hnh = 0, hnd = 0;
    std::memcpy(&hnh, header.data() + 8, 4);
    std::memcpy(&hnd, header.data() + 12, 4);
    if (hnh != o.nh || hnd != o.nd || header.size() != static_cast<size_t>(4 * o.nh) ||
        data.size() != static_cast<size_t>(4 * o.nd))
      *error = "header of " + nm + " does not match its name record";
    if (o.nh >= 5) std::memcpy(&o.n, header.data() + 16, 4);
    o.data.resize(data.size() / 4);
    if (!data.empty()) std::memcpy(o.data.data(), data.data(), data.size());
    std::string key = nm.substr(0, nm.find_last_not_of(' ') + 1);
    if (out.count(key)) *error = "name " + key + " twice";
    if (order) order->push_back(key);
    out[key] = o;
  }
  return out;
}

// A fresh directory under the system's temporary directory.
inline std::filesystem::path temp_dir(const std::string& tag) {
  std::string tmpl = (std::filesystem::temp_directory_path() / ("tavex3-" + tag + "-XXXXXX")).string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return {};
  return std::filesystem::path(buf.data());
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The analysis of two runs compared field by field, exactly: tables of the
// categories, cross frequencies, means, quantifications, correlations,
// eigenvalues, loadings, counts and the criterion of every iteration.
inline void expect_same_analysis(const analysis::Result& a, const analysis::Result& b) {
  EXPECT_EQ(a.ncat, b.ncat);
  EXPECT_EQ(a.val, b.val);
  EXPECT_EQ(a.freq, b.freq);
  EXPECT_EQ(a.ti, b.ti);
  EXPECT_EQ(a.burt, b.burt);
  EXPECT_EQ(a.rmx, b.rmx);
  EXPECT_EQ(a.rsx, b.rsx);
  EXPECT_EQ(a.t, b.t);
  EXPECT_EQ(a.s, b.s);
  EXPECT_EQ(a.rdv, b.rdv);
  EXPECT_EQ(a.v, b.v);
  EXPECT_EQ(a.e, b.e);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.nn, b.nn);
  EXPECT_EQ(a.ndh, b.ndh);
  EXPECT_EQ(a.iterations, b.iterations);
  ASSERT_EQ(a.history.size(), b.history.size());
  for (size_t k = 0; k < a.history.size(); ++k) EXPECT_EQ(a.history[k].criterion, b.history[k].criterion) << k;
}

// Runs of the programs themselves in a scratch folder of their own under the
// system's temporary folder, removed when the test ends.
class ProgramRun : public ::testing::Test {
 protected:
  explicit ProgramRun(std::string tag) : tag_(std::move(tag)) {}
  void SetUp() override {
    dir_ = temp_dir(tag_);
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Runs program in the folder with stdin from the file `in`; stdout and
  // stderr go to `out` and `out`.err. Returns the exit status.
  int run(const char* program, const std::string& in, const std::string& out) const {
    const std::string cmd = "cd '" + dir_.string() + "' && '" + program + "' < '" + in + "' > '" + out +
                            "' 2> '" + out + ".err'";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string text(const std::string& name) const { return read_file(dir_ / name); }

  std::filesystem::path dir_;

 private:
  std::string tag_;
};

}  // namespace analysis_test
