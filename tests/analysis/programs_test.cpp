// tavex3 as a program, and its result file in scalerep: status, messages,
// files left behind, and a report run that uses every report command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;
namespace fs = std::filesystem;

class AnalysisPrograms : public ProgramRun {
 protected:
  AnalysisPrograms() : ProgramRun("programs") {}
  void SetUp() override {
    ProgramRun::SetUp();
    fs::copy_file(anes_path(), dir_ / "anes96.txt");
  }
};

TEST_F(AnalysisPrograms, EmptyInputDoesNothing) {
  write_file(dir_ / "empty.in", "");
  EXPECT_EQ(run(TAVEX3_PATH, "empty.in", "out.txt"), 0);
  EXPECT_EQ(text("out.txt"), "");
  EXPECT_EQ(text("out.txt.err"), "");
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "anes96.txt" || name == "empty.in" || name == "out.txt" || name == "out.txt.err") << name;
  }
}

TEST_F(AnalysisPrograms, ErrorsEndWithStatusOneAndNoResultFile) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"ITEMS 10\nFROB 3\nSAVE r.tvx\n", " *** ERROR: UNKNOWN COMMAND: FROB\n"},
      {"ITEMS ten\n", " *** ERROR: BAD VALUE FOR ITEMS: ten IS NOT AN INTEGER\n"},
      {"DATA nothere.txt\nITEMS 10\nSAVE r.tvx\n", " *** ERROR: CANNOT READ DATA FILE nothere.txt: NO SUCH FILE\n"},
      {"DATA wide.txt\nITEMS 2\nLEVEL 1 2 NOMINAL\nSAVE r.tvx\n",
       " *** ERROR: TOO MANY CATEGORIES FOR THE WORK AREA: 807 CATEGORIES NEED "},
      {"DATA bad.txt\nITEMS 3\nSAVE r.tvx\n",
       " *** ERROR: BAD RECORD 2 IN DATA FILE bad.txt: ITEM 3 ON LINE 2 IS 'x', NOT A NUMBER: GIVE EVERY VALUE, A "
       "MISSING ONE AS A NUMBER OF ITS OWN\n"},
      {"DATA nine.txt\nITEMS 10\nSAVE r.tvx\n",
       " *** ERROR: DATA FILE nine.txt: RECORD 1 (LINES 1 TO 2) LEAVES 8 VALUES OVER ON LINE 2: THE LINES HOLD 9 AND "
       "9, ITEMS EXPECTS 10 VALUES A RECORD, ENDING AT THE END OF A LINE; CHECK ITEMS AND THE FILE\n"},
      {"DATA comma.txt\nITEMS 3\nSAVE r.tvx\n",
       " *** ERROR: DATA FILE comma.txt: RECORD 2, LINE 2: ITEM 2 IS EMPTY (A COMMA WITH NO VALUE BEFORE IT), ITEMS "
       "EXPECTS 3 VALUES: GIVE EVERY VALUE, A MISSING ONE AS A NUMBER OF ITS OWN\n"},
      {"DATA scale.txt\nITEMS 2\nLEVEL 2 2 NUMERIC\nSAVE r.tvx\n",
       " *** ERROR: NUMERICAL ITEM 2 IS OUT OF SCALE: ITS VARIANCE 1.250E+40 IS BEYOND THE LARGEST 32-BIT REAL "
       "3.403E+38; RESCALE THE ITEM (DIVIDE ITS VALUES BY A POWER OF TEN) AND ANALYSE AGAIN\n"},
  };
  write_file(dir_ / "bad.txt", "1 2 3\n1 2 x\n");
  write_file(dir_ / "nine.txt", "1 2 3 4 5 6 7 8 9\n9 8 7 6 5 4 3 2 1\n");
  write_file(dir_ / "comma.txt", "1,2,3\n4,,6\n");
  write_file(dir_ / "scale.txt", "1 1E20\n2 2E20\n1 3E20\n2 4E20\n");
  std::string wide;  // 800 distinct values in item 1, 7 in item 2
  for (int t = 0; t < 800; ++t) wide += std::to_string(t) + " " + std::to_string(t % 7) + "\n";
  write_file(dir_ / "wide.txt", wide);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    write_file(dir_ / "bad.in", c.script);
    EXPECT_EQ(run(TAVEX3_PATH, "bad.in", "out.txt"), 1);
    const std::string out = text("out.txt");
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find("*** ERROR"), out.rfind("*** ERROR"));  // one message
    EXPECT_FALSE(fs::exists(dir_ / "r.tvx"));
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);
  }
}

