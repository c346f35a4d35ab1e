// Spline levels: the knot rule, the B-spline basis and the two projections
// by hand; LEVEL ... SPLINE through the script (its words, its notes, its
// result objects); the quantifications checked against an independent numpy
// construction; and the criterion's order among the levels on two data sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/model/spline.h"
#include "store/store.h"
#include "tests/analysis/script_fixture.h"
#include "tests/shell_fixture.h"

namespace {

using analysis::spline::Basis;
using analysis::spline::bspline_basis;
using analysis::spline::knots;

TEST(SplineKnots, RuleOfCumulativeProportions) {
  struct Case {
    const char* what;
    std::vector<double> x, w;
    int32_t k;
    std::vector<double> want;
  };
  const std::vector<Case> cases = {
      // Cumulative 0.2 0.4 0.6 0.8 1: 1/3 is reached at 2, 2/3 at 4.
      {"even", {1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}, 2, {2, 4}},
      // 10/14 reaches both 1/3 and 2/3 at the first value: an end, dropped.
      {"at the end", {1, 2, 3, 4, 5}, {10, 1, 1, 1, 1}, 2, {}},
      // 11/14 reaches both at 2: the second is a repeat, dropped.
      {"repeated", {1, 2, 3, 4, 5}, {1, 10, 1, 1, 1}, 2, {2}},
      // Exactly 1/2 at 2 (weights 1 1 1 1): reaching counts.
      {"exact", {1, 2, 3, 4}, {1, 1, 1, 1}, 1, {2}},
      {"none asked", {1, 2, 3}, {1, 1, 1}, 0, {}},
      // 1/4, 2/4, 3/4 of 8: at 2 (2/8), 4 (4/8), 6 (6/8).
      {"three", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 1, 1, 1, 1, 1, 1}, 3, {2, 4, 6}},
  };
  for (const Case& c : cases) EXPECT_EQ(knots(c.x, c.w, c.k), c.want) << c.what;
}

TEST(SplineBasis, HandValues) {
  // Degree 1 with a knot at 2: the hat functions at 1, 1.5, 2, 3.
  const std::vector<double> hat = bspline_basis({1, 1.5, 2, 3}, 1, {2});
  const std::vector<double> want_hat = {1, 0, 0, 0.5, 0.5, 0, 0, 1, 0, 0, 0, 1};
  ASSERT_EQ(hat.size(), want_hat.size());
  for (size_t i = 0; i < hat.size(); ++i) EXPECT_DOUBLE_EQ(hat[i], want_hat[i]) << i;
  // Degree 2 without knots on [0, 1]: the Bernstein polynomials.
  const std::vector<double> bern = bspline_basis({0, 0.5, 1}, 2, {});
  const std::vector<double> want_bern = {1, 0, 0, 0.25, 0.5, 0.25, 0, 0, 1};
  for (size_t i = 0; i < bern.size(); ++i) EXPECT_DOUBLE_EQ(bern[i], want_bern[i]) << i;
  // Degree 3, knots 3 and 5 on 1..8: every row sums to 1, none negative.
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<double> cubic = bspline_basis(x, 3, {3, 5});
  for (size_t r = 0; r < x.size(); ++r) {
    double sum = 0;
    for (size_t j = 0; j < 6; ++j) {
      EXPECT_GE(cubic[r * 6 + j], 0);
      sum += cubic[r * 6 + j];
    }
    EXPECT_NEAR(sum, 1.0, 1e-15) << r;
  }
}

