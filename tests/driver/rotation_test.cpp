// ROTATE run as the programs on the ANES example: the rotated loadings are
// an orthogonal transform of the unrotated ones (their rows' inner products,
// the communalities among them, unchanged), PROMAX's pattern, structure and
// correlations fit together, the rotated sample scores correlate as the
// rotated dimensions, the specified listings and ROTATE NONE stay byte for
// byte, PCADIM ends the rotation; and every refusal says why and ends the
// run. The sums of a rotated fit table are worked by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/fit.h"
#include "tests/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

using shell_test::read_file;
using shell_test::Shell;
using shell_test::shell;

TEST(RotatedFit, SumsOfAnOrthogonalRotationWorkedByHand) {
  // Two variables with loadings (0.8, 0.3) and (0.6, -0.4) on two
  // components of eigenvalues 1.0 and 0.25, turned by 90 degrees with one
  // reflection: rotated loadings (0.3, 0.8) and (-0.4, 0.6). The rotated
  // dimensions account for 0.09 + 0.16 = 0.25 and 0.64 + 0.36 = 1.0 (12.5
  // and 50 percent of NVAR 2); communalities 0.73 and 0.52 as before, total
  // 1.25; alpha of each dimension from its own variance, 2 (0.25 - 1) /
  // 0.25 = -6 and 0; of the total from the unrotated eigenvalues 1.25:
  // 2 x 0.25 / 1.25 = 0.4.
  const std::vector<std::optional<float>> a = {0.8f, 0.6f, 0.3f, -0.4f};
  const std::vector<std::optional<float>> r = {0.3f, -0.4f, 0.8f, 0.6f};
  const std::vector<float> ev = {1.0f, 0.25f};
  const driver::FitSums s = driver::rotated_fit_sums(2, 2, a, r, ev);
  EXPECT_NEAR(*s.accounted[0], 0.25f, 1e-6);
  EXPECT_NEAR(*s.accounted[1], 1.0f, 1e-6);
  EXPECT_NEAR(*s.percent[0], 12.5f, 1e-4);
  EXPECT_NEAR(*s.percent[1], 50.0f, 1e-4);
  EXPECT_NEAR(*s.communality[0], 0.73f, 1e-6);
  EXPECT_NEAR(*s.communality[1], 0.52f, 1e-6);
  EXPECT_NEAR(*s.total, 1.25f, 1e-6);
  EXPECT_NEAR(*s.total_percent, 62.5f, 1e-4);
  EXPECT_NEAR(*s.alpha[0], -6.0f, 1e-5);
  EXPECT_NEAR(*s.alpha[1], 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(*s.alpha_total, 0.4f);
}

// The rows of a CSV file of the D-commands: the fields of each line after
// the header.
struct Csv {
  std::vector<std::string> head;
  std::vector<std::vector<std::string>> rows;
};

Csv read_csv(const fs::path& p) {
  Csv c;
  std::istringstream in(read_file(p));
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    std::stringstream ls(line);
    std::string x;
    while (std::getline(ls, x, ',')) f.push_back(x);
    if (!line.empty() && line.back() == ',') f.emplace_back();
    if (first) {
      c.head = f;
      first = false;
    } else {
      c.rows.push_back(f);
    }
  }
  return c;
}

using Matrix = std::vector<std::vector<double>>;  // rows

// The numbers of the rows whose first field is `kind`, from field `from` on.
Matrix numbers(const Csv& c, const std::string& kind, size_t from) {
  Matrix m;
  for (const auto& r : c.rows) {
    if (r.empty() || r[0] != kind) continue;
    std::vector<double> v;
    for (size_t k = from; k < r.size(); ++k) v.push_back(std::stod(r[k]));
    m.push_back(v);
  }
  return m;
}

// Sum over the columns of x(i, .) y(j, .), for every pair of rows.
Matrix row_products(const Matrix& x, const Matrix& y) {
  Matrix g(x.size(), std::vector<double>(y.size(), 0.0));
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t j = 0; j < y.size(); ++j)
      for (size_t d = 0; d < x[i].size(); ++d) g[i][j] += x[i][d] * y[j][d];
  return g;
}

