// Case weights through both programs: a weight column of ones in front of
// the ANES items gives exactly the report of the unweighted analysis (the
// sample scores, the eigenvalues, the item weights of the other items),
// and the report gives the weight item no weight.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;
namespace fs = std::filesystem;

class WeightPrograms : public ProgramRun {
 protected:
  WeightPrograms() : ProgramRun("weight-programs") {}
};

std::vector<std::string> lines(const std::string& t) {
  std::vector<std::string> out;
  std::istringstream in(t);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST_F(WeightPrograms, WeightsOfOneReportAsTheUnweightedAnalysis) {
  const std::string plain = read_file(anes_path());
  std::string weighted;
  for (const std::string& l : lines(plain)) weighted += "1 " + l + "\n";
  write_file(dir_ / "a.txt", plain);
  write_file(dir_ / "w.txt", weighted);
  write_file(dir_ / "analysis.script",
             "DATA a.txt\nITEMS 10\nLEVEL 1 1 NUMERIC\nLEVEL 7 7 NUMERIC\nLEVEL 10 10 NOMINAL\nSAVE a.tvx\n"
             "DATA w.txt\nITEMS 11\nWEIGHT 1\nLEVEL 2 2 NUMERIC\nLEVEL 8 8 NUMERIC\nLEVEL 11 11 NOMINAL\n"
             "SAVE w.tvx\n");
  ASSERT_EQ(run(TAVEX3_PATH, "analysis.script", "analysis.log"), 0) << text("analysis.log");
  for (const char* r : {"a", "w"}) {
    SCOPED_TRACE(r);
    write_file(dir_ / "r.script", std::string("INFILE ") + r + ".tvx\nPCADIM 2\nOUTFMT (2E17.9)\nDITM " + r +
                                      "_itm.txt\nDEIV " + r + "_eiv.txt\nUSERAW\nDSCR " + r + "_scr.txt\n");
    ASSERT_EQ(run(SCALEREP_PATH, "r.script", std::string(r) + "_listing.txt"), 0);
    const std::string log = text("fort.7");
    for (const char* bad : {"ERROR", "DSSSCR", "ABORTED", "INVALID"}) EXPECT_EQ(log.find(bad), std::string::npos) << log;
  }
  EXPECT_EQ(text("a_scr.txt"), text("w_scr.txt"));
  EXPECT_EQ(text("a_eiv.txt"), text("w_eiv.txt"));
  ASSERT_EQ(lines(text("a_scr.txt")).size(), 944u);
  // Item weights: the weight item's row is 0, the others those of the
  // unweighted analysis.
  std::vector<std::string> wi = lines(text("w_itm.txt"));
  const std::vector<std::string> ai = lines(text("a_itm.txt"));
  ASSERT_EQ(wi.size(), 11u);
  EXPECT_EQ(wi[0], "  0.000000000E+00  0.000000000E+00");
  wi.erase(wi.begin());
  EXPECT_EQ(wi, ai);
  // The summary gives the total weight beside N.
  EXPECT_NE(text("analysis.log").find(" SAMPLES       944   TOTAL WEIGHT   944.000       ITEMS    11"),
            std::string::npos);
}

TEST_F(WeightPrograms, SupplementaryVoteScoresAsTheAnalysisWithoutIt) {
  // vote (item 10) supplementary: the sample scores are those of the
  // analysis of the nine other items on a file without the vote column;
  // LSUP lists vote with its two categories.
  const std::string plain = read_file(anes_path());
  std::string nine;
  for (const std::string& l : lines(plain)) nine += l.substr(0, l.find_last_of(' ')) + "\n";
  write_file(dir_ / "a.txt", plain);
  write_file(dir_ / "n.txt", nine);
  write_file(dir_ / "analysis.script",
             "DATA a.txt\nITEMS 10\nNAMES 10 vote\nLEVEL 1 1 NUMERIC\nLEVEL 7 7 NUMERIC\nLEVEL 10 10 NOMINAL\n"
             "SUPPLEMENTARY 10 10\nSAVE s.tvx\n"
             "DATA n.txt\nITEMS 9\nLEVEL 1 1 NUMERIC\nLEVEL 7 7 NUMERIC\nSAVE n.tvx\n");
  ASSERT_EQ(run(TAVEX3_PATH, "analysis.script", "analysis.log"), 0) << text("analysis.log");
  for (const char* r : {"s", "n"}) {
    SCOPED_TRACE(r);
    write_file(dir_ / "r.script", std::string("INFILE ") + r + ".tvx\nLSUP\nPCADIM 2\nOUTFMT (2E17.9)\nUSERAW\nDSCR " +
                                      r + "_scr.txt\n");
    ASSERT_EQ(run(SCALEREP_PATH, "r.script", std::string(r) + "_listing.txt"), 0);
    const std::string log = text("fort.7");
    for (const char* bad : {"ERROR", "DSSSCR", "ABORTED", "INVALID"}) EXPECT_EQ(log.find(bad), std::string::npos) << log;
  }
  EXPECT_EQ(text("s_scr.txt"), text("n_scr.txt"));
  ASSERT_EQ(lines(text("s_scr.txt")).size(), 944u);
  // vote: 551 samples 0 and 393 samples 1; a quantification of two
  // categories standardised is -sqrt(393/551) = -0.84454 and
  // sqrt(551/393) = 1.18408 (the sign makes vote 1 the higher score, as
  // its positive loading on the first component says).
  const std::string listing = text("s_listing.txt");
  for (const char* line : {" SUPPLEMENTARY ITEMS: QUANTIFICATIONS, CORRELATIONS AND LOADINGS\n",
                           " ITEM    10  vote              NOMINAL CATEGORIES     2\n",
                           "      0.00000       551.000            -0.84454\n",
                           "      1.00000       393.000             1.18408\n"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << listing;
  EXPECT_NE(text("n_listing.txt").find(" THE RESULT FILE HOLDS NO SUPPLEMENTARY ITEMS\n"), std::string::npos);
}

}  // namespace

namespace {

// The weighted example runs through both programs as its guide shows.
TEST(WeightExample, RunsAsTheGuideShows) {
  const fs::path dir = temp_dir("weight-example");
  ASSERT_FALSE(dir.empty());
  const fs::path example = fs::path(PROJECT_SOURCE_DIR) / "examples/anes96_weighted";
  for (const char* f : {"anes96w.txt", "analysis.script", "report.script"}) fs::copy_file(example / f, dir / f);
  const auto run = [&](const char* program, const char* in, const char* out) {
    const std::string cmd = "cd '" + dir.string() + "' && '" + program + "' < " + in + " > " + out + " 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run(TAVEX3_PATH, "analysis.script", "analysis.log"), 0) << read_file(dir / "analysis.log");
  ASSERT_EQ(run(SCALEREP_PATH, "report.script", "listing.txt"), 0);
  const std::string log = read_file(dir / "analysis.log"), listing = read_file(dir / "listing.txt");
  EXPECT_NE(log.find(" SAMPLES       944   TOTAL WEIGHT   1208.85       ITEMS    11"), std::string::npos) << log;
  EXPECT_NE(log.find(" SUPPLEMENTARY ITEM    10  NOMINAL CORRELATION WITH COMPONENT 1"), std::string::npos);
  // Weighted two-category quantifications: -sqrt(491.5/717.35) = -0.82774,
  // sqrt(717.35/491.5) = 1.20810.
  // The labels of the supplementary item (LABEL 10 0 'CLINTON', LABEL 10 1
  // 'DOLE') stand beside its categories.
  EXPECT_NE(listing.find("      0.00000       717.350            -0.82774  CLINTON\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("      1.00000       491.500             1.20810  DOLE\n"), std::string::npos) << listing;
  EXPECT_EQ(read_file(dir / "fort.7").find("ERROR"), std::string::npos);
  EXPECT_EQ(lines(read_file(dir / "anes96w_scr.txt")).size(), 944u);
  EXPECT_NE(listing.find(" BOOTSTRAP:    200 RESAMPLES (     0 FAILED), SEED       1996\n"
                         " THE FIGURES REST ON    200 SUCCESSFUL RESAMPLES\n"
                         " 95% PERCENTILE INTERVALS"),
            std::string::npos);
  // LSUP and LBOOT follow PCADIM in the script: no note on the signs.
  EXPECT_EQ(listing.find("NOTE: LOADINGS IN THE SIGNS OF THE ANALYSIS"), std::string::npos);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace

namespace {

std::string fixed(double v, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
  return buf;
}

// LBOOT lists each saved interval beside its estimate; after RVITEM a
// reversed item's estimate and interval are both reversed.
TEST(BootstrapReport, LbootListsTheSavedIntervalsBesideTheEstimates) {
  const fs::path dir = temp_dir("boot-report");
  ASSERT_FALSE(dir.empty());
  fs::copy_file(anes_path(), dir / "a.txt");
  write_file(dir / "analysis.script",
             "DATA a.txt\nITEMS 10\nLEVEL 1 1 NUMERIC\nLEVEL 7 7 NUMERIC\nLEVEL 10 10 NOMINAL\nBOOTSTRAP 30 3\n"
             "SAVE b.tvx\nBOOTSTRAP 0\nSAVE n.tvx\n");
  write_file(dir / "r.script", "INFILE b.tvx\nLBOOT\nPCADIM 2\nRVITEM 2\nLBOOT\n");
  write_file(dir / "n.script", "INFILE n.tvx\nLBOOT\n");
  const auto run = [&](const char* program, const char* in, const char* out) {
    const std::string cmd = "cd '" + dir.string() + "' && '" + program + "' < " + in + " > " + out + " 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run(TAVEX3_PATH, "analysis.script", "analysis.log"), 0) << read_file(dir / "analysis.log");
  ASSERT_EQ(run(SCALEREP_PATH, "r.script", "listing.txt"), 0);
  EXPECT_EQ(read_file(dir / "fort.7").find("ERROR"), std::string::npos);
  ASSERT_EQ(run(SCALEREP_PATH, "n.script", "n_listing.txt"), 0);
  std::string error;
  const auto o = parse_saved((dir / "b.tvx").string(), &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(o.at("NBOOT").i(0), 30);
  EXPECT_EQ(o.at("BSEED").i(0), 3);
  EXPECT_EQ(o.at("BSSE").data.size(), static_cast<size_t>(o.at("NCAT").i(0)));
  EXPECT_EQ(o.at("BXSE").data.size(), 20u);
  EXPECT_EQ(o.at("BESE").data.size(), 10u);
  const auto n_o = parse_saved((dir / "n.tvx").string(), &error);
  EXPECT_EQ(n_o.count("NBOOT"), 0u);
  EXPECT_EQ(n_o.size(), 38u);

  const std::string listing = read_file(dir / "listing.txt");
  // Eigenvalue 1 and category 1 (item 2, value 0) built from the saved
  // objects with the line layouts I10,4F11.5 and I8,I5,F10.4,4F11.5.
  const std::string e1 = fixed(1, 10, 0) + fixed(o.at("E").f(0), 11, 5) + fixed(o.at("BESE").f(0), 11, 5) +
                         fixed(o.at("BELO").f(0), 11, 5) + fixed(o.at("BEHI").f(0), 11, 5);
  EXPECT_NE(listing.find(" " + e1 + "\n"), std::string::npos) << e1 << listing;
  const std::string c1 = fixed(1, 8, 0) + fixed(2, 5, 0) + fixed(0, 10, 4);
  const std::string plain = c1 + fixed(o.at("S").f(0), 11, 5) + fixed(o.at("BSSE").f(0), 11, 5) +
                            fixed(o.at("BSLO").f(0), 11, 5) + fixed(o.at("BSHI").f(0), 11, 5);
  const std::string reversed = c1 + fixed(-o.at("S").f(0), 11, 5) + fixed(o.at("BSSE").f(0), 11, 5) +
                               fixed(-o.at("BSHI").f(0), 11, 5) + fixed(-o.at("BSLO").f(0), 11, 5);
  const size_t first = listing.find(" " + plain + "\n");
  EXPECT_NE(first, std::string::npos) << plain << listing;
  // RVITEM 2 changes the sign of item 2's scores, and the interval turns
  // with them: (-upper, -lower).
  EXPECT_NE(listing.find(" " + reversed + "\n", first), std::string::npos) << reversed << listing;
  EXPECT_NE(read_file(dir / "n_listing.txt").find(" THE RESULT FILE HOLDS NO BOOTSTRAP RESULTS\n"), std::string::npos);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