TEST(SplineProjection, SpaceAndCone) {
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7};
  const std::vector<double> w = {3, 1, 2, 5, 1, 2, 4};
  const Basis b(x, 2, {3, 5});
  // A quadratic lies in the space (and a rising one in the cone): it stays.
  std::vector<double> quad, m;
  for (double v : x) quad.push_back(0.5 * v * v - v + 2);
  m = quad;
  b.fit_space(m, w);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(m[i], quad[i], 1e-12) << i;
  m = quad;
  b.fit_monotone(m, w);
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(m[i], quad[i], 1e-12) << i;
  // A falling line's best non-decreasing spline is its weighted mean.
  m = {7, 6, 5, 4, 3, 2, 1};
  double mean = 0, total = 0;
  for (size_t i = 0; i < x.size(); ++i) mean += w[i] * m[i], total += w[i];
  mean /= total;
  b.fit_monotone(m, w);
  for (double v : m) EXPECT_NEAR(v, mean, 1e-12);
  // A zigzag: the monotone fit rises, and no non-decreasing spline of the
  // cone is closer (the fit's residual is orthogonal to the fit and to the
  // constants, and at least as small as that of a few members of the cone).
  const std::vector<double> zig = {0, 3, 1, 4, 2, 6, 5};
  m = zig;
  b.fit_monotone(m, w);
  double rss = 0, along = 0, cons = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(m[i], m[i - 1] - 1e-12) << i;
    }
    rss += w[i] * (zig[i] - m[i]) * (zig[i] - m[i]);
    along += w[i] * (zig[i] - m[i]) * m[i];
    cons += w[i] * (zig[i] - m[i]);
  }
  EXPECT_NEAR(along, 0, 1e-9);
  EXPECT_NEAR(cons, 0, 1e-9);
  // Members of the cone: B c with non-decreasing coefficients c.
  const std::vector<double> basis = bspline_basis(x, 2, {3, 5});
  const std::vector<std::vector<double>> coefs = {{0, 1, 2, 3, 4}, {0, 0, 3, 3, 6}, {1, 4, 4, 5, 5}, {0, 2, 2, 2, 7}};
  for (const auto& c : coefs) {
    std::vector<double> o(x.size(), 0.0);
    for (size_t i = 0; i < x.size(); ++i)
      for (size_t j = 0; j < c.size(); ++j) o[i] += basis[i * c.size() + j] * c[j];
    // The best non-negative multiple of o plus a constant: no better.
    double a = 0, bb = 0, sy = 0, sx = 0;
    for (size_t i = 0; i < x.size(); ++i) sx += w[i] * o[i], sy += w[i] * zig[i];
    sx /= total, sy /= total;
    for (size_t i = 0; i < x.size(); ++i) a += w[i] * (o[i] - sx) * (zig[i] - sy), bb += w[i] * (o[i] - sx) * (o[i] - sx);
    const double slope = bb > 0 ? std::max(0.0, a / bb) : 0.0;
    double rss_o = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double fit = sy + slope * (o[i] - sx);
      rss_o += w[i] * (zig[i] - fit) * (zig[i] - fit);
    }
    EXPECT_LE(rss, rss_o + 1e-12);
  }
}

