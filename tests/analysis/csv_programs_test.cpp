// CSV data through both programs: the ANES sample as a CSV export (a header
// line, quoted fields, CRLF, an ID column, a column the analysis does not
// use, an empty cell where the list-directed file has a missing code) gives
// the same sample scores as the list-directed file with the same settings.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;

class CsvPrograms : public ProgramRun {
 protected:
  CsvPrograms() : ProgramRun("csv-programs") {}
};

TEST_F(CsvPrograms, ScoresOfACsvExportEqualThoseOfTheListDirectedFile) {
  // Item 6 (PID) of sample 5 made missing: code 99 in the list-directed
  // file, an empty cell in the CSV file; both PASSIVE.
  std::istringstream in(read_file(anes_path()));
  std::string list, csv = "\xEF\xBB\xBFresp,note,popul,TVnews,selfLR,ClinLR,DoleLR,PID,age,educ,income,vote\r\n";
  int t = 0;
  for (std::string l; std::getline(in, l);) {
    ++t;
    std::istringstream f(l);
    std::vector<std::string> v;
    for (std::string x; f >> x;) v.push_back(x);
    ASSERT_EQ(v.size(), 10u);
    if (t == 5) v[5] = "99";
    for (const std::string& x : v) list += x + " ";
    list += "\n";
    csv += "\"R" + std::to_string(t) + "\",\"a, \"\"quoted\"\" note\"";
    for (size_t k = 0; k < v.size(); ++k) csv += "," + (t == 5 && k == 5 ? std::string() : v[k]);
    csv += "\r\n";
  }
  write_file(dir_ / "a.txt", list);
  write_file(dir_ / "a.csv", csv);
  const std::string settings = "LEVEL 1 1 NUMERIC\nLEVEL 7 7 NUMERIC\nLEVEL 10 10 NOMINAL\nDIMENSION 2\n";
  write_file(dir_ / "analysis.script", "DATA a.txt\nITEMS 10\nMISSING 6 6 99\n" + settings + "SAVE l.tvx\n" +
                                            "DATA a.csv\nID resp\nUSE popul TO vote\n" + settings + "SAVE c.tvx\n");
  ASSERT_EQ(run(TAVEX3_PATH, "analysis.script", "analysis.log"), 0) << text("analysis.log");
  for (const char* r : {"l", "c"}) {
    SCOPED_TRACE(r);
    write_file(dir_ / "r.script", std::string("INFILE ") + r + ".tvx\nPCADIM 2\nOUTFMT (2E17.9)\nUSERAW\nDSCR " + r +
                                      "_scr.txt\nOUTFMT CSV\nDSCR " + r + "_scr.csv\n");
    ASSERT_EQ(run(SCALEREP_PATH, "r.script", std::string(r) + "_listing.txt"), 0) << text("fort.7");
  }
  const std::string scores = text("l_scr.txt");
  EXPECT_EQ(std::count(scores.begin(), scores.end(), '\n'), 944);
  EXPECT_EQ(text("c_scr.txt"), scores);
  // Under OUTFMT CSV the respondent's ID leads each row; without ID, the
  // sample number.
  const auto rows = [](const std::string& t) {
    std::vector<std::string> out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  const std::vector<std::string> c = rows(text("c_scr.csv")), l = rows(text("l_scr.csv"));
  ASSERT_EQ(c.size(), 945u);
  ASSERT_EQ(l.size(), 945u);
  EXPECT_EQ(c[0], "resp,dim1,dim2\r");
  for (size_t k = 1; k < c.size(); ++k) {
    const std::string n = std::to_string(k);
    ASSERT_EQ(l[k].substr(0, n.size() + 1), n + ",");
    EXPECT_EQ(c[k], "R" + l[k]) << k;
  }
}

TEST_F(CsvPrograms, ALabelThatNamesNoCategoryIsNotedWithTheItemsName) {
  write_file(dir_ / "d.csv", "a,b\n1,2\n2,1\n3,2\n1,1\n");
  write_file(dir_ / "s.script", "DATA d.csv\nLABEL b 7 'never'\nSAVE d.tvx\n");
  ASSERT_EQ(run(TAVEX3_PATH, "s.script", "s.log"), 0) << text("s.log");
  EXPECT_NE(text("s.log").find(" NOTE: LABEL OF ITEM     2 'b' VALUE   7.00000     MATCHES NO CATEGORY\n"),
            std::string::npos)
      << text("s.log");
}

}  // namespace