TEST_F(AnalysisPrograms, LastLineWithoutLineFeedIsCarriedOut) {
  write_file(dir_ / "a.in", "DATA anes96.txt\nITEMS 10\nLEVEL 1 1 NUMERIC\nLEVEL 7 7 NUMERIC\nSAVE r.tvx");
  EXPECT_EQ(run(TAVEX3_PATH, "a.in", "out.txt"), 0);
  EXPECT_TRUE(fs::exists(dir_ / "r.tvx"));
}

TEST_F(AnalysisPrograms, TheResultFileRunsEveryReportCommand) {
  fs::copy_file(fs::path(PROJECT_SOURCE_DIR) / "examples/anes96/analysis.script", dir_ / "analysis.script");
  fs::copy_file(fs::path(PROJECT_SOURCE_DIR) / "examples/anes96/every_command.script", dir_ / "report.script");
  ASSERT_EQ(run(TAVEX3_PATH, "analysis.script", "analysis.log"), 0) << text("analysis.log");
  EXPECT_EQ(text("analysis.log.err"), "");
  ASSERT_TRUE(fs::exists(dir_ / "anes96_mtv.tvx"));
  ASSERT_TRUE(fs::exists(dir_ / "anes96_mgv.tvx"));

  // The report script holds every command of the report program.
  const std::string script = text("report.script");
  for (const char* cmd : {"INFILE", "OUTFILE", "PCADIM", "AXIS", "IRNG", "LCROSS", "ITEM", "LCOV", "DCOV",
                          "OUTFMT", "LSCA", "DSCA", "LITM", "DITM", "PITM", "LCAT", "DCAT", "PCAT", "DEIV",
                          "LEIV", "RAWDATA", "USERAW", "LSCR", "DSCR", "PSCR", "RVITEM", "DUMPALL", "IRAND"})
    EXPECT_NE(script.find(std::string("\n") + cmd + (std::string(cmd) == "ITEM" ? "\n" : "")), std::string::npos)
        << cmd;

  ASSERT_EQ(run(SCALEREP_PATH, "report.script", "listing.txt"), 0);
  EXPECT_EQ(text("listing.txt.err"), "");
  const std::string listing = text("listing.txt");
  const std::string log = text("fort.7");
  // 38 objects of the analysis and the item names and labels (INAME, CLAB).
  EXPECT_NE(listing.find(" MXRSTR: INPUT        40 OBJECTS"), std::string::npos);
  EXPECT_NE(listing.find("NUMBER OF SAMPLES" + std::string(29, ' ') + "944\n"), std::string::npos);
  for (const char* bad : {"WARNING", "NOT FOUND IN NAME TABLE", "ILLEGAL USAGE", "SUBSCRIPT IS OUT OF RANGE",
                          "TOO SHORT CHARACTER AREA", "THE NAME IS UNDEFINED", "WORK AREA OVERFLOW"})
    EXPECT_EQ(listing.find(bad), std::string::npos) << bad;
  for (const char* bad : {"WARNING", "ERROR", "ABORTED", "DSSSCR:", "DSDOUT:"})
    EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
  // The output files of the D-commands.
  for (const char* f : {"anes96_cov.txt", "anes96_sca.txt", "anes96_eiv.txt", "anes96_itm.txt", "anes96_cat.txt",
                        "anes96_scr.txt"})
    EXPECT_FALSE(text(f).empty()) << f;
  // DSCR: one line per sample (two dimensions in the layout set by OUTFMT).
  const std::string scr = text("anes96_scr.txt");
  EXPECT_EQ(std::count(scr.begin(), scr.end(), '\n'), 944);
  // The report program recomputes the sample scores from the raw data with
  // S, GVXW, RMX and RSX: they are the principal components of the variable
  // scores, so each has mean 0 and the variance of its eigenvalue, and the
  // two are uncorrelated.
  std::istringstream eiv(text("anes96_eiv.txt")), rows(scr);
  double e1 = 0, e2 = 0, a = 0, b = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  ASSERT_TRUE(eiv >> e1 >> e2);
  int n = 0;
  while (rows >> a >> b) {
    ++n;
    sa += a;
    sb += b;
    saa += a * a;
    sbb += b * b;
    sab += a * b;
  }
  ASSERT_EQ(n, 944);
  EXPECT_NEAR(sa / n, 0.0, 1e-3);
  EXPECT_NEAR(sb / n, 0.0, 1e-3);
  EXPECT_NEAR(saa / n, e1, 2e-3);
  EXPECT_NEAR(sbb / n, e2, 2e-3);
  EXPECT_NEAR(sab / n, 0.0, 2e-3);
}