class SplineScript : public analysis_test::ScriptFixture {
 protected:
  SplineScript() : ScriptFixture("spline") {}
  void SetUp() override {
    ScriptFixture::SetUp();
    std::filesystem::copy_file(analysis_test::anes_path(), dir_ / "anes96.txt");
    write_synthetic();
  }
  // 400 records of four items: a driver of 15 values, and three items
  // bent non-linearly (and not monotonically) from it, with noise from a
  // fixed congruential sequence.
  void write_synthetic() {
    std::ofstream out(dir_ / "bent.txt");
    uint32_t state = 12345;
    const auto noise = [&]() {
      state = state * 1103515245u + 12345u;
      return static_cast<int>((state >> 16) % 5) - 2;
    };
    for (int i = 0; i < 400; ++i) {
      const int a = (i * 7 + noise() + 20) % 15 + 1;
      const int b = std::clamp((a - 8) * (a - 8) / 6 + noise(), 0, 11);
      const int c = std::clamp(a / 2 + noise(), 0, 9);
      const int d = std::clamp(static_cast<int>(6 * std::sin(a / 3.0)) + 6 + noise(), 0, 12);
      out << a << ' ' << b << ' ' << c << ' ' << d << '\n';
    }
  }
  // Runs a script in a Script object; the error text or "".
  std::string go(const std::string& text, analysis::Result* res = nullptr) {
    analysis::Script sc;
    try {
      size_t pos = 0;
      while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        sc.input(text.substr(pos, end - pos));
        pos = end + 1;
      }
      sc.finish();
    } catch (const analysis::Error& e) {
      layout::flush_all();
      return e.what();
    }
    if (res != nullptr) *res = sc.last();
    return "";
  }
  std::string anes(const std::string& level) const {
    return "DATA " + path("anes96.txt") +
           "\nITEMS 10\nLEVEL 1 1 NUMERIC\nLEVEL 10 10 NOMINAL\nLEVEL 7 7 " + level + "\nLEVEL 9 9 " + level +
           "\nEPS 1E-10\nMAXITER 3000\nSAVE " + path("a.tvx") + "\n";
  }
  std::string bent(const std::string& level) const {
    return "DATA " + path("bent.txt") + "\nITEMS 4\nLEVEL 1 1 " + level + "\nLEVEL 2 4 NOMINAL\nLEVEL 4 4 " + level +
           "\nEPS 1E-10\nMAXITER 3000\nSAVE " + path("b.tvx") + "\n";
  }
};

TEST_F(SplineScript, WordsRefused) {
  struct Case {
    const char* line;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"LEVEL 1 2 SPLINE", "LEVEL ... SPLINE NEEDS ORDINAL OR NOMINAL AFTER SPLINE"},
      {"LEVEL 1 2 SPLINE NUMERIC", "BAD VALUE FOR LEVEL: SPLINE NUMERIC IS NOT SPLINE ORDINAL OR SPLINE NOMINAL"},
      {"LEVEL 1 2 SPLINE ORDINAL DEGREE 4", "BAD VALUE FOR DEGREE: 4 IS OUTSIDE 1 TO 3"},
      {"LEVEL 1 2 SPLINE ORDINAL DEGREE 0", "BAD VALUE FOR DEGREE: 0 IS OUTSIDE 1 TO 3"},
      {"LEVEL 1 2 SPLINE NOMINAL KNOTS -1", "BAD VALUE FOR KNOTS: -1 IS OUTSIDE 0 TO 99"},
      {"LEVEL 1 2 SPLINE NOMINAL KNOTS", "LEVEL ... SPLINE: KNOTS NEEDS A VALUE"},
      {"LEVEL 1 2 SPLINE NOMINAL KNOTS 2 KNOTS 3", "LEVEL ... SPLINE: KNOTS IS GIVEN TWICE"},
      {"LEVEL 1 2 SPLINE NOMINAL ORDER 2",
       "BAD VALUE FOR LEVEL: ORDER IS NOT DEGREE OR KNOTS (LEVEL first last SPLINE NOMINAL DEGREE d KNOTS k)"},
  };
  for (const Case& c : cases) EXPECT_EQ(go(std::string("ITEMS 4\n") + c.line + "\n"), c.error) << c.line;
  EXPECT_EQ(go("DATA " + path("bent.txt") + "\nITEMS 4\nSUPPLEMENTARY 2 2\nLEVEL 2 2 SPLINE ORDINAL\nSAVE " +
               path("x.tvx") + "\n"),
            "ITEM 2 IS SUPPLEMENTARY AND CANNOT TAKE A SPLINE LEVEL: GIVE IT LEVEL ORDINAL OR NOMINAL");
}