void expect_near(const Matrix& got, const Matrix& want, double tol, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << what;
    for (size_t j = 0; j < got[i].size(); ++j) EXPECT_NEAR(got[i][j], want[i][j], tol) << what << " " << i << "," << j;
  }
}

// The correlation matrix of the columns of the sample-score file (the
// first field is the sample).
Matrix score_correlations(const Csv& c) {
  const size_t m = c.head.size() - 1;
  std::vector<std::vector<double>> x(m);
  for (const auto& r : c.rows)
    for (size_t d = 0; d < m; ++d) x[d].push_back(std::stod(r[d + 1]));
  Matrix corr(m, std::vector<double>(m));
  const auto centred = [](std::vector<double> v) {
    double mean = 0.0;
    for (double y : v) mean += y;
    mean /= static_cast<double>(v.size());
    for (double& y : v) y -= mean;
    return v;
  };
  for (size_t i = 0; i < m; ++i)
    for (size_t j = 0; j < m; ++j) {
      const auto a = centred(x[i]), b = centred(x[j]);
      double ab = 0.0, aa = 0.0, bb = 0.0;
      for (size_t t = 0; t < a.size(); ++t) {
        ab += a[t] * b[t];
        aa += a[t] * a[t];
        bb += b[t] * b[t];
      }
      corr[i][j] = ab / std::sqrt(aa * bb);
    }
  return corr;
}

Matrix identity(size_t m) {
  Matrix id(m, std::vector<double>(m, 0.0));
  for (size_t k = 0; k < m; ++k) id[k][k] = 1.0;
  return id;
}

class AnesRotation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/scalerep-rot-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    const fs::path ex = fs::path(PROJECT_SOURCE_DIR) / "examples" / "anes96";
    fs::copy_file(ex / "anes96.txt", dir / "anes96.txt");
    const Shell a = shell("cd " + dir.string() + " && " + TAVEX3_PATH + " < " + (ex / "analysis.script").string() +
                          " > analysis.txt");
    ASSERT_EQ(a.status, 0) << a.out;
    const std::string start = "INFILE anes96_mtv.tvx\nPCADIM 3\nUSERAW\n";
    const std::string specified = "LITM\nLCAT\nLEIV\nLSCR\nDSCR scr.txt\n";
    std::ofstream(dir / "plain.cmd") << start << specified;
    std::ofstream(dir / "rotated.cmd") << start << "ROTATE VARIMAX\n" << specified;
    std::ofstream(dir / "files.cmd")
        << start << "OUTFMT CSV\nDLOD a.csv\nDFIT af.csv\nROTATE VARIMAX\nDLOD v.csv\nDFIT vf.csv\nDRSC v_scr.csv\n"
        << "LLOD\nLFIT\nLRSC\nGLOD g.svg\nGSCR 1 2 s.svg 3\nGBIP 2 3 b.svg\nHTML v.html\n"
        << "ROTATE PROMAX\nDLOD p.csv\nDRSC p_scr.csv\nLLOD\nHTML p.html\nROTATE QUARTIMAX\nDLOD q.csv\n"
        << "ROTATE EQUAMAX\nDLOD e.csv\nROTATE NONE\nDLOD n.csv\nROTATE VARIMAX\nPCADIM 2\nDLOD a2.csv\n";
    for (const char* name : {"plain", "rotated", "files"}) {
      fs::create_directory(dir / name);
      fs::copy_file(dir / "anes96.txt", dir / name / "anes96.txt");
      fs::copy_file(dir / "anes96_mtv.tvx", dir / name / "anes96_mtv.tvx");
      const Shell r = shell("cd " + (dir / name).string() + " && " + SCALEREP_PATH + " < ../" + name +
                            ".cmd > listing.txt");
      ASSERT_EQ(r.status, 0) << name << " " << r.out << read_file(dir / name / "fort.7");
    }
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
  static fs::path dir;
};

fs::path AnesRotation::dir;

