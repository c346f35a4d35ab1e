// Loadings, variance accounted for, alpha and centroids: the arithmetic on
// small cases worked by hand, and the commands on the ANES example run as
// the programs, their CSV files checked against numpy (check_fit.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/fit.h"
#include "writers/fit_table.h"
#include "tests/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

TEST(Fit, CronbachAlphaFollowsItsFormula) {
  // alpha = NVAR (lambda - 1) / ((NVAR - 1) lambda)
  struct Case {
    int32_t nvar;
    double lambda;
    std::optional<float> alpha;
  };
  const Case cases[] = {
      {10, 2.0, 10.0f / 18.0f},  // 10 x 1 / (9 x 2)
      {4, 1.0, 0.0f},            // a component of one variable's worth
      {2, 0.5, -2.0f},           // 2 x -0.5 / (1 x 0.5): below one variable's worth
      {3, 3.0, 1.0f},            // every variable on the component
      {1, 1.0, std::nullopt},    // NVAR - 1 = 0
      {5, 0.0, std::nullopt},    // lambda = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nvar);
    const auto a = driver::cronbach_alpha(c.nvar, c.lambda);
    ASSERT_EQ(a.has_value(), c.alpha.has_value());
    if (a) {
      EXPECT_FLOAT_EQ(*a, *c.alpha);
    }
  }
}

TEST(Fit, LoadingsSumsAndAlphaOfTwoVariables) {
  // Eigenvectors (1, 1)/sqrt 2 and (1, -1)/sqrt 2 with eigenvalues 1.5 and
  // 0.5 (a correlation of 0.5): loadings sqrt(0.75) = 0.8660254 on the
  // first component and +-0.5 on the second; each component accounts for
  // its eigenvalue, 75 and 25 percent of NVAR = 2; each communality is 1;
  // alpha 2 x 0.5 / 1.5 = 2/3, 2 x -0.5 / 0.5 = -2, and of the total
  // (lambda 2) 2 x 1 / 2 = 1.
  const float r = static_cast<float>(1.0 / std::sqrt(2.0));
  const std::vector<float> vec = {r, r, r, -r};
  const std::vector<float> ev = {1.5f, 0.5f};
  const auto l = driver::variable_loadings(2, 2, vec, ev);
  ASSERT_EQ(l.size(), 4u);
  const float want[] = {0.8660254f, 0.8660254f, 0.5f, -0.5f};
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(*l[k], want[k], 1e-6) << k;

  const driver::FitSums s = driver::fit_sums(2, 2, l, ev);
  EXPECT_NEAR(*s.accounted[0], 1.5f, 1e-6);
  EXPECT_NEAR(*s.accounted[1], 0.5f, 1e-6);
  EXPECT_NEAR(*s.percent[0], 75.0f, 1e-4);
  EXPECT_NEAR(*s.percent[1], 25.0f, 1e-4);
  EXPECT_NEAR(*s.communality[0], 1.0f, 1e-6);
  EXPECT_NEAR(*s.communality[1], 1.0f, 1e-6);
  EXPECT_NEAR(*s.total, 2.0f, 1e-6);
  EXPECT_NEAR(*s.total_percent, 100.0f, 1e-4);
  EXPECT_FLOAT_EQ(*s.alpha[0], 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(*s.alpha[1], -2.0f);
  EXPECT_FLOAT_EQ(*s.alpha_total, 1.0f);
}

TEST(Fit, ANegativeEigenvalueGivesNoLoadingsAndNoSums) {
  // A correlation matrix that is not positive semidefinite can have a
  // negative eigenvalue: it has no square root, so its loadings are not
  // computed, nor any sum that needs them; its alpha is still defined.
  const std::vector<float> vec = {1.0f, 0.0f, 0.0f, 1.0f};
  const std::vector<float> ev = {2.2f, -0.2f};
  const auto l = driver::variable_loadings(2, 2, vec, ev);
  EXPECT_TRUE(l[0] && l[1]);
  EXPECT_FALSE(l[2] || l[3]);
  const driver::FitSums s = driver::fit_sums(2, 2, l, ev);
  EXPECT_TRUE(s.accounted[0].has_value());
  EXPECT_FALSE(s.accounted[1].has_value());
  EXPECT_FALSE(s.total.has_value());
  EXPECT_FALSE(s.communality[0].has_value());
  EXPECT_FLOAT_EQ(*s.alpha[1], 2.0f * -1.2f / -0.2f);
}

TEST(Fit, FieldsMarkLoadingsAboveFourTenths) {
  struct Case {
    std::optional<float> v;
    bool mark;
    std::string text;
  };
  const Case cases[] = {
      {0.5f, true, "   0.50000*"},   {-0.41f, true, "  -0.41000*"}, {0.4f, true, "   0.40000 "},
      {-0.4f, true, "  -0.40000 "},  {0.9f, false, "   0.90000 "},  {std::nullopt, true, "           "},
      {1.0e7f, true, "**********"},  // does not fit F10.5: asterisks, and the mark
  };
  for (const Case& c : cases) {
    const std::string got = writers::fit_field(c.v, c.mark);
    EXPECT_EQ(got.size(), writers::kFitField);
    EXPECT_EQ(got.substr(0, c.text.size()), c.text);
  }
}

// ---- the commands, run as the programs

using shell_test::Shell;
using shell_test::shell;
using shell_test::read_file;

class AnesFit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/scalerep-fit-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    const fs::path ex = fs::path(PROJECT_SOURCE_DIR) / "examples" / "anes96";
    fs::copy_file(ex / "anes96.txt", dir / "anes96.txt");
    const Shell a = shell("cd " + dir.string() + " && " + TAVEX3_PATH + " < " + (ex / "analysis.script").string() +
                          " > analysis.txt");
    ASSERT_EQ(a.status, 0) << a.out;
    std::ofstream(dir / "report.cmd") << "INFILE anes96_mtv.tvx\nPCADIM 3\nUSERAW\nLLOD\nLFIT\nLCEN\n"
                                         "OUTFMT CSV\nDCOV cov.csv\nDSCA sca.csv\nDITM itm.csv\nDEIV eiv.csv\n"
                                         "DSCR scr.csv\nDLOD lod.csv\nDFIT fit.csv\nDCEN cen.csv\n"
                                         "OUTFMT (10F12.5)\nDLOD lod.txt\nDFIT fit.txt\nDITM itm.txt\n"
                                         "dlod lower.txt\nGLOD l12.svg\nGLOD 2 3 l23.svg\nHTML page.html\n";
    const Shell r = shell("cd " + dir.string() + " && " + SCALEREP_PATH + " < report.cmd > listing.txt");
    ASSERT_EQ(r.status, 0) << r.out;
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
  static fs::path dir;
};