// The report of an accepted result file has room for every object it makes
// (components, CATX, SCOR): 2 binary items at dimension 1 need 458 + N
// words, so 499541 samples fill the work area to its last usable word and
// one more sample is refused with the size to use.
TEST_F(AnalysisPrograms, TheReportOfAnAcceptedFileFitsItsWorkArea) {
  std::string data;
  const int32_t n = 499541;
  for (int32_t t = 0; t < n; ++t) {
    const int a = t % 2 + 1;
    data += std::to_string(a) + " " + std::to_string(t % 3 == 0 ? a : 3 - a) + "\n";
  }
  write_file(dir_ / "d.txt", data);
  write_file(dir_ / "a.in", "DATA d.txt\nITEMS 2\nDIMENSION 1\nSAVE r.tvx\n");
  ASSERT_EQ(run(TAVEX3_PATH, "a.in", "analysis.log"), 0) << text("analysis.log");
  write_file(dir_ / "report.in", "INFILE r.tvx\nPCADIM 0\nLCAT\nUSERAW\nDSCR s.txt\nLEIV\n");
  ASSERT_EQ(run(SCALEREP_PATH, "report.in", "listing.txt"), 0);
  const std::string listing = text("listing.txt");
  for (const char* bad : {"WORK AREA OVERFLOW", "MISSING OR INVALID"})
    EXPECT_EQ(listing.find(bad), std::string::npos) << bad;
  const std::string log = text("fort.7");
  for (const char* bad : {"ERROR", "DSSSCR:"}) EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
  const std::string scores = text("s.txt");
  EXPECT_EQ(std::count(scores.begin(), scores.end(), '\n'), n);

  write_file(dir_ / "d.txt", data + "1 1\n");
  write_file(dir_ / "b.in", "DATA d.txt\nITEMS 2\nDIMENSION 1\nSAVE r2.tvx\n");
  EXPECT_EQ(run(TAVEX3_PATH, "b.in", "analysis.log"), 1);
  EXPECT_NE(text("analysis.log")
                .find(" *** ERROR: THE REPORT OF THE RESULT FILE NEEDS 500000 WORDS OF WORK AREA FOR 499542 SAMPLES, "
                      "4 CATEGORIES AND DIMENSION 1, THE WORK AREA HOLDS 499999: RUN TAVEX3 AND SCALEREP WITH "
                      "--work 500001\n"),
            std::string::npos)
      << text("analysis.log");
  EXPECT_FALSE(fs::exists(dir_ / "r2.tvx"));
}