TEST_F(AnesRotation, SpecifiedListingsAndFilesStayUnrotated) {
  // ROTATE writes nothing on the listing, and LITM, LCAT, LEIV, LSCR and
  // DSCR show the components as without it.
  EXPECT_EQ(read_file(dir / "rotated" / "listing.txt"), read_file(dir / "plain" / "listing.txt"));
  EXPECT_EQ(read_file(dir / "rotated" / "scr.txt"), read_file(dir / "plain" / "scr.txt"));
  EXPECT_EQ(read_file(dir / "rotated" / "fort.7").find("ERROR"), std::string::npos);
}

TEST_F(AnesRotation, OrthogonalRotationsTransformTheLoadingsOrthogonally) {
  // R = A T with T'T = I exactly when R R' = A A': every inner product of
  // two items' rows, and so every communality, is kept.
  const Matrix a = numbers(read_csv(dir / "files" / "a.csv"), "item", 3);
  ASSERT_EQ(a.size(), 10u);
  for (const char* f : {"v.csv", "q.csv", "e.csv"}) {
    const Csv c = read_csv(dir / "files" / f);
    EXPECT_EQ(c.head, read_csv(dir / "files" / "a.csv").head) << f;
    const Matrix r = numbers(c, "item", 3);
    expect_near(row_products(r, r), row_products(a, a), 2e-6, f);
    EXPECT_EQ(c.rows.size(), 10u) << f;  // no structure or correlation rows
    // Reflected to positive column sums and ordered by variance.
    double last = INFINITY;
    for (size_t d = 0; d < 3; ++d) {
      double sum = 0.0, var = 0.0;
      for (const auto& row : r) {
        sum += row[d];
        var += row[d] * row[d];
      }
      EXPECT_GT(sum, 0.0) << f << " " << d;
      EXPECT_LE(var, last) << f << " " << d;
      last = var;
    }
  }
}

TEST_F(AnesRotation, PromaxPatternStructureAndCorrelationsFitTogether) {
  const Csv c = read_csv(dir / "files" / "p.csv");
  const Matrix a = numbers(read_csv(dir / "files" / "a.csv"), "item", 3);
  const Matrix p = numbers(c, "item", 3), s = numbers(c, "item structure", 3), phi = numbers(c, "correlation", 3);
  ASSERT_EQ(p.size(), 10u);
  ASSERT_EQ(s.size(), 10u);
  ASSERT_EQ(phi.size(), 3u);
  // Structure = pattern Phi, and pattern Phi pattern' = A A'.
  Matrix ps(10, std::vector<double>(3, 0.0));
  for (size_t i = 0; i < 10; ++i)
    for (size_t d = 0; d < 3; ++d)
      for (size_t k = 0; k < 3; ++k) ps[i][d] += p[i][k] * phi[k][d];
  expect_near(ps, s, 2e-6, "structure");
  expect_near(row_products(p, s), row_products(a, a), 2e-6, "communalities");
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(phi[i][i], 1.0);
    for (size_t j = 0; j < 3; ++j) EXPECT_EQ(phi[i][j], phi[j][i]);
  }
}

TEST_F(AnesRotation, RotatedScoresCorrelateAsTheRotatedDimensions) {
  // With complete data the standardised sample scores are uncorrelated, so
  // the rotated ones correlate as Phi: not at all after varimax.
  const Csv v = read_csv(dir / "files" / "v_scr.csv");
  ASSERT_EQ(v.rows.size(), 944u);
  expect_near(score_correlations(v), identity(3), 2e-4, "varimax scores");
  const Matrix phi = numbers(read_csv(dir / "files" / "p.csv"), "correlation", 3);
  expect_near(score_correlations(read_csv(dir / "files" / "p_scr.csv")), phi, 2e-4, "promax scores");
}

