// One orientation per dimension through both programs: tavex3 saves its
// loadings with the largest element of each component positive, while the
// report's components take the signs the solver gives them (they change
// with IRAND). Every loading, interval and supplementary loading the report
// shows after PCADIM must point the way of its dimension: the sign of each
// agrees with the correlation of that item with the DSCR scores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>

#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;

class Orientation : public ProgramRun {
 protected:
  Orientation() : ProgramRun("orientation") {}
};

std::vector<std::string> lines_of(const std::string& t) {
  std::vector<std::string> out;
  std::istringstream in(t);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

struct Loading {
  double estimate = 0, se = 0, lo = 0, hi = 0;
};
using LoadingTable = std::map<std::pair<int, int>, Loading>;  // (variable, dim)

// The loadings block of every LBOOT in the listing, in order.
std::vector<LoadingTable> lboot_loadings(const std::vector<std::string>& listing) {
  std::vector<LoadingTable> out;
  const std::regex row(R"(^ +(\d+) +(\d+) +(-?\d+\.\d+) +(\S+) +(\S+) +(\S+)$)");
  for (size_t i = 0; i < listing.size(); ++i) {
    if (listing[i].find("VARIABLE DIM   ESTIMATE") == std::string::npos) continue;
    LoadingTable t;
    std::smatch m;
    for (size_t k = i + 1; k < listing.size() && std::regex_match(listing[k], m, row); ++k)
      t[{std::stoi(m[1]), std::stoi(m[2])}] = {std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6])};
    out.push_back(t);
  }
  return out;
}

// The supplementary loadings of every LSUP (one supplementary item), and its
// categories' values and quantifications.
struct Supplementary {
  std::vector<double> load;
  std::map<double, double> quantification;
};
std::vector<Supplementary> lsup_blocks(const std::vector<std::string>& listing) {
  std::vector<Supplementary> out;
  for (size_t i = 0; i < listing.size(); ++i) {
    if (listing[i].find("LOADINGS ON THE COMPONENTS") == std::string::npos) continue;
    Supplementary s;
    std::istringstream row(listing[i + 1]);
    for (double v; row >> v;) s.load.push_back(v);
    for (size_t k = i + 3; k < listing.size(); ++k) {
      std::istringstream cat(listing[k]);
      double value = 0, freq = 0, q = 0;
      if (!(cat >> value >> freq >> q)) break;
      s.quantification[value] = q;
    }
    out.push_back(s);
  }
  return out;
}