fs::path AnesFit::dir;

TEST_F(AnesFit, TheRunLogHoldsNoError) {
  const std::string log = read_file(dir / "fort.7");
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST_F(AnesFit, CsvFilesAgreeWithNumpy) {
  if (shell("/usr/bin/python3 -c 'import numpy'").status != 0) {
    const char* v = std::getenv("TAVEX_REQUIRE_TOOLS");
    if (v != nullptr && std::string(v) == "1") FAIL() << "no python3 with numpy (python3-numpy)";
    GTEST_SKIP() << "NOTE: no python3 with numpy (python3-numpy): the fit files are not checked";
  }
  // Items 1 (popul) and 7 (age) are numerical; the rest categorical.
  const Shell s = shell("/usr/bin/python3 " + std::string(TEST_SOURCE_DIR) + "/driver/check_fit.py " + dir.string() +
                        " " + (dir / "anes96.txt").string() + " 1,7");
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_EQ(s.out, "ok\n");
}

// The numbers of the table rows of one section of the page, row by row (a
// bold loading's tags dropped; an empty cell left out).
std::vector<std::vector<double>> page_rows(const std::string& page, const std::string& section) {
  std::vector<std::vector<double>> rows;
  const size_t from = page.find("<section id=\"" + section + "\">");
  const size_t to = page.find("</section>", from);
  if (from == std::string::npos || to == std::string::npos) return rows;
  std::istringstream lines(page.substr(from, to - from));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("<tr><td>", 0) != 0) continue;
    std::vector<double> row;
    size_t at = line.find("</td><td class=\"t\">");  // past the number and the name
    at = line.find("</td>", at + 5);
    while ((at = line.find("<td>", at)) != std::string::npos) {
      at += 4;
      std::string cell = line.substr(at, line.find("</td>", at) - at);
      if (cell.rfind("<strong>", 0) == 0) cell = cell.substr(8, cell.size() - 17);
      if (!cell.empty()) row.push_back(std::stod(cell));
    }
    rows.push_back(row);
  }
  return rows;
}