TEST_F(AnesRotation, TheFitKeepsCommunalitiesAndTheAlphaOfTheTotal) {
  const Csv before = read_csv(dir / "files" / "af.csv"), after = read_csv(dir / "files" / "vf.csv");
  ASSERT_EQ(before.rows.size(), after.rows.size());
  const Matrix r = numbers(read_csv(dir / "files" / "v.csv"), "item", 3);
  for (size_t i = 0; i < before.rows.size(); ++i) {
    const auto& b = before.rows[i];
    const auto& a = after.rows[i];
    if (b[0] == "item") {
      EXPECT_EQ(a.back(), b.back()) << "communality of row " << i;
      for (size_t d = 0; d < 3; ++d) EXPECT_NEAR(std::stod(a[3 + d]), r[i][d] * r[i][d], 1e-6);
    }
    if (b[0] == "variance") {
      EXPECT_EQ(a.back(), b.back()) << "total variance";
      for (size_t d = 0; d < 3; ++d) {
        double ss = 0.0;
        for (const auto& row : r) ss += row[d] * row[d];
        EXPECT_NEAR(std::stod(a[3 + d]), ss, 1e-5) << d;
      }
    }
    if (b[0] == "alpha") {
      EXPECT_EQ(a.back(), b.back()) << "alpha of the total";
    }
  }
}

TEST_F(AnesRotation, NoneAndPcadimReturnToTheComponents) {
  EXPECT_EQ(read_file(dir / "files" / "n.csv"), read_file(dir / "files" / "a.csv"));
  // PCADIM 2 ends the rotation: the first two unrotated columns.
  const Matrix a = numbers(read_csv(dir / "files" / "a.csv"), "item", 3);
  const Matrix a2 = numbers(read_csv(dir / "files" / "a2.csv"), "item", 3);
  ASSERT_EQ(a2.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a2[i].size(), 2u);
    EXPECT_EQ(a2[i][0], a[i][0]);
    EXPECT_EQ(a2[i][1], a[i][1]);
  }
  const std::string log = read_file(dir / "files" / "fort.7");
  EXPECT_NE(log.find(" NOTE: PCADIM ENDS THE ROTATION; GIVE ROTATE AGAIN TO ROTATE THESE DIMENSIONS."),
            std::string::npos);
  EXPECT_NE(log.find(" NOTE: THE FILE HOLDS THE VARIMAX ROTATED SOLUTION."), std::string::npos);
  EXPECT_NE(log.find(" NOTE: THE FILE HOLDS THE PROMAX (POWER 4) ROTATED SOLUTION."), std::string::npos);
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST_F(AnesRotation, ListingsSayTheSolutionIsRotated) {
  const std::string l = read_file(dir / "files" / "listing.txt");
  for (const char* text :
       {" VARIMAX ROTATED LOADINGS ( ITEM,DIM )", " VARIANCE ACCOUNTED FOR, VARIMAX ROTATED ( ITEM,DIM )",
        " VARIMAX ROTATION (KAISER NORMALISED); ROTATE NONE UNDOES IT",
        " CRONBACH ALPHA IN TOTAL: FROM THE SUM OF THE UNROTATED EIGENVALUES", "ROTATED SAMPLE SCORE (VARIMAX)",
        " PROMAX PATTERN LOADINGS ( ITEM,DIM )", " PROMAX STRUCTURE LOADINGS ( ITEM,DIM )",
        " CORRELATIONS OF THE PROMAX DIMENSIONS ( DIM,DIM )"}) {
    EXPECT_NE(l.find(text), std::string::npos) << text;
  }
  // Every line of the tables fits the print width of 79 columns (the page
  // heads of the paged table writer carry the whole 72-column title).
  std::istringstream lines(l);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("  PAGE ") == std::string::npos) {
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
}