double weighted_correlation(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w) {
  double sw = 0, mx = 0, my = 0;
  for (size_t t = 0; t < x.size(); ++t) {
    sw += w[t];
    mx += w[t] * x[t];
    my += w[t] * y[t];
  }
  mx /= sw;
  my /= sw;
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t t = 0; t < x.size(); ++t) {
    sxy += w[t] * (x[t] - mx) * (y[t] - my);
    sxx += w[t] * (x[t] - mx) * (x[t] - mx);
    syy += w[t] * (y[t] - my) * (y[t] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}

TEST_F(Orientation, EveryLoadingShownPointsTheWayOfItsDimension) {
  const std::string src = std::string(PROJECT_SOURCE_DIR) + "/examples/anes96_weighted/";
  write_file(dir_ / "anes96w.txt", read_file(src + "anes96w.txt"));
  write_file(dir_ / "analysis.script", read_file(src + "analysis.script"));
  ASSERT_EQ(run(TAVEX3_PATH, "analysis.script", "analysis.log"), 0) << text("analysis.log");

  // The data: items 1..9 active (1 popul and 7 age numerical, the rest
  // ordinal), vote (10) supplementary, wt (11) the weight.
  std::vector<std::vector<double>> data;
  for (const std::string& l : lines_of(text("anes96w.txt"))) {
    std::istringstream in(l);
    std::vector<double> rec;
    for (double v; in >> v;) rec.push_back(v);
    if (rec.size() == 11) data.push_back(rec);
  }
  ASSERT_EQ(data.size(), 944u);
  std::vector<double> weight;
  for (const auto& r : data) weight.push_back(r[10]);

  int turned = 0;
  for (const int seed : {98765, 1, 7, 4242, 31337}) {
    SCOPED_TRACE("IRAND " + std::to_string(seed));
    write_file(dir_ / "r.script", "INFILE anes96w_vote.tvx\nLBOOT\nLSUP\nIRAND " + std::to_string(seed) +
                                      "\nPCADIM 2\nLNAM\nLBOOT\nLSUP\nUSERAW\nOUTFMT (2E17.9)\nDSCR scr.txt\nHTML page.html\n");
    ASSERT_EQ(run(SCALEREP_PATH, "r.script", "listing.txt"), 0) << text("fort.7");
    const std::vector<std::string> listing = lines_of(text("listing.txt"));

    // Before PCADIM the loadings are those saved, with a note saying so;
    // after it, no note.
    const std::string note = " NOTE: LOADINGS IN THE SIGNS OF THE ANALYSIS; AFTER PCADIM THEY TAKE ITS SIGNS";
    EXPECT_EQ(std::count(listing.begin(), listing.end(), note), 2);
    const auto boot = lboot_loadings(listing);
    ASSERT_EQ(boot.size(), 2u);
    const auto sup = lsup_blocks(listing);
    ASSERT_EQ(sup.size(), 2u);
    ASSERT_EQ(sup[1].load.size(), 2u);

    // Quantified items: category quantifications from LNAM for the
    // ordinal items, the values themselves for the numerical ones.
    std::map<std::pair<int, double>, double> q;
    int item = 0;
    for (const std::string& l : listing) {
      // An item line: its number in columns 2-5, then two blanks and the name.
      if (l.size() > 8 && std::isdigit(static_cast<unsigned char>(l[4])) && l.substr(5, 2) == "  " && l[7] != ' ')
        item = std::stoi(l.substr(1, 4));
      if (l.size() >= 73 && l.substr(1, 8) == "        " && std::isdigit(static_cast<unsigned char>(l[16])))
        q[{item, std::stod(l.substr(17, 14))}] = std::stod(l.substr(57, 16));
    }
    const std::string page = text("page.html");
    const std::vector<std::string> scores = lines_of(text("scr.txt"));
    ASSERT_EQ(scores.size(), data.size());
    for (int d = 1; d <= 2; ++d) {
      std::vector<double> f;
      for (const std::string& s : scores) f.push_back(std::stod(s.substr(d == 1 ? 0 : 17, 17)));
      bool flipped = false;
      for (int v = 1; v <= 9; ++v) {
        std::vector<double> x;
        for (const auto& r : data) x.push_back(v == 1 || v == 7 ? r[static_cast<size_t>(v - 1)]
                                                                : q.at({v, r[static_cast<size_t>(v - 1)]}));
        const double r = weighted_correlation(x, f, weight);
        const Loading& after = boot[1].at({v, d});
        const Loading& before = boot[0].at({v, d});
        // The loading is that correlation, with its sign.
        EXPECT_NEAR(after.estimate, r, 2e-4) << "variable " << v << " dimension " << d;
        // A turned dimension turns the interval with it (ends exchanged);
        // the standard error stays.
        flipped = after.estimate * before.estimate < 0;
        const double s = flipped ? -1.0 : 1.0;
        EXPECT_EQ(after.se, before.se);
        EXPECT_EQ(flipped ? after.lo : after.hi, s * before.hi);
        EXPECT_EQ(flipped ? after.hi : after.lo, s * before.lo);
        EXPECT_LE(after.lo, after.hi);
      }
      turned += flipped ? 1 : 0;
      // The page's bootstrap table of the loadings shows the same figures.
      for (int v = 1; v <= 9; ++v) {
        const Loading& l = boot[1].at({v, d});
        char row[200];
        std::snprintf(row, sizeof row, "<tr><td>%d</td><td>%d</td><td>%.5f</td><td>%.5f</td><td>%.5f</td><td>%.5f</td></tr>",
                      v, d, l.estimate, l.se, l.lo, l.hi);
        EXPECT_NE(page.find(row), std::string::npos) << row;
      }
      // vote, supplementary: its loading is its weighted correlation with
      // the scores, in the same orientation.
      std::vector<double> vote;
      for (const auto& r : data) vote.push_back(sup[1].quantification.at(r[9]));
      EXPECT_NEAR(sup[1].load[static_cast<size_t>(d - 1)], weighted_correlation(vote, f, weight), 2e-4)
          << "vote, dimension " << d;
    }
  }
  // The seeds turn some dimension, so the test sees both cases.
  EXPECT_GT(turned, 0);
}

}  // namespace