// The numbers of a CSV file's rows after its header (the first three
// fields are the row's kind, item and name).
std::vector<std::vector<double>> csv_rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<double> row;
    std::istringstream fields(line);
    std::string f;
    for (int k = 0; std::getline(fields, f, ','); ++k)
      if (k >= 3 && !f.empty()) row.push_back(std::stod(f));
    rows.push_back(row);
  }
  return rows;
}

TEST_F(AnesFit, PageTablesHoldTheCsvValues) {
  // The page's loadings and fit tables against DLOD's and DFIT's CSV files
  // (which agree with numpy): the same rows, each number to its five
  // decimals.
  const std::string page = read_file(dir / "page.html");
  for (const auto& [section, file] : {std::pair{"loadings", "lod.csv"}, std::pair{"fit", "fit.csv"}}) {
    SCOPED_TRACE(section);
    const auto shown = page_rows(page, section);
    const auto want = csv_rows(read_file(dir / file));
    ASSERT_EQ(shown.size(), want.size());
    for (size_t r = 0; r < want.size(); ++r) {
      ASSERT_EQ(shown[r].size(), want[r].size()) << r;
      for (size_t c = 0; c < want[r].size(); ++c) EXPECT_NEAR(shown[r][c], want[r][c], 1e-5) << r << "," << c;
    }
  }
}

TEST_F(AnesFit, LayoutFilesHoldTheCsvValues) {
  // DLOD: one line per item, three F12.5 fields (the item score times the
  // root of its eigenvalue); DFIT: ten item lines, then the variance, the
  // percent and the alpha lines, each with the total as a fourth field.
  const std::string lod = read_file(dir / "lod.txt");
  EXPECT_EQ(std::count(lod.begin(), lod.end(), '\n'), 10);
  EXPECT_EQ(lod, read_file(dir / "lower.txt"));  // the lower-case command word
  const std::string fit = read_file(dir / "fit.txt");
  EXPECT_EQ(std::count(fit.begin(), fit.end(), '\n'), 13);
  std::istringstream lines(fit);
  std::string line, last;
  while (std::getline(lines, line)) last = line;
  EXPECT_EQ(last.size(), 48u) << last;
}

TEST_F(AnesFit, ListingMarksLoadingsAndNamesEachRow) {
  const std::string l = read_file(dir / "listing.txt");
  for (const char* text : {"COMPONENT LOADINGS ( ITEM,DIM )", "VARIANCE ACCOUNTED FOR ( ITEM,DIM )",
                           "CATEGORY CENTROIDS ( CATEGORY,DIM )", "*: LOADING ABOVE 0.4 IN ABSOLUTE VALUE",
                           " CRONBACH ALPHA ", " PERCENT OF NVAR "}) {
    EXPECT_NE(l.find(text), std::string::npos) << text;
  }
  // Every line fits the print width of 79 columns.
  std::istringstream lines(l);
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(AnesFit, GlodWritesAPictureWithAndWithoutDimensions) {
  // The geometry (the circle, the vectors) is tested on the figure; here
  // both forms of the command write an SVG document.
  for (const char* f : {"l12.svg", "l23.svg"}) {
    const std::string svg = read_file(dir / f);
    EXPECT_NE(svg.find("<svg"), std::string::npos) << f;
    EXPECT_NE(svg.find("</svg>"), std::string::npos) << f;
  }
}

TEST(FitCommands, NeedPcadimFirst) {
  char tmpl[] = "/tmp/scalerep-fitpre-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path d = tmpl;
  for (const char* cmd : {"LLOD", "DLOD x.txt", "LFIT", "DFIT x.txt", "LCEN", "DCEN x.txt", "GLOD x.svg"}) {
    SCOPED_TRACE(cmd);
    std::ofstream(d / "r.cmd") << cmd << "\n";
    const Shell r = shell("cd " + d.string() + " && " + SCALEREP_PATH + " < r.cmd > listing.txt");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(read_file(d / "fort.7").find("ERROR: PCADIM SHOULD BE SET BEFORE THIS."), std::string::npos);
    EXPECT_FALSE(fs::exists(d / "x.txt"));
  }
  fs::remove_all(d);
}

}  // namespace