TEST_F(SplineScript, NotesAndObjects) {
  analysis::Result r;
  ASSERT_EQ(go("DATA " + path("bent.txt") +
                   "\nITEMS 4\nLEVEL 1 1 SPLINE ORDINAL DEGREE 3 KNOTS 3\nLEVEL 3 3 SPLINE NOMINAL KNOTS 0\n"
                   "LEVEL 4 4 SPLINE NOMINAL\nLEVEL 4 4 ORDINAL\nSAVE " +
                   path("b.tvx") + "\n",
               &r),
            "");
  ASSERT_EQ(r.splines.size(), 2u);
  EXPECT_EQ(r.splines[0].item, 1);
  EXPECT_EQ(r.splines[0].knots.size(), 3u);
  EXPECT_TRUE(r.splines[1].knots.empty());
  EXPECT_NE(out_.find("NOTE: ITEM 3 IS SPLINE NOMINAL OF DEGREE 2, WITHOUT INTERIOR KNOTS"), std::string::npos);
  EXPECT_EQ(out_.find("ITEM 4 IS SPLINE"), std::string::npos);  // a later plain LEVEL wins
  // SPLN: kind, degree and knots of each item; SPLK the knots of item 1.
  const store::ObjectInfo spln = store::object_info("SPLN");
  ASSERT_TRUE(spln.found);
  std::vector<int32_t> codes(12);
  for (int32_t i = 1; i <= 12; ++i) store::mxgtie("SPLN", i, codes[static_cast<size_t>(i - 1)]);
  EXPECT_EQ(codes, (std::vector<int32_t>{2, 3, 3, 0, 0, 0, 1, 2, 0, 0, 0, 0}));
  for (int32_t i = 1; i <= 3; ++i) {
    float k = 0;
    store::mxgtse("SPLK", i, k);
    EXPECT_EQ(k, static_cast<float>(r.splines[0].knots[static_cast<size_t>(i - 1)]));
  }
  // Repeated knots: 20 asked of 15 values, fewer used, said in the note.
  ASSERT_EQ(go("DATA " + path("bent.txt") + "\nITEMS 4\nLEVEL 1 1 SPLINE ORDINAL KNOTS 20\nSAVE " + path("c.tvx") + "\n",
               &r),
            "");
  const std::string dropped = std::to_string(20 - static_cast<int>(r.splines[0].knots.size())) +
                              " OF THE 20 KNOTS ASKED FOR DROPPED (A KNOT REPEATED OR AT THE END OF THE VALUES)";
  EXPECT_NE(out_.find(dropped), std::string::npos);
  // A run without spline levels stores neither object.
  ASSERT_EQ(go("DATA " + path("bent.txt") + "\nITEMS 4\nSAVE " + path("d.tvx") + "\n"), "");
  EXPECT_FALSE(store::object_info("SPLN").found);
  EXPECT_FALSE(store::object_info("SPLK").found);
}

// The quantification of every spline item lies in its spline space (numpy's
// own B-splines and least squares) and is monotone when ordinal.
TEST_F(SplineScript, QuantificationsInTheSplineSpace) {
  if (shell_test::shell("/usr/bin/python3 -c 'import numpy'").status != 0) {
    const char* v = std::getenv("TAVEX_REQUIRE_NUMPY");
    if (v != nullptr && std::string(v) == "1") FAIL() << "no python3 with numpy (python3-numpy)";
    GTEST_SKIP() << "NOTE: no python3 with numpy (python3-numpy): the splines are not checked";
  }
  struct Case {
    std::string script;
    std::vector<int32_t> items;
    int32_t degree, knots;
    bool ordinal;
  };
  const std::vector<Case> cases = {
      {anes("SPLINE ORDINAL"), {7, 9}, 2, 2, true},
      {anes("SPLINE NOMINAL DEGREE 3 KNOTS 4"), {7, 9}, 3, 4, false},
      {anes("SPLINE ORDINAL DEGREE 1 KNOTS 3"), {7, 9}, 1, 3, true},
      {bent("SPLINE NOMINAL DEGREE 2 KNOTS 1"), {1, 4}, 2, 1, false},
      {bent("SPLINE ORDINAL DEGREE 3 KNOTS 2"), {1, 4}, 3, 2, true},
  };
  for (const Case& c : cases) {
    analysis::Result r;
    ASSERT_EQ(go(c.script, &r), "") << c.script;
    std::ofstream f(dir_ / "cats.txt");
    for (int32_t j : c.items) {
      const int32_t from = j > 1 ? r.idi[static_cast<size_t>(j - 2)] : 0, to = r.idi[static_cast<size_t>(j - 1)];
      f << c.degree << ' ' << c.knots << ' ' << (c.ordinal ? 1 : 0) << '\n';
      char line[96];
      for (int32_t k = from; k < to; ++k) {
        std::snprintf(line, sizeof line, "%.9g %.9g %.17g\n", r.val[static_cast<size_t>(k)], r.freq[static_cast<size_t>(k)],
                      r.s[static_cast<size_t>(k)]);
        f << line;
      }
      f << '\n';
    }
    f.close();
    const shell_test::Shell s = shell_test::shell("/usr/bin/python3 " + std::string(TEST_SOURCE_DIR) +
                                                        "/analysis/check_spline.py " + path("cats.txt"));
    EXPECT_EQ(s.status, 0) << c.script << s.out;
    EXPECT_EQ(s.out, "ok\n");
  }
}

