// Multiple nominal items through both programs: tavex3 analyses every item
// as LEVEL MULTIPLE, scalerep reports the copies and scores the samples from
// the raw data file of the original columns (ICOL), and the result agrees
// with a homogeneity analysis computed by numpy (check_homogeneity.py) on
// two data sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell_fixture.h"

namespace fs = std::filesystem;
using shell_test::read_file;
using shell_test::shell;
using shell_test::Shell;

namespace {

bool have_numpy() { return shell("/usr/bin/python3 -c 'import numpy'").status == 0; }

// Skips (or fails, when every tool is required) without numpy.
#define REQUIRE_NUMPY()                                                                          \
  do {                                                                                           \
    if (!have_numpy()) {                                                                         \
      const char* v = std::getenv("TAVEX_REQUIRE_TOOLS");                                        \
      if (v != nullptr && std::string(v) == "1") FAIL() << "no python3 with numpy (python3-numpy)"; \
      GTEST_SKIP() << "NOTE: no python3 with numpy (python3-numpy): the homogeneity analysis is not checked"; \
    }                                                                                            \
  } while (0)

struct Lcg {
  uint64_t state;
  int32_t below(int32_t k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int32_t>((state >> 33) % static_cast<uint64_t>(k));
  }
};

// 400 samples of six items of 3, 4, 5, 6, 6 and 4 categories, each a
// coarsening of one latent value of 6 levels (a sixth of the answers at
// random): the homogeneity analysis has three leading dimensions well apart
// from the fourth (eigenvalues about 4.54, 4.10, 3.69 and 2.56).
std::string synthetic_data() {
  Lcg g{20261218};
  const int32_t k[] = {3, 4, 5, 6, 6, 4};
  std::ostringstream out;
  for (int32_t t = 0; t < 400; ++t) {
    const int32_t a = g.below(6);
    for (int32_t j = 0; j < 6; ++j) {
      int32_t code = a * k[j] / 6;
      if (g.below(6) == 0) code = g.below(k[j]);
      out << (j > 0 ? " " : "") << code + 1;
    }
    out << "\n";
  }
  return out.str();
}

class MultipleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/scalerep-mult-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Analyses data.txt (nitem columns, every item MULTIPLE, names n1..)
  // in dimension nr, then reports it with PCADIM nr into CSV files. A data
  // file named *.csv is read as CSV, its header naming the items.
  void analyse_and_report(int32_t nitem, int32_t nr, const std::string& names, const std::string& data = "data.txt") {
    const bool csv = data.ends_with(".csv");
    std::ofstream(dir_ / "a.script") << "DATA " << data << "\n"
                                     << (csv ? "" : "ITEMS " + std::to_string(nitem) + "\nNAMES 1 " + names + "\n")
                                     << "LEVEL 1 " << nitem << " MULTIPLE\nDIMENSION " << nr
                                     << "\nMAXITER 5000\nEPS 1E-12\nSAVE r.tvx\n";
    const Shell a = shell("cd " + dir_.string() + " && " + TAVEX3_PATH + " < a.script > analysis.txt");
    ASSERT_EQ(a.status, 0) << a.out << read_file(dir_ / "analysis.txt");
    std::ofstream(dir_ / "r.cmd") << "INFILE r.tvx\nPCADIM " << nr
                                  << "\nUSERAW\nLNAM\nOUTFMT CSV\nDEIV eiv.csv\nDLOD lod.csv\nDSCA sca.csv\n"
                                     "DSCR scr.csv\nDITM itm.csv\nHTML page.html\n";
    const Shell r = shell("cd " + dir_.string() + " && " + SCALEREP_PATH + " < r.cmd > listing.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string log = read_file(dir_ / "fort.7");
    ASSERT_EQ(log.find("ERROR"), std::string::npos) << log;
  }

  Shell check(int32_t nr) {
    return shell("/usr/bin/python3 " + std::string(TEST_SOURCE_DIR) + "/driver/check_homogeneity.py " +
                 dir_.string() + " " + (dir_ / "data.txt").string() + " " + std::to_string(nr));
  }

  fs::path dir_;
};

TEST_F(MultipleRun, AnesAgreesWithTheHomogeneityAnalysis) {
  REQUIRE_NUMPY();
  // The seven categorical columns of the ANES sample that are no counts:
  // TVnews, selfLR, ClinLR, DoleLR, PID, educ, vote (8, 7, 7, 7, 7, 7 and 2
  // categories: two copies each, one of vote).
  std::ifstream in(fs::path(PROJECT_SOURCE_DIR) / "examples" / "anes96" / "anes96.txt");
  std::ofstream out(dir_ / "data.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::vector<std::string> v;
    for (std::string w; f >> w;) v.push_back(w);
    ASSERT_EQ(v.size(), 10u);
    out << v[1] << ' ' << v[2] << ' ' << v[3] << ' ' << v[4] << ' ' << v[5] << ' ' << v[7] << ' ' << v[9] << '\n';
  }
  out.close();
  analyse_and_report(7, 2, "TVnews selfLR ClinLR DoleLR PID educ vote");
  const std::string summary = read_file(dir_ / "analysis.txt");
  EXPECT_NE(summary.find("ITEMS    13   VARIABLES    13"), std::string::npos) << summary;
  const Shell s = check(2);
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_EQ(s.out, "ok\n");
}

TEST_F(MultipleRun, SyntheticDataAgreeWithTheHomogeneityAnalysisInThreeDimensions) {
  REQUIRE_NUMPY();
  // Three dimensions: the item of 3 categories gets 2 copies (categories -
  // 1), the others 3 (NR).
  std::ofstream(dir_ / "data.txt") << synthetic_data();
  analyse_and_report(6, 3, "a b c d e f");
  const std::string summary = read_file(dir_ / "analysis.txt");
  EXPECT_NE(summary.find("ITEMS    17   VARIABLES    17"), std::string::npos) << summary;
  // LNAM: each item's line above its copies, the copies MULTIPLE.
  const std::string listing = read_file(dir_ / "listing.txt");
  EXPECT_NE(listing.find("       a: MULTIPLE NOMINAL, DATA COLUMN 1, 2 COPIES\n"
                         "    1  a:1               MULTIPLE         1         0\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("       b: MULTIPLE NOMINAL, DATA COLUMN 2, 3 COPIES\n"
                         "    3  b:1               MULTIPLE         3         0\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("    5  b:3               MULTIPLE         5         0\n"), std::string::npos);
  // The page: every copy names its item.
  const std::string page = read_file(dir_ / "page.html");
  EXPECT_NE(page.find("multiple nominal: a copy of a<"), std::string::npos);
  EXPECT_NE(page.find("multiple nominal: a copy of f<"), std::string::npos);
  const Shell s = check(3);
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_EQ(s.out, "ok\n");
}

// The score step reads item j's value from data column ICOL(j): every
// sample's score is the sum over the items of the weight (DITM) times the
// quantification (DSCA) of the category its column holds.
TEST_F(MultipleRun, ScoresReadEachCopyFromItsOriginalColumn) {
  std::ofstream(dir_ / "data.txt") << synthetic_data();
  analyse_and_report(6, 2, "a b c d e f");
  const auto csv = [&](const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(read_file(dir_ / name));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::vector<std::string> r;
      std::istringstream f(line);
      for (std::string x; std::getline(f, x, ',');) r.push_back(x);
      rows.push_back(r);
    }
    return rows;
  };
  // Items and their columns from the names a:1, a:2, b:1, ...
  std::vector<int32_t> column;
  std::vector<std::vector<double>> weight;
  std::string last;
  for (const auto& r : csv("itm.csv")) {
    const std::string base = r[1].substr(0, r[1].find(':'));
    if (base != last) column.push_back(column.empty() ? 1 : column.back() + 1);
    else column.push_back(column.back());
    last = base;
    weight.push_back({std::stod(r[2]), std::stod(r[3])});
  }
  ASSERT_EQ(column.size(), 12u);  // 2 copies each (DIMENSION 2)
  EXPECT_EQ(column.back(), 6);
  std::map<std::pair<int32_t, double>, double> quant;
  for (const auto& r : csv("sca.csv")) quant[{std::stoi(r[1]), std::stod(r[3])}] = std::stod(r[5]);
  const auto scores = csv("scr.csv");
  std::istringstream data(read_file(dir_ / "data.txt"));
  ASSERT_EQ(scores.size(), 400u);
  for (const auto& r : scores) {
    std::vector<double> x(6);
    for (double& v : x) data >> v;
    for (int32_t d = 0; d < 2; ++d) {
      double want = 0;
      for (size_t i = 0; i < column.size(); ++i)
        want += weight[i][static_cast<size_t>(d)] * quant.at({static_cast<int32_t>(i) + 1, x[static_cast<size_t>(column[i] - 1)]});
      EXPECT_NEAR(std::stod(r[static_cast<size_t>(d) + 1]), want, 1e-5) << "sample " << r[0];
    }
  }
}

TEST_F(MultipleRun, NewSamplesReadTheColumnsAsTheHeldScoresDo) {
  // DNEW of the analysed file (six values a record for twelve items) gives
  // the held scores; a file of its first 100 records their first 100 rows.
  std::ofstream(dir_ / "data.txt") << synthetic_data();
  analyse_and_report(6, 2, "a b c d e f");
  std::istringstream all(read_file(dir_ / "data.txt"));
  std::string head;
  for (std::string line; head.size() < 1000000 && std::getline(all, line);) {
    if (std::count(head.begin(), head.end(), '\n') == 100) break;
    head += line + "\n";
  }
  std::ofstream(dir_ / "part.txt") << head;
  std::ofstream(dir_ / "n.cmd") << "INFILE r.tvx\nPCADIM 2\nUSERAW\nOUTFMT CSV\nDSCR held.csv\n"
                                   "DNEW data.txt new.csv\nDNEW part.txt part.csv\n";
  const Shell r = shell("cd " + dir_.string() + " && " + SCALEREP_PATH + " < n.cmd > n.txt");
  ASSERT_EQ(r.status, 0) << r.out << read_file(dir_ / "fort.7");
  const std::string held = read_file(dir_ / "held.csv");
  EXPECT_EQ(read_file(dir_ / "new.csv"), held);
  const std::string part = read_file(dir_ / "part.csv");
  EXPECT_EQ(std::count(part.begin(), part.end(), '\n'), 101);
  EXPECT_EQ(held.substr(0, part.size()), part);
}

// A CSV data file: the copies a:1, a:2 read the column named a, and the
// scores are those of the same data read list-directed.
TEST_F(MultipleRun, CsvDataScoreAsTheSameDataListDirected) {
  const std::string data = synthetic_data();
  std::ofstream(dir_ / "data.txt") << data;
  std::string csv = "a,b,c,d,e,f\n";
  for (const char ch : data) csv += ch == ' ' ? ',' : ch;
  std::ofstream(dir_ / "data.csv") << csv;
  analyse_and_report(6, 2, "a b c d e f");
  const std::string listed = read_file(dir_ / "scr.csv");
  fs::remove(dir_ / "fort.7");
  analyse_and_report(6, 2, "a b c d e f", "data.csv");
  const std::string from_csv = read_file(dir_ / "scr.csv");
  ASSERT_GT(listed.size(), 400u);
  EXPECT_EQ(from_csv, listed);
}

}  // namespace
