// Both programs run as a user runs them, on the cases where a number could
// be shown that was never computed or a file could be lost: each ends in
// the right result or in a message and a non-zero status.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;
namespace fs = std::filesystem;

class TrustPrograms : public ProgramRun {
 protected:
  TrustPrograms() : ProgramRun("trust") {}
  void SetUp() override {
    ProgramRun::SetUp();
    fs::copy_file(anes_path(), dir_ / "anes96.txt");
  }
  // tavex3 on the script (with `options`); its status.
  int tavex(const std::string& script, const std::string& options = "") {
    write_file(dir_ / "a.in", script);
    return run_with(TAVEX3_PATH, options, "a.in", "analysis.log");
  }
  int scalerep(const std::string& script, const std::string& options = "") {
    write_file(dir_ / "r.in", script);
    return run_with(SCALEREP_PATH, options, "r.in", "listing.txt");
  }
  int run_with(const char* program, const std::string& options, const std::string& in, const std::string& out) {
    const std::string cmd = "cd '" + dir_.string() + "' && '" + program + "' " + options + " < '" + in + "' > '" +
                            out + "' 2> '" + out + ".err'";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool has(const std::string& name) const { return fs::exists(dir_ / name); }
  std::map<std::string, SavedObject> saved(const std::string& name) const {
    std::string error;
    auto objects = parse_saved((dir_ / name).string(), &error);
    EXPECT_EQ(error, "");
    return objects;
  }
};

const std::string kAnes = "DATA anes96.txt\nITEMS 10\nLEVEL 1 1 NUMERIC\nLEVEL 7 7 NUMERIC\n";

// OUTFMT takes only layouts that write reals; anything else is refused when
// it is given, the command fails and the setting in force stays: the
// eigenvalues 2.88822, 1.73505, ... are written in the layout in force, or as
// CSV. DEIV writes one eigenvalue a row.
TEST_F(TrustPrograms, OutfmtRefusesLayoutsThatCannotWriteReals) {
  ASSERT_EQ(tavex(kAnes + "SAVE a.tvx\n"), 0) << text("analysis.log");
  struct Case {
    const char* before;  // the setting in force
    const char* command;
    const char* message;  // "" when accepted
    const char* first_row;
  };
  const std::string give = ": GIVE F, E, D OR G DESCRIPTORS, FOR EXAMPLE (10F12.5); THE PREVIOUS OUTFMT STAYS IN FORCE.";
  const Case cases[] = {
      {"OUTFMT (3F8.3)", "OUTFMT '(3I12)'", " ERROR: OUTFMT (3I12) HOLDS I12, WHICH CANNOT WRITE A REAL", "   2.888"},
      {"OUTFMT (3F8.3)", "OUTFMT '(2A4)'", " ERROR: OUTFMT (2A4) HOLDS A4, WHICH CANNOT WRITE A REAL", "   2.888"},
      {"OUTFMT (3F8.3)", "OUTFMT '(1X)'", " ERROR: OUTFMT (1X) HOLDS NO DATA DESCRIPTOR", "   2.888"},
      {"OUTFMT (3F8.3)", "OUTFMT", " ERROR: OUTFMT NEEDS A LAYOUT OR CSV", "   2.888"},
      {"OUTFMT (3F8.3)", "OUTFMT '(3F5.1'", " ERROR: OUTFMT (3F5.1 IS NO LAYOUT", "   2.888"},
      {"OUTFMT CSV", "OUTFMT '(3I12)'", " ERROR: OUTFMT (3I12) HOLDS I12, WHICH CANNOT WRITE A REAL", "dimension,eigenvalue\r"},
      {"OUTFMT CSV", "OUTFMT '(1H ,SP,2F7.2)'", "", "   +2.89"},
      {"OUTFMT (3F8.3)", "OUTFMT '(1P,E10.3)'", "", " 2.888E+00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " then " + c.command);
    fs::remove(dir_ / "e.txt");
    const int status = scalerep(std::string("INFILE a.tvx\nPCADIM 2\n") + c.before + "\n" + c.command + "\nDEIV e.txt\n");
    const std::string log = text("fort.7");
    const std::string rows = text("e.txt");
    EXPECT_EQ(rows.substr(0, rows.find('\n')), c.first_row);
    if (*c.message == 0) {
      EXPECT_EQ(status, 0) << log;
      EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
      continue;
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(log.find(std::string(c.message) + give + "\n"), std::string::npos) << log;
    EXPECT_NE(text("listing.txt.err").find("command line 4 \"" + std::string(c.command) + "\" failed"), std::string::npos)
        << text("listing.txt.err");
  }
}

// tavex3's refusals and the cases that used to give the wrong reason: each
// ends in one message and status 1, and no result file.
TEST_F(TrustPrograms, ScriptsThatCannotGiveTrueNumbersAreRefused) {
  std::string ten, heavy, one;
  Lcg g(5);
  for (int t = 0; t < 400; ++t) {
    for (int j = 0; j < 10; ++j) ten += std::to_string(1 + g.below(4)) + (j < 9 ? " " : "\n");
  }
  for (int t = 0; t < 50; ++t) heavy += std::to_string(t % 3 + 1) + " " + std::to_string(t * 7 % 4 + 1) + " 1E38\n";
  for (int t = 0; t < 30; ++t)
    one += std::to_string(t % 3 + 1) + " " + (t % 4 == 0 ? "9" : "1") + " " + std::to_string(t * 7 % 4 + 1) + "\n";
  write_file(dir_ / "ten.txt", ten);
  write_file(dir_ / "heavy.txt", heavy);
  write_file(dir_ / "one.txt", one);
  struct Case {
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {"BOOTSTRAP 1\n", "BAD VALUE FOR BOOTSTRAP: 1 RESAMPLE GIVES NO STANDARD ERROR: GIVE 2 OR MORE (200 OR MORE FOR "
                        "INTERVALS), OR BOOTSTRAP 0 TO SWITCH IT OFF"},
      {"BOOTSTRAP -3\n", "BAD VALUE FOR BOOTSTRAP: -3 IS NEGATIVE: GIVE 2 OR MORE RESAMPLES, OR BOOTSTRAP 0 TO SWITCH IT OFF"},
      {"ITEMS 1000000000\n", "TOO MANY ITEMS FOR THE WORK AREA: 1000000000 ITEMS NEED 7000000265 WORDS, THE WORK AREA "
                             "HOLDS 499999: CHECK ITEMS (NO WORK AREA IS THAT LARGE)"},
      {"ITEMS 3\nMISSING 1 1 1E39\n", "BAD VALUE FOR MISSING: 1E39 IS BEYOND THE LARGEST 32-BIT REAL 3.403E+38, SO NO "
                                      "DATA VALUE CAN EQUAL IT: GIVE A SMALLER NUMBER"},
      {"BOOTSTRAP 3 2147483648\n", "BAD VALUE FOR BOOTSTRAP: 2147483648 IS BEYOND THE 32-BIT INTEGER RANGE "
                                   "-2147483648 TO 2147483647: GIVE A SMALLER NUMBER"},
      {"FORMAT '(3I2)'\n", "BAD VALUE FOR FORMAT: (3I2) READS VALUES WITH I2, WHICH GIVES NO REAL: READ THEM WITH F2.0 "
                           "INSTEAD (F, E, D OR G DESCRIPTORS)"},
      {"FORMAT '(F2.0,2A4)'\n", "BAD VALUE FOR FORMAT: (F2.0,2A4) READS VALUES WITH A4, WHICH GIVES NO REAL: READ THEM "
                                "WITH F4.0 INSTEAD (F, E, D OR G DESCRIPTORS)"},
      {"FORMAT '(1X)'\n", "BAD VALUE FOR FORMAT: (1X) HOLDS NO DATA DESCRIPTOR: READ EACH VALUE WITH F, FOR EXAMPLE "
                          "(10F2.0)"},
      {"LINES 0\n", "BAD VALUE FOR LINES: 0 IS BELOW 1: A RECORD TAKES 1 LINE OR MORE"},
      {"DATA ten.txt\nITEMS 20\nSAVE r.tvx\n",
       "DATA FILE ten.txt: RECORD 1 TAKES LINES 1 TO 2 (2 LINES), LINES GIVES 1: THE LINES HOLD 10 AND 10, ITEMS "
       "EXPECTS 20 VALUES; IF A RECORD TAKES 2 LINES, GIVE LINES 2, OTHERWISE CHECK ITEMS"},
      {"DATA ten.txt\nITEMS 10\nLINES 2\nSAVE r.tvx\n",
       "DATA FILE ten.txt: RECORD 1 TAKES LINE 1 (1 LINE), LINES GIVES 2: THE LINE HOLDS 10, ITEMS EXPECTS 10 VALUES; "
       "IF A RECORD TAKES 1 LINE, GIVE LINES 1, OTHERWISE CHECK ITEMS"},
      {"DATA ten.txt\nFORMAT (10F2.0)\nITEMS 10\nLINES 2\nSAVE r.tvx\n",
       "LINES 2 IS FOR LIST-DIRECTED RECORDS (FORMAT *): THE LAYOUT (10F2.0) SETS THE LINES OF A RECORD ITSELF (A / "
       "BEGINS THE NEXT); GIVE LINES 1 OR FORMAT *"},
      {"DATA heavy.txt\nITEMS 3\nWEIGHT 3\nSAVE r.tvx\n",
       "THE TOTAL WEIGHT 5.000E+39 OF ITEM 3 IN DATA FILE heavy.txt IS BEYOND THE LARGEST 32-BIT REAL 3.403E+38: "
       "RESCALE THE WEIGHTS (DIVIDE THEM BY A POWER OF TEN)"},
      {"DATA one.txt\nITEMS 3\nMISSING 2 2 9\nSAVE r.tvx\n",
       "ITEM 2 HAS ONE CATEGORY ONLY: EVERY VALUE IS 1.000000 EXCEPT IN 8 SAMPLES THAT HOLD A MISSING CODE; GIVE "
       "TREATMENT 2 2 EXTRA TO MAKE THE CODES A CATEGORY, OR REMOVE THE ITEM FROM THE DATA FILE"},
      {"DATA one.txt\nITEMS 3\nSUPPLEMENTARY 2 2\nMISSING 2 2 9\nSAVE r.tvx\n",
       "ITEM 2 HAS ONE CATEGORY ONLY: EVERY VALUE IS 1.000000 EXCEPT IN 8 SAMPLES THAT HOLD A MISSING CODE; GIVE "
       "TREATMENT 2 2 EXTRA TO MAKE THE CODES A CATEGORY, OR REMOVE THE ITEM FROM THE DATA FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(tavex(c.script), 1);
    const std::string log = text("analysis.log");
    EXPECT_NE(log.find(" *** ERROR: " + c.message + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("*** ERROR"), log.rfind("*** ERROR"));
    EXPECT_FALSE(has("r.tvx"));
  }
  // The right count: ITEMS 20 with LINES 2 reads the 400 lines as 200 records.
  ASSERT_EQ(tavex("DATA ten.txt\nITEMS 20\nLINES 2\nSAVE r.tvx\n"), 0) << text("analysis.log");
  EXPECT_EQ(saved("r.tvx").at("N").i(0), 200);
  // A seed of ten digits is an integer.
  ASSERT_EQ(tavex(kAnes + "BOOTSTRAP 3 1234567890\nSAVE r.tvx\n"), 0) << text("analysis.log");
  EXPECT_EQ(saved("r.tvx").at("BSEED").i(0), 1234567890);
}

// SAVE never writes over the script it reads nor the listing it writes,
// named directly or through a link; the file stays as it was.
TEST_F(TrustPrograms, SaveOverTheScriptOrTheListingIsRefused) {
  const std::string script = kAnes + "SAVE a.in\n";
  EXPECT_EQ(tavex(script), 1);
  EXPECT_NE(text("analysis.log").find(" *** ERROR: SAVE a.in WOULD OVERWRITE THE SCRIPT BEING READ (STANDARD INPUT): "
                                      "NAME ANOTHER RESULT FILE\n"),
            std::string::npos);
  EXPECT_EQ(text("a.in"), script);

  fs::create_symlink("a.in", dir_ / "link.in");
  const std::string linked = kAnes + "SAVE link.in\n";
  EXPECT_EQ(tavex(linked), 1);
  EXPECT_NE(text("analysis.log").find(" *** ERROR: SAVE link.in WOULD OVERWRITE THE SCRIPT BEING READ"),
            std::string::npos);
  EXPECT_EQ(text("a.in"), linked);

  EXPECT_EQ(tavex(kAnes + "SAVE analysis.log\n"), 1);
  EXPECT_NE(text("analysis.log").find(" *** ERROR: SAVE analysis.log WOULD OVERWRITE THE LISTING BEING WRITTEN "
                                      "(STANDARD OUTPUT): NAME ANOTHER RESULT FILE\n"),
            std::string::npos);
}

// A bootstrap of which fewer than two resamples succeed (two samples: a
// resample that draws one of them twice leaves every item one category)
// makes up nothing: the file holds the analysis without bootstrap objects,
// a note says so, the status is 1.
TEST_F(TrustPrograms, ABootstrapWithoutTwoGoodResamplesSavesNoFigures) {
  write_file(dir_ / "two.txt", "1 2\n2 1\n");
  EXPECT_EQ(tavex("DATA two.txt\nITEMS 2\nDIMENSION 1\nBOOTSTRAP 2 2\nSAVE r.tvx\n"), 1);
  const std::string log = text("analysis.log");
  EXPECT_NE(log.find(" NOTE: BOOTSTRAP: ONLY 0 OF 2 RESAMPLES COULD BE ANALYSED, 2 ARE NEEDED: r.tvx HOLDS NO "
                     "BOOTSTRAP OBJECTS; GIVE MORE RESAMPLES OR ANALYSE MORE SAMPLES\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("*** ERROR"), std::string::npos);
  ASSERT_TRUE(has("r.tvx"));
  const auto objects = saved("r.tvx");
  EXPECT_EQ(objects.size(), 38u);
  for (const char* name : {"NBOOT", "BFAIL", "BSEED", "BSSE", "BXSE", "BESE"}) EXPECT_EQ(objects.count(name), 0u) << name;
}

// A category that few resamples hold: its standard error and interval are
// made of the resamples that hold it, and are NaN, never 0, where there are
// too few of them. Category 9 of item 1 is held by one sample of 40.
TEST_F(TrustPrograms, BootstrapFiguresWithoutEnoughResamplesAreNaN) {
  std::string data;
  Lcg g(11);
  for (int t = 0; t < 40; ++t) {
    const int a = t == 0 ? 9 : 1 + g.below(3);
    data += std::to_string(a) + " " + std::to_string(a % 3 + 1) + " " + std::to_string(1 + g.below(3)) + "\n";
  }
  write_file(dir_ / "rare.txt", data);
  int none = 0, single = 0, several = 0;
  for (int seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    ASSERT_EQ(tavex("DATA rare.txt\nITEMS 3\nDIMENSION 1\nBOOTSTRAP 2 " + std::to_string(seed) + "\nSAVE r.tvx\n"), 0)
        << text("analysis.log");
    const auto o = saved("r.tvx");
    // Item 1 owns categories 1..IDI(1); its last one is the value 9.
    const int32_t last1 = o.at("IDI").i(0) - 1;
    ASSERT_EQ(o.at("VAL").f(static_cast<size_t>(last1)), 9.0f);
    const float se = o.at("BSSE").f(static_cast<size_t>(last1)), lo = o.at("BSLO").f(static_cast<size_t>(last1)),
                hi = o.at("BSHI").f(static_cast<size_t>(last1));
    if (std::isnan(lo)) {
      EXPECT_TRUE(std::isnan(se) && std::isnan(hi));  // no resample held it
      ++none;
    } else if (std::isnan(se)) {
      EXPECT_EQ(lo, hi);  // one resample held it: its value
      ++single;
    } else {
      EXPECT_GE(se, 0.0f);  // the spread of two values, 0 when they agree
      EXPECT_LE(lo, hi);
      ++several;
    }
    // Every other figure was computed from both resamples.
    for (const char* name : {"BESE", "BXSE"})
      for (uint32_t w : o.at(name).data) EXPECT_FALSE(std::isnan(std::bit_cast<float>(w))) << name;
  }
  EXPECT_GT(none + single, 0);
  EXPECT_GT(several, 0);
}

// A value far from its item's others is noted with the item, the sample and
// the value: 1E18 in sample 18 among 49 values 1.0 to 1.4 (ten each, nine of
// 1.2), whose mean is 1.2 and standard deviation sqrt(1/49) = 1/7, so it lies
// 7E18 of them away.
TEST_F(TrustPrograms, AFarValueOfANumericalItemIsNoted) {
  std::string data;
  const char* tenths[] = {"1.0", "1.1", "1.2", "1.3", "1.4"};
  for (int t = 0; t < 50; ++t)
    data += std::to_string(t % 3 + 1) + " " + (t == 17 ? "1E18" : tenths[t % 5]) + " " + std::to_string(t * 7 % 4 + 1) + "\n";
  write_file(dir_ / "far.txt", data);
  ASSERT_EQ(tavex("DATA far.txt\nITEMS 3\nLEVEL 2 2 NUMERIC\nSAVE r.tvx\n"), 0) << text("analysis.log");
  const std::string log = text("analysis.log");
  EXPECT_NE(log.find(" NOTE: NUMERICAL ITEM 2 HOLDS 1E+18 IN SAMPLE 18, 7.000E+18 STANDARD DEVIATIONS FROM THE MEAN "
                     "1.200E+00 OF THE ITEM'S OTHER VALUES: CHECK THE VALUE, OR DECLARE IT A MISSING CODE\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("NOTE: NUMERICAL ITEM 2 HOLDS", log.find("NOTE: NUMERICAL ITEM 2 HOLDS") + 1), std::string::npos);
  // Declared a missing code, it is gone and so is the note.
  ASSERT_EQ(tavex("DATA far.txt\nITEMS 3\nLEVEL 2 2 NUMERIC\nMISSING 2 2 1E18\nSAVE r.tvx\n"), 0);
  EXPECT_EQ(text("analysis.log").find("NOTE: NUMERICAL"), std::string::npos);
}

// Whenever tavex3 --work N saves a file, scalerep --work N runs every
// command on it, sample scores included, and the N a refusal names is the
// least that does: one word less fails. At the smallest work area, 50000
// words, 25000 samples at dimension 2 need more.
TEST_F(TrustPrograms, TheSizeARefusalNamesRunsTheWholeReport) {
  std::string data;
  Lcg g(3);
  for (int t = 0; t < 25000; ++t) {
    const int a = t % 50 == 0 ? 9 : 1 + g.below(3);
    data += std::to_string(a) + " " + std::to_string((a + g.below(2)) % 3 + 1) + " " + std::to_string(1 + g.below(3)) +
            " " + std::to_string(1 + t % 2) + "\n";
  }
  write_file(dir_ / "big.txt", data);
  const std::string report =
      "INFILE r.tvx\nITEM\nLCROSS\nLCOV\nLSCA\nDUMPALL\nPCADIM 0\nLITM\nLCAT\nLEIV\nLNAM\nLSUP\nLBOOT\nUSERAW\n"
      "DSCR s.txt\nLSCR\nPSCR 1 2\nGSCR 1 2 g.svg 1\nGCAT 1 2 c.svg\nGITM 1 2 i.svg\nGEIV e.svg\nHTML h.html\n";
  for (const char* command : {"LABEL 1 1 'ONE'", "MISSING 1 1 9", "WEIGHT 4", "SUPPLEMENTARY 3 3", "BOOTSTRAP 2"}) {
    SCOPED_TRACE(command);
    fs::remove(dir_ / "r.tvx");
    const std::string script = std::string("DATA big.txt\nITEMS 4\n") + command + "\nSAVE r.tvx\n";
    ASSERT_EQ(tavex(script, "--work 50000"), 1);
    const std::string refusal = text("analysis.log");
    const size_t at = refusal.find("RUN TAVEX3 AND SCALEREP WITH --work ");
    ASSERT_NE(at, std::string::npos) << refusal;
    const int64_t n = std::stoll(refusal.substr(at + 36));
    EXPECT_GT(n, 50000);
    ASSERT_EQ(tavex(script, "--work " + std::to_string(n)), 0) << text("analysis.log");
    ASSERT_EQ(scalerep(report, "--work " + std::to_string(n)), 0) << text("fort.7");
    const std::string scores = text("s.txt");
    EXPECT_EQ(std::count(scores.begin(), scores.end(), '\n'), 25000);
    EXPECT_EQ(scalerep(report, "--work " + std::to_string(n - 1)), 1);
    EXPECT_NE(text("fort.7").find("RUN WITH --work " + std::to_string(n) + " OR MORE."), std::string::npos);
    EXPECT_EQ(tavex(script, "--work " + std::to_string(n - 1)), 1);
  }
}

}  // namespace