// The levels' spaces are nested, so at the optima the criterion orders
// NUMERIC <= SPLINE ORDINAL <= ORDINAL and SPLINE ORDINAL <= SPLINE NOMINAL
// <= NOMINAL; each analysis here converges far below the margin allowed.
TEST_F(SplineScript, CriterionOrderedByLevel) {
  const std::vector<std::string> levels = {"NUMERIC", "SPLINE ORDINAL", "ORDINAL", "SPLINE NOMINAL", "NOMINAL"};
  for (int set = 0; set < 2; ++set) {
    std::vector<double> v;
    for (const std::string& l : levels) {
      analysis::Result r;
      ASSERT_EQ(go(set == 0 ? anes(l) : bent(l), &r), "") << l;
      ASSERT_TRUE(r.converged) << l;
      v.push_back(r.value);
    }
    const double tol = 1e-7;
    EXPECT_LE(v[0], v[1] + tol) << set;
    EXPECT_LE(v[1], v[2] + tol) << set;
    EXPECT_LE(v[1], v[3] + tol) << set;
    EXPECT_LE(v[3], v[4] + tol) << set;
    // The spline is a real restriction here: strictly between.
    EXPECT_LT(v[1], v[2]) << set;
    EXPECT_LT(v[3], v[4]) << set;
  }
}

// The report program shows the level: LNAM's column SPL ORD / SPL NOM, and
// DNAM's file the whole level with its degree and knots (ANES age: 37 and
// 53 as the summary's note gives them).
TEST_F(SplineScript, ReportShowsTheLevel) {
  ASSERT_EQ(go("DATA " + path("anes96.txt") +
               "\nITEMS 10\nLEVEL 1 1 NUMERIC\nLEVEL 7 7 SPLINE ORDINAL\nLEVEL 9 9 SPLINE NOMINAL DEGREE 1 KNOTS 0\n"
               "SAVE " + path("a.tvx") + "\n"),
            "");
  EXPECT_NE(out_.find("NOTE: ITEM 7 IS SPLINE ORDINAL OF DEGREE 2, INTERIOR KNOTS AT 37 AND 53"), std::string::npos);
  analysis_test::write_file(dir_ / "r.in", "INFILE a.tvx\nLNAM\nOUTFMT CSV\nDNAM n.csv\n");
  const shell_test::Shell s =
      shell_test::shell("cd " + dir_.string() + " && " + SCALEREP_PATH + " < r.in > l.txt && cat l.txt n.csv");
  ASSERT_EQ(s.status, 0) << s.out;
  EXPECT_NE(s.out.find("    7  ITEM7             SPL ORD          7         0"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("    9  ITEM9             SPL NOM          9         0"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("    8  ITEM8             ORDINAL          8         0"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("7,ITEM7,spline ordinal degree 2 knots 37 53,7,0,"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("9,ITEM9,spline nominal degree 1 no knots,9,0,"), std::string::npos) << s.out;
}

}  // namespace