// The demo as `make demo` runs it: the analysis, then the focused report
// (summary, category scores, eigenvalues, item scores, plots, sample scores
// to a file), ending cleanly.
TEST_F(AnalysisPrograms, TheDemoMakesTheFocusedReport) {
  const fs::path out = dir_ / "demo";
  const std::string cmd = "'" + (fs::path(PROJECT_SOURCE_DIR) / "examples/demo.sh").string() + "' '" +
                          fs::path(SCALEREP_PATH).parent_path().string() + "' '" + out.string() + "' > '" +
                          (dir_ / "demo.out").string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text("demo.out");
  const auto file = [&](const char* name) { return read_file(out / name); };

  const std::string log = file("fort.7");
  for (const char* bad : {"WARNING", "ERROR", "ABORTED", "DSSSCR:", "DSDOUT:"})
    EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\n" << log;
  // The run ended at the end of its script: the last line is the ruler.
  const std::string ruler = " ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8\n";
  ASSERT_GE(log.size(), ruler.size());
  EXPECT_EQ(log.substr(log.size() - ruler.size()), ruler);

  const std::string report = file("report.txt");
  // Nothing on standard error: the demo's own output is one line a step.
  // The bootstrap's progress lines come only when its resamples take more
  // than 2 s (a slow or sanitizer build on a busy machine), so they are
  // left out of the count.
  std::string said;
  {
    std::istringstream all(text("demo.out"));
    for (std::string line; std::getline(all, line);)
      if (line.rfind(" BOOTSTRAP: RESAMPLE ", 0) != 0) said += line + "\n";
  }
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 11) << said;
  EXPECT_EQ(said.rfind("tavex3 < examples/anes96/analysis.script: ", 0), 0u) << said;
  for (const char* later : {"\nscalerep < examples/anes96/report.script: ", "\nscalerep < examples/anes96/graphics.cmd: ",
                            "\ntavex3 < examples/anes96_missing/analysis.script: ",
                            "\nscalerep < examples/anes96_missing/report.script: ",
                            "\ntavex3 < examples/anes96_weighted/analysis.script: ",
                            "\nscalerep < examples/anes96_weighted/report.script: ",
                            "\ntavex3 < examples/anes96_csv/analysis.script: ",
                            "\nscalerep < examples/anes96_csv/report.script: ",
                            "\ntavex3 < examples/anes96_sav/analysis.script: ",
                            "\nscalerep < examples/anes96_sav/report.script: "})
    EXPECT_NE(said.find(later), std::string::npos) << later << "\n" << said;
  // The page, a picture of each format and a CSV file of the pictures step,
  // and the survey example's results and scores.
  for (const char* made : {"pictures/anes96_report.html", "pictures/anes96_cat.svg", "pictures/anes96_cat.pdf",
                           "pictures/anes96_trn9.png", "pictures/anes96_scr.csv", "survey/anes96m_passive.tvx",
                           "survey/anes96m_extra.tvx", "survey/anes96m_scr.txt", "weighted/anes96_vote.tvx",
                           "weighted/anes96w_vote.tvx", "weighted/anes96w_scr.txt", "weighted/anes96w_eiv.svg",
                           "weighted/anes96w_trn6.svg", "weighted/anes96w_report.html", "csv/anes96csv_passive.tvx",
                           "csv/anes96csv_extra.tvx", "csv/anes96csv_scr.txt", "csv/anes96csv_scr.csv",
                           "spss/anes96.sav", "spss/anes96sav.tvx", "spss/anes96sav_names.csv",
                           "spss/anes96sav_scores.csv", "spss/anes96sav_scores.sav", "spss/anes96sav_scores.dta"})
    EXPECT_GT(fs::exists(out / made) ? fs::file_size(out / made) : 0, 0u) << made;
  for (const char* log : {"pictures/fort.7", "survey/fort.7", "weighted/fort.7", "csv/fort.7", "spss/fort.7"}) {
    const std::string l = file(log);
    for (const char* bad : {"WARNING", "ERROR", "ABORTED"}) EXPECT_EQ(l.find(bad), std::string::npos) << log << ": " << bad;
  }
  for (const char* part : {
           "NUMBER OF SAMPLES                             944\n",  // the summary
           " == ESTIMATED SCORES FOR CATEGORIES ==\n",
           "  EIGENVALUES  ",
           " CONTRIBUTION RATIO          =      0.46233\n",  // (2.88822 + 1.73505) / 10
           "  ITEM SCORE (EIGENVECTORS) ( ITEM,DIM )  ",
           "N=  10    ITEM SCORE (EIGENVECTORS) ( ITEM,DIM )",  // the plots
           "N=  69    CATEGORY CONFIGURATION",
           "N= 944    SAMPLE SCORE",
       })
    EXPECT_NE(report.find(part), std::string::npos) << part;
  for (const char* bad : {"MX-ERROR", "THE NAME IS UNDEFINED", "WORK AREA OVERFLOW", "ERROR IN CMDANA"})
    EXPECT_EQ(report.find(bad), std::string::npos) << bad;

  // One row of two scores per respondent.
  std::istringstream rows(file("anes96_scores.txt"));
  std::string row;
  int n = 0;
  while (std::getline(rows, row)) {
    ++n;
    std::istringstream fields(row);
    double a = 0, b = 0, extra = 0;
    EXPECT_TRUE(fields >> a >> b) << row;
    EXPECT_FALSE(fields >> extra) << row;
  }
  EXPECT_EQ(n, 944);
}

}  // namespace
