// The analysis script run in process: commands, messages, the result file
// and its objects, and what a failing run leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "analysis/analysis.h"
#include "store/store.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/analysis/script_fixture.h"
#include "layout/layout.h"

namespace {

using namespace analysis_test;
namespace fs = std::filesystem;

// Most tests here go through run(), which hands back the error text, or an empty string when the
// script succeeds. The printed output is read from out_, and the saved file is checked on disk
// under dir_.
class AnalysisScript : public ScriptFixture {
 protected:
  AnalysisScript() : ScriptFixture("script") {}
  // The files of the directory other than the ones the test wrote.
  std::vector<std::string> files() const {
    // Lists every entry of the directory, the test's own inputs included, so a caller's expected
    // list must name those too. Sorting is needed because directory_iterator gives no fixed order.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Only items 1, 7 and 10 get a LEVEL; the rest keep the default, which the summary test sees as
  // ORDINAL for item 9. The extra text goes in just before SAVE and must bring its own line end.
  std::string anes_script(const std::string& save, const std::string& extra = "") const {
    return "* ANES 1996\n"
           "TITLE 'ANES 1996 PILOT'\n"
           "DATA " + anes_path() + "\n"
           "ITEMS 10\n"
           "LEVEL 1 1 NUMERIC\n"
           "LEVEL 7 7 NUMERIC\n"
           "LEVEL 10 10 NOMINAL\n" + extra +
           "SAVE " + path(save) + "\n";
  }
};

TEST_F(AnalysisScript, ErrorsNameTheOffendingWordRecordOrFile) {
  // Each file is wrong in one way when read as two items: bad.txt has a word that is no number in
  // record 2, short.txt lacks a value there, and noend.txt has all its values but no final
  // newline.
  write_file(dir_ / "bad.txt", "1 2\n3 x\n");
  write_file(dir_ / "short.txt", "1 2\n3\n");
  write_file(dir_ / "noend.txt", "1 2\n3 4");
  struct Case {
    std::string script;
    std::string message;
  };
  // Cases that append this line get as far as checking or reading the data; the others must fail
  // on a command before any SAVE.
  const std::string save = "SAVE " + path("r.tvx") + "\n";
  // Limits are tested one step past the edge: 2147483648 and -2147483649 lie just outside 32 bits,
  // and 129 X's are one column too many. MAXITER 1234567890 has ten digits but fits, so its case
  // must fail only at the EPS after it. VARIABLE 1 2 1 puts both items into variable 1, leaving
  // one variable, and that must be reported ahead of the bad record in the file.
  const Case cases[] = {
      {"FOO 1\n", "UNKNOWN COMMAND: FOO"},
      {"ITEMS 1O\n", "BAD VALUE FOR ITEMS: 1O IS NOT AN INTEGER"},
      {"ITEMS 2.5\n", "BAD VALUE FOR ITEMS: 2.5"},
      {"ITEMS 0\n", "BAD VALUE FOR ITEMS: 0 IS BELOW 1"},
      {"ITEMS\n", "ITEMS NEEDS 1 VALUE"},
      {"ITEMS 2 3\n", "TOO MANY WORDS FOR ITEMS: 3"},
      {"LEVEL 1 2 ORDINAL\n", "ITEMS MUST BE GIVEN BEFORE LEVEL"},
      {"ITEMS 3\nLEVEL 2 4 NOMINAL\n", "BAD VALUE FOR LEVEL: ITEM 4 IS OUTSIDE 2 TO 3"},
      {"ITEMS 3\nLEVEL 3 2 NOMINAL\n", "BAD VALUE FOR LEVEL: ITEM 2 IS OUTSIDE 3 TO 3"},
      {"ITEMS 3\nLEVEL 1 2 INTERVAL\n", "BAD VALUE FOR LEVEL: INTERVAL IS NOT NOMINAL, ORDINAL, NUMERIC OR MULTIPLE"},
      {"ITEMS 3\nVARIABLE 1 2 4\n", "BAD VALUE FOR VARIABLE: 4 IS OUTSIDE 1 TO 3"},
      {"CRITERION MAX\n", "BAD VALUE FOR CRITERION: MAX IS NOT MTV OR MGV"},
      {"EPS 1E-6X\n", "BAD VALUE FOR EPS: 1E-6X IS NOT A NUMBER"},
      {"EPS INF\n", "BAD VALUE FOR EPS: INF IS NOT A NUMBER"},
      {"EPS -1\n", "BAD VALUE FOR EPS: -1 IS NEGATIVE"},
      {"DIMENSION 0\n", "BAD VALUE FOR DIMENSION: 0 IS BELOW 1"},
      {"MAXITER -1\n", "BAD VALUE FOR MAXITER: -1 IS NEGATIVE"},
      {"NVEC 99999999999\n", "BAD VALUE FOR NVEC: 99999999999 IS BEYOND THE 32-BIT INTEGER RANGE -2147483648 TO "
                              "2147483647: GIVE A SMALLER NUMBER"},
      {"NVEC 2147483648\n", "BAD VALUE FOR NVEC: 2147483648 IS BEYOND THE 32-BIT INTEGER RANGE -2147483648 TO "
                             "2147483647: GIVE A SMALLER NUMBER"},
      {"NVEC -2147483649\n", "BAD VALUE FOR NVEC: -2147483649 IS BEYOND THE 32-BIT INTEGER RANGE -2147483648 TO "
                              "2147483647: GIVE A SMALLER NUMBER"},
      {"NVEC -\n", "BAD VALUE FOR NVEC: - IS NOT AN INTEGER"},
      {"MAXITER 1234567890\nEPS 1E999\n", "BAD VALUE FOR EPS: 1E999 IS BEYOND THE LARGEST REAL 1.798E+308: GIVE A "
                                           "SMALLER NUMBER"},
      {"FORMAT '(2F5.0'\n", "BAD VALUE FOR FORMAT: (2F5.0 IS NO LAYOUT"},
      {"TITLE 'ANES\n", "QUOTED WORD WITHOUT ITS CLOSING APOSTROPHE: 'ANES"},
      {"TITLE ANES 1996\n", "TOO MANY WORDS FOR TITLE: 1996"},
      {"ITEMS 2\n" + save, "NO DATA FILE"},
      {"DATA " + path("bad.txt") + "\n" + save, "ITEMS MUST BE GIVEN BEFORE SAVE"},
      {"DATA " + path("missing.txt") + "\nITEMS 2\n" + save, "CANNOT READ DATA FILE " + path("missing.txt")},
      {"DATA " + path("bad.txt") + "\nITEMS 2\n" + save, "BAD RECORD 2 IN DATA FILE " + path("bad.txt")},
      {"DATA " + path("short.txt") + "\nITEMS 2\n" + save,
       "DATA FILE " + path("short.txt") + ": RECORD 2 ENDS BEFORE ITS 2 VALUES"},
      {"DATA " + path("noend.txt") + "\nITEMS 2\n" + save,
       "DATA FILE " + path("noend.txt") + ": THE LAST RECORD HAS NO LINE END"},
      {"DATA " + path("bad.txt") + "\nITEMS 2\nVARIABLE 1 2 1\n" + save, "AT LEAST 2 VARIABLES"},
      {std::string(129, 'X') + "\n",
       "SCRIPT LINE 1 IS TOO LONG: TEXT BEYOND COLUMN 128. USE A SHORTER PATH OR A SYMBOLIC LINK."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string error = run(c.script);
    // A substring search, so the error may carry other text around the expected message.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The three inputs alone may remain, so a failed run leaves neither r.tvx nor a temporary
    // file, and the next case starts from the same directory.
    EXPECT_EQ(files(), (std::vector<std::string>{"bad.txt", "noend.txt", "short.txt"}));
  }
  EXPECT_FALSE(fs::exists(path("missing.txt")));  // a missing data file is not created
}

TEST_F(AnalysisScript, EmptyScriptWritesNothing) {
  for (const char* text : {"", "* only a comment\n", "\n\n"}) {
    // Cleared for each text so that the check below sees the output of this run alone.
    out_.clear();
    EXPECT_EQ(run(text), "");
    EXPECT_EQ(out_, "");
    EXPECT_TRUE(files().empty());
  }
}

TEST_F(AnalysisScript, SavesEveryResultObject) {
  ASSERT_EQ(run(anes_script("anes.tvx")), "");
  std::string error;
  std::vector<std::string> order;
  const auto obj = parse_saved(path("anes.tvx"), &error, &order);
  ASSERT_EQ(error, "");
  // The wants table below also has 38 names, each looked up in the map, so the two checks together
  // rule out any extra object. A new result object needs both changed.
  EXPECT_EQ(obj.size(), 38u);
  EXPECT_EQ(files(), (std::vector<std::string>{"anes.tvx"}));  // no temporary file left

  // Type and size of every object: texts by their NCHAR, arrays by N.
  struct Want {
    const char* name;
    const char* type;
    int32_t size;  // NCHAR or N; -1 for scalars
  };
  // Items, variables, categories, numeric items (1 and 7) and dimensions. The sizes below are
  // built from these, for example 69 * 69 = 4761 values for B.
  const int32_t ni = 10, nv = 10, nc = 69, np = 2, nr = 2;
  const Want wants[] = {
      {"VERSION", "CHAR    ", 8}, {"DATE", "CHAR    ", 8},    {"TITLE", "CHAR    ", 72},
      {"INFILE", "CHAR    ", 128}, {"FORMAT", "CHAR    ", 72}, {"N", "ISCL    ", -1},
      {"NITEM", "ISCL    ", -1},  {"NCAT", "ISCL    ", -1},  {"KFUNC", "ISCL    ", -1},
      {"NR", "ISCL    ", -1},     {"NVEC", "ISCL    ", -1},  {"NN", "ISCL    ", -1},
      {"NDH", "ISCL    ", -1},    {"NVAR", "ISCL    ", -1},  {"NITMP", "ISCL    ", -1},
      {"NITMC", "ISCL    ", -1},  {"VDET", "SSCL    ", -1},  {"V", "SARY    ", ni * nv},
      {"IDVA", "IARY    ", ni},   {"IDVB", "IARY    ", ni},  {"IDI", "IARY    ", ni},
      {"IDJ", "IARY    ", ni},    {"RVFL", "SARY    ", ni},  {"ITEM", "IARY    ", nc},
      {"VAL", "SARY    ", nc},    {"C", "SARY    ", nc},     {"B", "SARY    ", nc * nc},
      {"IDX2", "IARY    ", nc},   {"S", "SARY    ", nc},     {"TI", "SARY    ", nc},
      {"RMX", "SARY    ", np},    {"RSX", "SARY    ", np},   {"IDXVL", "IARY    ", np},
      {"PRD", "SARY    ", ni},    {"T", "SARY    ", nc},     {"E", "SARY    ", nv},
      {"X", "SARY    ", nv * nr}, {"RDV", "SARY    ", nv * nv},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(obj.count(w.name), 1u);
    const SavedObject& o = obj.at(w.name);
    EXPECT_EQ(o.type, w.type);
    // Scalars have a header count of 4 and one data word; texts and arrays have 5, the additional
    // entry being their length.
    if (w.size < 0) {
      EXPECT_EQ(o.nh, 4);
      EXPECT_EQ(o.nd, 1);
    } else {
      EXPECT_EQ(o.nh, 5);
      EXPECT_EQ(o.n, w.size);
      // Text is packed four characters to a word, rounded up: 8 characters take (8 - 1) / 4 + 1 =
      // 2 words, 72 take 18 and 128 take 32. Other types use one word per value.
      EXPECT_EQ(o.nd, o.type == "CHAR    " ? (w.size - 1) / 4 + 1 : w.size);
    }
  }
  // Values.
  EXPECT_EQ(obj.at("VERSION").text(), "TAVEX3-2");
  // Only the shape of the date is checked, since its value depends on the day of the run.
  EXPECT_TRUE(std::regex_match(obj.at("DATE").text(), std::regex("[0-3][0-9]/[01][0-9]/[0-9][0-9]")));
  // Texts are padded with blanks to their full length: 15 characters of title and 57 blanks make
  // 72.
  EXPECT_EQ(obj.at("TITLE").text(), "ANES 1996 PILOT" + std::string(57, ' '));
  // The path must not exceed 128 characters, or this unsigned subtraction would wrap round to a
  // huge count.
  EXPECT_EQ(obj.at("INFILE").text(), anes_path() + std::string(128 - anes_path().size(), ' '));
  // The script gives no FORMAT command, and that is stored as an asterisk.
  EXPECT_EQ(obj.at("FORMAT").text(), "*" + std::string(71, ' '));
  EXPECT_EQ(obj.at("N").i(0), 944);
  EXPECT_EQ(obj.at("NITEM").i(0), 10);
  EXPECT_EQ(obj.at("NCAT").i(0), 69);
  // 1 stands for criterion MTV; the test with two saves finds 2 after "criterion mgv".
  EXPECT_EQ(obj.at("KFUNC").i(0), 1);
  EXPECT_EQ(obj.at("NR").i(0), 2);
  EXPECT_EQ(obj.at("NVEC").i(0), 2);
  EXPECT_EQ(obj.at("NVAR").i(0), 10);
  // Items 1 and 7 are numeric and the other 8 have categories, so this count and the next add up
  // to the 10 items.
  EXPECT_EQ(obj.at("NITMP").i(0), 2);
  EXPECT_EQ(obj.at("NITMC").i(0), 8);
  // Categories per item: TVnews 8, four 7-point scales, PID 7, educ 7,
  // income 24, vote 2; NN = 7 + 6*6 + 23 + 1 = 61 free parameters.
  EXPECT_EQ(obj.at("NN").i(0), 61);
  // Running totals of categories by item. An item's count is its entry less the one before: item 9
  // has 67 - 43 = 24. Numeric items 1 and 7 add none, so item 7 repeats the 36 of item 6.
  const int32_t idi[] = {0, 8, 15, 22, 29, 36, 36, 43, 67, 69};
  // Level codes: 2 for the numeric items 1 and 7, 1 for the ordinal ones, 0 for the nominal item
  // 10.
  const int32_t idvb[] = {2, 1, 1, 1, 1, 1, 2, 1, 1, 0};
  // Position among the numeric items, 0 for the others. IDXVL, checked below, is the inverse:
  // position 2 leads back to item 7.
  const int32_t idj[] = {1, 0, 0, 0, 0, 0, 2, 0, 0, 0};
  for (size_t j = 0; j < 10; ++j) {
    EXPECT_EQ(obj.at("IDI").i(j), idi[j]) << j;
    EXPECT_EQ(obj.at("IDVB").i(j), idvb[j]) << j;
    EXPECT_EQ(obj.at("IDJ").i(j), idj[j]) << j;
    EXPECT_EQ(obj.at("IDVA").i(j), static_cast<int32_t>(j) + 1);
    EXPECT_EQ(obj.at("RVFL").f(j), 1.0f);
    EXPECT_EQ(obj.at("PRD").f(j), 0.0f);
  }
  EXPECT_EQ(obj.at("IDXVL").i(0), 1);
  EXPECT_EQ(obj.at("IDXVL").i(1), 7);
  // Category tables: item numbers, listing order, frequencies summing to N
  // per item, TI reaching 1 at each item's last category.
  for (size_t item = 2, k = 0; item <= 10; ++item) {
    // Item 7 is numeric and has no rows in the category tables; the loop starts at 2 because the
    // same holds for item 1.
    if (item == 7) continue;
    float sum = 0;
    // k is not reset between items, as the tables list the categories of all items one after
    // another: item 2 takes rows 0 to 7, item 3 rows 8 to 14.
    for (; k < static_cast<size_t>(idi[item - 1]); ++k) {
      EXPECT_EQ(obj.at("ITEM").i(k), static_cast<int32_t>(item));
      EXPECT_EQ(obj.at("IDX2").i(k), static_cast<int32_t>(k) + 1);
      sum += obj.at("C").f(k);
      EXPECT_FLOAT_EQ(obj.at("TI").f(k), sum / 944);
      // B is a 69 by 69 matrix stored flat, so k * 69 + k is its diagonal, which holds the
      // category's own frequency.
      EXPECT_FLOAT_EQ(obj.at("B").f(k * 69 + k), obj.at("C").f(k));
    }
    EXPECT_EQ(sum, 944.0f);
  }
  // The vote item: values 0 and 1.
  EXPECT_EQ(obj.at("VAL").f(67), 0.0f);
  EXPECT_EQ(obj.at("VAL").f(68), 1.0f);
  // The stored reals are the analysis's values rounded to 32 bits.
  const std::vector<double> v_start = analysis::analyse(anes_settings(), anes()).rdv;
  // Casting the double to float repeats the rounding done on saving, so exact equality can be
  // asked of all 10 * 10 values.
  for (size_t k = 0; k < 100; ++k) EXPECT_EQ(obj.at("RDV").f(k), static_cast<float>(v_start[k])) << k;
}

TEST_F(AnalysisScript, EchoSummaryProgressAndResult) {
  ASSERT_EQ(run(anes_script("anes.tvx")), "");
  std::istringstream lines(out_);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0], " > TITLE 'ANES 1996 PILOT'");  // comments are not echoed
  EXPECT_EQ(all[1], " > DATA " + anes_path());
  EXPECT_NE(std::find(all.begin(), all.end(),
                      " SAMPLES       944   ITEMS    10   VARIABLES    10   CATEGORIES      69"),
            all.end());
  // Item 9 has no LEVEL command in the script, so this row also pins the default level.
  EXPECT_NE(std::find(all.begin(), all.end(), "        9  ORDINAL          9          24"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "       10  NOMINAL         10           2"), all.end());
  // Progress lines: iteration, criterion, change; the criterion never falls.
  const auto head = std::find(all.begin(), all.end(), "  ITERATION         CRITERION            CHANGE");
  // Must stop the test when the heading is missing, because head + 1 below would step past the
  // end.
  ASSERT_NE(head, all.end());
  int expect = 0;
  double previous = 0;
  for (auto it = head + 1; it != all.end(); ++it, ++expect) {
    std::istringstream fields(*it);
    int iteration;
    double criterion, change;
    // The first line that does not start with three numbers ends the progress table.
    if (!(fields >> iteration >> criterion >> change)) break;
    EXPECT_EQ(iteration, expect);
    if (expect > 0) {
      EXPECT_GE(criterion, previous);
      // Both figures are read back from printed text, so the difference is compared with a
      // tolerance.
      EXPECT_NEAR(change, criterion - previous, 1e-6);
    } else {
      EXPECT_EQ(change, 0.0);
    }
    previous = criterion;
  }
  // Requires at least the lines for iterations 0, 1 and 2, so the loop above cannot pass by
  // reading nothing.
  EXPECT_GT(expect, 2);
  EXPECT_NE(out_.find("\n CONVERGED AFTER"), std::string::npos);
  EXPECT_NE(out_.find("\n FINAL CRITERION MTV"), std::string::npos);
  EXPECT_NE(out_.find("\n EIGENVALUES"), std::string::npos);
  EXPECT_NE(out_.find("\n RESULT FILE " + path("anes.tvx") + " WRITTEN:  38 OBJECTS\n"), std::string::npos);
}

TEST_F(AnalysisScript, SeveralSavesAndLowerCaseWords) {
  // Settings outlive a SAVE: the second one reuses the data, items and levels and differs only in
  // the criterion.
  const std::string text = anes_script("mtv.tvx") + "criterion mgv\nsave " + path("mgv.tvx") + "\n";
  ASSERT_EQ(run(text), "");
  std::string error;
  const auto mtv = parse_saved(path("mtv.tvx"), &error);
  ASSERT_EQ(error, "");
  const auto mgv = parse_saved(path("mgv.tvx"), &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(mtv.at("KFUNC").i(0), 1);
  EXPECT_EQ(mgv.at("KFUNC").i(0), 2);
  EXPECT_GT(mgv.at("VDET").f(0), 0.0f);
  EXPECT_NE(out_.find("-LOG DET(V)"), std::string::npos);
}

TEST_F(AnalysisScript, FailedSaveKeepsTheEarlierFile) {
  ASSERT_EQ(run(anes_script("r.tvx")), "");
  // The whole file is kept so that the comparison after the failed run covers every byte.
  const std::string before = read_file(dir_ / "r.tvx");
  write_file(dir_ / "bad.txt", "1 2\n3 x\n");
  const std::string error = run("DATA " + path("bad.txt") + "\nITEMS 2\nSAVE " + path("r.tvx") + "\n");
  EXPECT_NE(error.find("BAD RECORD 2"), std::string::npos);
  EXPECT_EQ(read_file(dir_ / "r.tvx"), before);
  EXPECT_EQ(files(), (std::vector<std::string>{"bad.txt", "r.tvx"}));
}

TEST_F(AnalysisScript, ResultNeverReplacesTheDataFile) {
  write_file(dir_ / "d.txt", "1 2\n2 1\n3 3\n");
  // The result path has an extra "." in it, so it names the data file in another spelling;
  // comparing the two strings would not show that they are the same file.
  const std::string error = run("DATA " + path("d.txt") + "\nITEMS 2\nLEVEL 1 2 NUMERIC\nSAVE " +
                                (dir_ / "." / "d.txt").string() + "\n");
  EXPECT_NE(error.find("WOULD OVERWRITE THE DATA FILE"), std::string::npos) << error;
  EXPECT_EQ(read_file(dir_ / "d.txt"), "1 2\n2 1\n3 3\n");
  EXPECT_EQ(files(), (std::vector<std::string>{"d.txt"}));
}

TEST_F(AnalysisScript, UnwritableResultLeavesNoFile) {
  const std::string error = run(anes_script("no/such/dir/r.tvx"));
  EXPECT_NE(error.find("CANNOT WRITE RESULT FILE " + path("no/such/dir/r.tvx")), std::string::npos) << error;
  // The missing directories must not be created either, as "no" would then show up in the list.
  EXPECT_TRUE(files().empty());
}

TEST_F(AnalysisScript, LayoutAndListDirectedRecordsGiveTheSameAnalysis) {
  write_file(dir_ / "list.txt", "1 10 5\n1 20 7\n2 30 5\n3 40 7\n2 25 7\n");
  // Read with (3F3.0), the first record splits into " 1 ", "10 " and a last field cut short to
  // "5", giving the 1, 10 and 5 of list.txt.
  write_file(dir_ / "fixed.txt", " 1 10 5\n 1 20 7\n 2 30 5\n 3 40 7\n 2 25 7\n");
  // The format argument is a complete line with its newline, or empty to leave the command out.
  const auto script = [&](const std::string& data, const std::string& format, const std::string& save) {
    return "DATA " + path(data) + "\n" + format + "ITEMS 3\nLEVEL 2 2 NUMERIC\nLEVEL 3 3 NOMINAL\nSAVE " +
           path(save) + "\n";
  };
  ASSERT_EQ(run(script("list.txt", "", "a.tvx")), "");
  ASSERT_EQ(run(script("fixed.txt", "FORMAT '(3F3.0)'\n", "b.tvx")), "");
  std::string error;
  auto a = parse_saved(path("a.tvx"), &error);
  auto b = parse_saved(path("b.tvx"), &error);
  EXPECT_EQ(b.at("FORMAT").text(), "(3F3.0)" + std::string(65, ' '));
  // FORMAT and INFILE are left out because they differ between the two runs by design.
  for (const char* name : {"N", "VAL", "C", "S", "V", "B", "RMX", "RSX"})
    EXPECT_EQ(a.at(name).data, b.at(name).data) << name;
  EXPECT_EQ(a.at("N").i(0), 5);
}

TEST_F(AnalysisScript, OnlyBlanksMayStandBeyondColumn128) {
  // DATA with a name that ends exactly in column 128.
  const std::string width = "DATA " + std::string(123, 'd');
  struct Case {
    std::string what;
    std::string tail;  // after column 128
    bool taken;
  };
  const Case cases[] = {
      {"a line of exactly the width", "", true},
      {"the name one character longer", "x", false},
      {"another word past the width", " MORE", false},
      {"blanks past the width", std::string(20, ' '), true},
      {"tabs and a carriage return past the width", "\t \t\r", true},
      {"a word after a tab past the width", "\tMORE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    analysis::Script script;
    script.input("* a comment line: " + std::string(200, '*'));
    script.input("ITEMS 3");
    try {
      script.input(width + c.tail);
      EXPECT_TRUE(c.taken);
      // The name comes back whole and without the blanks, tabs or carriage return that followed
      // it.
      EXPECT_EQ(script.settings().data_file, std::string(123, 'd'));
    } catch (const analysis::Error& e) {
      EXPECT_FALSE(c.taken);
      EXPECT_EQ(std::string(e.what()),
                "SCRIPT LINE 3 IS TOO LONG: TEXT BEYOND COLUMN 128. USE A SHORTER PATH OR A SYMBOLIC LINK.");
      // A refused line must leave the setting as it was, not store a name cut at column 128.
      EXPECT_EQ(script.settings().data_file, "");
    }
  }
}

TEST_F(AnalysisScript, TabsSeparateWordsLikeBlanks) {
  // The same script twice: with tabs, and with a blank for every tab.
  const auto script = [&](const std::string& save) {
    return "TITLE\t'ANES 1996 PILOT'\n"
           "\tDATA\t" + anes_path() + "\t\n"
           "ITEMS\t\t10\n"
           "LEVEL\t1\t1\tNUMERIC\n"
           "LEVEL \t7,\t7 NUMERIC\t\r\n"
           "\t\n"
           "LEVEL\t10\t10\tNOMINAL\n"
           "SAVE\t" + path(save) + "\n";
  };
  const std::string tabs = script("tabs.tvx");
  std::string blanks = script("blanks.tvx");
  // The quoted title holds blanks but no tab, so the replacement changes only the separators.
  std::replace(blanks.begin(), blanks.end(), '\t', ' ');
  ASSERT_EQ(run(blanks), "");
  const std::string echo_blanks = out_;
  out_.clear();
  ASSERT_EQ(run(tabs), "") << out_;
  std::string error;
  auto a = parse_saved(path("blanks.tvx"), &error);
  ASSERT_EQ(error, "");
  auto b = parse_saved(path("tabs.tvx"), &error);
  ASSERT_EQ(error, "");
  // Equal sizes, with each name of one file found in the other, mean both files hold the same set
  // of objects.
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, obj] : a) {
    if (name == "DATE") continue;  // the day of the run
    ASSERT_EQ(b.count(name), 1u) << name;
    EXPECT_EQ(obj.type, b.at(name).type) << name;
    EXPECT_EQ(obj.data, b.at(name).data) << name;
  }
  // The echo and the summary are those of the blank-separated script but
  // for the result file's name.
  const auto rename = [&](std::string text) {
    const std::string from = path("tabs.tvx"), to = path("blanks.tvx");
    // The search resumes after the inserted text, so a replacement is not itself searched again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  EXPECT_EQ(rename(out_), echo_blanks);
}

TEST_F(AnalysisScript, ATabInsideAQuotedWordIsKept) {
  struct Case {
    std::string line;
    std::string title;
  };
  // Quotes around a word are removed and a doubled apostrophe inside them becomes one, so 'IT''S
  // gives IT'S, while the tab between the quotes stays part of the title.
  const Case cases[] = {
      {"TITLE 'A\tB'", "A\tB"},
      {"TITLE\t'IT''S\tME'\t", "IT'S\tME"},
      {"TITLE\tA'B", "A'B"},  // an apostrophe inside a word opens nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    analysis::Script script;
    script.line(c.line);
    EXPECT_EQ(script.settings().title, c.title);
  }
}

}  // namespace