TEST_F(AnesRotation, PicturesAndThePageAreDrawn) {
  // The pictures' titles are drawn as glyphs; here each is written whole.
  for (const char* f : {"g.svg", "s.svg", "b.svg"}) {
    const std::string svg = read_file(dir / "files" / f);
    EXPECT_NE(svg.find("</svg>"), std::string::npos) << f;
  }
  const std::string v = read_file(dir / "files" / "v.html");
  EXPECT_NE(v.find("<th class=\"t\">Rotation of the loadings</th><td class=\"t\">varimax</td>"), std::string::npos);
  EXPECT_NE(v.find("<p>These are the loadings after the varimax rotation (Kaiser normalisation)"), std::string::npos);
  EXPECT_NE(v.find("computed from the sum of the unrotated eigenvalues.</p>"), std::string::npos);
  EXPECT_EQ(v.find("Structure: correlations"), std::string::npos);
  const std::string p = read_file(dir / "files" / "p.html");
  EXPECT_NE(p.find("<h3>Structure: correlations with the rotated dimensions</h3>"), std::string::npos);
  EXPECT_NE(p.find("<h3>Correlations of the rotated dimensions</h3>"), std::string::npos);
  EXPECT_NE(p.find("<td class=\"t\">promax (power 4)</td>"), std::string::npos);
}

TEST_F(AnesRotation, RefusalsSayWhyAndEndTheRun) {
  struct Case {
    const char* script;
    const char* message;  // empty: an unreadable number, no message of its own
  };
  const Case cases[] = {
      {"ROTATE VARIMAX\n", "ERROR: PCADIM SHOULD BE SET BEFORE THIS."},
      {"PCADIM 3\nROTATE\n", "ERROR: ROTATE TAKES VARIMAX, QUARTIMAX, EQUAMAX, PROMAX [k] OR NONE; GIVE ONE OF THEM."},
      {"PCADIM 3\nROTATE OBLIMIN\n", "ERROR: ROTATE TAKES VARIMAX"},
      {"PCADIM 3\nROTATE Varimax\n", "ERROR: ROTATE TAKES VARIMAX"},
      {"PCADIM 1\nROTATE VARIMAX\n", "ERROR: ROTATE NEEDS AT LEAST 2 DIMENSIONS; GIVE PCADIM 2 OR MORE BEFORE ROTATE."},
      {"PCADIM 3\nROTATE PROMAX 1\n", "ERROR: THE PROMAX POWER k MUST BE 2 OR MORE; GIVE PROMAX 2, 3 OR 4."},
      {"PCADIM 3\nROTATE PROMAX X\n", ""},
      {"PCADIM 3\nUSERAW\nLRSC\n", "ERROR: ROTATE SHOULD BE SET BEFORE THIS."},
      {"PCADIM 3\nUSERAW\nDRSC x.txt\n", "ERROR: ROTATE SHOULD BE SET BEFORE THIS."},
      {"PCADIM 3\nROTATE VARIMAX\nROTATE NONE\nLRSC\n", "ERROR: ROTATE SHOULD BE SET BEFORE THIS."},
      {"PCADIM 3\nROTATE VARIMAX\nPCADIM 3\nLRSC\n", "ERROR: ROTATE SHOULD BE SET BEFORE THIS."},
  };
  const fs::path d = dir / "refusals";
  fs::create_directories(d);
  fs::copy_file(dir / "anes96_mtv.tvx", d / "anes96_mtv.tvx", fs::copy_options::overwrite_existing);
  fs::copy_file(dir / "anes96.txt", d / "anes96.txt", fs::copy_options::overwrite_existing);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::ofstream(d / "r.cmd") << (std::string(c.script).starts_with("ROTATE") ? "" : "INFILE anes96_mtv.tvx\n")
                               << c.script << "LLOD\n";
    const Shell r = shell("cd " + d.string() + " && " + SCALEREP_PATH + " < r.cmd > listing.txt");
    EXPECT_EQ(r.status, 1);
    const std::string log = read_file(d / "fort.7");
    if (*c.message) {
      EXPECT_NE(log.find(std::string(" ") + c.message), std::string::npos) << log;
    }
    EXPECT_NE(log.find("----- ERROR : THE PROGRAM IS ABORTED --"), std::string::npos) << log;
    // Nothing after the refusal runs.
    EXPECT_EQ(read_file(d / "listing.txt").find("LOADINGS"), std::string::npos);
    EXPECT_FALSE(fs::exists(d / "x.txt"));
  }
}

}  // namespace
