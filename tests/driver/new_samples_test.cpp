// Scoring new samples: a holdout half of the ANES data, scored through
// RAWDATA and through DNEW with answers the analysed half never gave, under
// UNSEEN PASSIVE and UNSEEN ERROR, checked against the scores computed here
// from the quantifications and item weights of the result file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

using shell_test::read_file;
using shell_test::Shell;
using shell_test::shell;

constexpr int kItems = 10;
const char* const kNames[kItems] = {"popul", "TVnews", "selfLR", "ClinLR", "DoleLR",
                                    "PID",   "age",    "educ",   "income", "vote"};

using Records = std::vector<std::vector<float>>;

// A command line as the run log echoes it: 80 columns after a blank.
std::string echo(const std::string& command) { return " " + command + std::string(80 - command.size(), ' ') + "\n"; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) out.push_back(f);
  return out;
}

Records records_of(const std::vector<std::string>& lines) {
  Records out;
  for (const std::string& l : lines) {
    std::istringstream in(l);
    std::vector<float> r;
    for (float v; in >> v;) r.push_back(v);
    out.push_back(r);
  }
  return out;
}

std::string text_of(const Records& recs, size_t count) {
  std::string out;
  for (size_t t = 0; t < count && t < recs.size(); ++t) {
    for (size_t j = 0; j < recs[t].size(); ++j) out += (j ? " " : "") + std::to_string(static_cast<int>(recs[t][j]));
    out += "\n";
  }
  return out;
}

// The scores of a CSV file of DSCR or DNEW: per sample its dim values.
std::vector<std::vector<float>> scores_csv(const std::string& text) {
  std::vector<std::vector<float>> out;
  const std::vector<std::string> l = lines_of(text);
  for (size_t i = 1; i < l.size(); ++i) {
    std::vector<float> row;
    const std::vector<std::string> f = fields(l[i]);
    for (size_t k = 1; k < f.size(); ++k) row.push_back(std::strtof(f[k].c_str(), nullptr));
    out.push_back(row);
  }
  return out;
}

// The result file of the odd records of the ANES data (every item
// categorical), its quantifications and weights read back from DSCA and
// DITM; the even records are the holdout, with answers injected that no
// analysed respondent gave.
class NewSamples : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/scalerep-new-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    const std::vector<std::string> all =
        lines_of(read_file(fs::path(PROJECT_SOURCE_DIR) / "examples" / "anes96" / "anes96.txt"));
    ASSERT_EQ(all.size(), 944u);
    std::vector<std::string> odd, even;
    for (size_t i = 0; i < all.size(); ++i) (i % 2 == 0 ? odd : even).push_back(all[i]);
    std::string train;
    for (const std::string& l : odd) train += l + "\n";
    std::ofstream(dir / "train.txt") << train;
    hold = records_of(even);
    // Codes never seen: 99 in a scale of 0 to 7, a vote of 7, a party of -1.
    hold[2][1] = 99;
    hold[9][3] = 99;
    hold[9][4] = 99;
    hold[39][9] = 7;
    hold[199][5] = -1;
    hold[470][0] = 99;
    std::ofstream(dir / "hold.txt") << text_of(hold, hold.size());
    std::ofstream(dir / "third.txt") << text_of(hold, 157);

    std::ofstream(dir / "a.script") << "TITLE 'ODD RECORDS'\nDATA train.txt\nFORMAT *\nITEMS 10\n"
                                       "NAMES 1 popul TVnews selfLR ClinLR DoleLR PID age educ income vote\n"
                                       "LEVEL 1 9 ORDINAL\nLEVEL 10 10 NOMINAL\nCRITERION MTV\nDIMENSION 2\n"
                                       "MAXITER 500\nEPS 1E-6\nSAVE train.tvx\n";
    const Shell a = shell("cd " + dir.string() + " && " + TAVEX3_PATH + " < a.script > analysis.txt");
    ASSERT_EQ(a.status, 0) << a.out;
    const Shell r = run("INFILE train.tvx\nPCADIM 2\nOUTFMT CSV\nDSCA sca.csv\nDITM itm.csv\n");
    ASSERT_EQ(r.status, 0) << r.out;
    // DSCA: no, item, name, value, label, score; DITM: item, name, dim1, dim2.
    const std::vector<std::string> sca = lines_of(read_file(dir / "sca.csv"));
    for (size_t i = 1; i < sca.size(); ++i) {
      const std::vector<std::string> f = fields(sca[i]);
      ASSERT_EQ(f.size(), 6u) << sca[i];
      score[std::stoi(f[1]) - 1][std::strtof(f[3].c_str(), nullptr)] = std::strtof(f[5].c_str(), nullptr);
    }
    const std::vector<std::string> itm = lines_of(read_file(dir / "itm.csv"));
    ASSERT_EQ(itm.size(), kItems + 1u);
    for (int j = 0; j < kItems; ++j) {
      const std::vector<std::string> f = fields(itm[static_cast<size_t>(j) + 1]);
      ASSERT_EQ(f.size(), 4u);
      weight[j][0] = std::strtof(f[2].c_str(), nullptr);
      weight[j][1] = std::strtof(f[3].c_str(), nullptr);
    }
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  // A report run in the directory; the run log is fort.7.
  static Shell run(const std::string& commands) {
    std::ofstream(dir / "r.cmd") << commands;
    fs::remove(dir / "fort.7");
    return shell("cd " + dir.string() + " && " + SCALEREP_PATH + " < r.cmd > listing.txt");
  }

  // The score of each of the first `count` holdout samples by hand: the sum
  // over the items of weight times the quantification of the answer's
  // category, an answer that is no category left out; the sum in double,
  // rounded once.
  static std::vector<std::vector<float>> by_hand(size_t count) {
    std::vector<std::vector<float>> out;
    for (size_t t = 0; t < count; ++t) {
      double s[2] = {0, 0};
      for (int j = 0; j < kItems; ++j) {
        const auto c = score[j].find(hold[t][static_cast<size_t>(j)]);
        if (c == score[j].end()) continue;
        for (int d = 0; d < 2; ++d) s[d] += static_cast<double>(weight[j][d]) * static_cast<double>(c->second);
      }
      out.push_back({static_cast<float>(s[0]), static_cast<float>(s[1])});
    }
    return out;
  }
  // Per item, the answers of the first `count` holdout samples that are no
  // category of the item.
  static std::vector<int> unseen(size_t count) {
    std::vector<int> n(kItems, 0);
    for (size_t t = 0; t < count; ++t)
      for (int j = 0; j < kItems; ++j) n[j] += score[j].count(hold[t][static_cast<size_t>(j)]) == 0;
    return n;
  }
  static void expect_scores(const std::vector<std::vector<float>>& got, size_t count) {
    const std::vector<std::vector<float>> want = by_hand(count);
    ASSERT_EQ(got.size(), want.size());
    for (size_t t = 0; t < want.size(); ++t) {
      ASSERT_EQ(got[t].size(), 2u) << t;
      for (int d = 0; d < 2; ++d) EXPECT_NEAR(got[t][d], want[t][d], 1e-6) << "sample " << t + 1 << " dim " << d + 1;
    }
  }
  // The log lines of UNSEEN PASSIVE for the counts by hand, in item order.
  static std::string unseen_lines(size_t count) {
    std::string out;
    const std::vector<int> n = unseen(count);
    for (int j = 0; j < kItems; ++j) {
      if (n[j] == 0) continue;
      out += " NOTE: UNSEEN PASSIVE: ITEM " + std::to_string(j + 1) + " '" + kNames[j] + "': " + std::to_string(n[j]) +
             (n[j] == 1 ? " ANSWER THAT IS NO CATEGORY ADDS" : " ANSWERS THAT ARE NO CATEGORY ADD") +
             " NOTHING TO THE SCORES.\n";
    }
    return out;
  }

  static fs::path dir;
  static Records hold;
  static std::map<float, float> score[kItems];
  static float weight[kItems][2];
};

fs::path NewSamples::dir;
Records NewSamples::hold;
std::map<float, float> NewSamples::score[kItems];
float NewSamples::weight[kItems][2];

TEST_F(NewSamples, TheHoldoutHasUnseenAnswersBesidesTheInjectedOnes) {
  const std::vector<int> n = unseen(hold.size());
  EXPECT_GE(n[1], 1);  // TVnews 99
  EXPECT_GE(n[3], 1);
  EXPECT_GE(n[4], 1);
  EXPECT_GE(n[5], 1);
  EXPECT_GE(n[9], 1);  // vote 7
  // The quantifications cover every category of the analysed half.
  for (int j = 0; j < kItems; ++j) EXPECT_FALSE(score[j].empty()) << j;
}

TEST_F(NewSamples, RawdataAndDnewScoreUnseenAnswersAsLeftOut) {
  const Shell r = run(
      "INFILE train.tvx\nPCADIM 2\nUNSEEN PASSIVE\nOUTFMT CSV\nRAWDATA hold.txt\nDSCR held.csv\n"
      "DNEW hold.txt new.csv\nDNEW third.txt third.csv\n");
  ASSERT_EQ(r.status, 0) << r.out << read_file(dir / "fort.7");
  expect_scores(scores_csv(read_file(dir / "held.csv")), hold.size());
  expect_scores(scores_csv(read_file(dir / "new.csv")), hold.size());
  expect_scores(scores_csv(read_file(dir / "third.csv")), 157);
  // One line per item with unseen answers after each of the three steps.
  const std::string log = read_file(dir / "fort.7");
  const std::string whole = unseen_lines(hold.size());
  ASSERT_FALSE(whole.empty());
  EXPECT_NE(log.find(echo("DSCR held.csv") + whole + " DNEW hold.txt new.csv"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(echo("DNEW hold.txt new.csv") + whole), std::string::npos) << log;
  EXPECT_NE(log.find(echo("DNEW third.txt third.csv") + unseen_lines(157)),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST_F(NewSamples, DnewUnderALayoutWritesOneLinePerSample) {
  const Shell r = run("INFILE train.tvx\nPCADIM 2\nUNSEEN PASSIVE\nOUTFMT (2E17.9)\nDNEW third.txt third.txt.out\n");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::vector<float>> got;
  for (const std::string& l : lines_of(read_file(dir / "third.txt.out"))) {
    std::istringstream in(l);
    float a = 0, b = 0;
    ASSERT_TRUE(in >> a >> b) << l;
    got.push_back({a, b});
  }
  expect_scores(got, 157);
}

TEST_F(NewSamples, UnseenErrorIsTheCategoryErrorAndDnewWritesNothing) {
  // The first unseen answer of the holdout in the order the step meets them.
  size_t t0 = 0;
  int j0 = -1;
  for (size_t t = 0; t < hold.size() && j0 < 0; ++t)
    for (int j = 0; j < kItems && j0 < 0; ++j)
      if (score[j].count(hold[t][static_cast<size_t>(j)]) == 0) t0 = t, j0 = j;
  ASSERT_GE(j0, 0);
  std::ostringstream value;
  value << hold[t0][static_cast<size_t>(j0)];
  const std::string error = "DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= " + std::to_string(t0 + 1) + " ITEM= " +
                            std::to_string(j0 + 1) + " '" + kNames[j0] + "' VALUE=";
  fs::remove(dir / "none.csv");
  const Shell r = run("INFILE train.tvx\nPCADIM 2\nOUTFMT CSV\nDNEW hold.txt none.csv\nUNSEEN PASSIVE\n"
                      "UNSEEN ERROR\nRAWDATA hold.txt\nLSCR\n");
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string log = read_file(dir / "fort.7");
  EXPECT_NE(log.find(echo("DNEW hold.txt none.csv") + " " + error), std::string::npos) << log;
  EXPECT_NE(log.find(" ERROR: DNEW WROTE NO SCORES; CORRECT THE DATA FILE hold.txt AND GIVE DNEW AGAIN.\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(echo("LSCR") + " " + error), std::string::npos) << log;
  EXPECT_EQ(log.find("UNSEEN PASSIVE: ITEM"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir / "none.csv"));
}

TEST_F(NewSamples, DnewLeavesTheHeldScoresAndTheRawDataFileAsTheyWere) {
  // The held scores of the analysed half, before and after DNEW; a score
  // command after DNEW still reads the raw data file of USERAW.
  const Shell r = run("INFILE train.tvx\nPCADIM 2\nOUTFMT CSV\nUSERAW\nDSCR before.csv\nUNSEEN PASSIVE\n"
                      "DNEW hold.txt new.csv\nDSCR after.csv\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(dir / "before.csv"), read_file(dir / "after.csv"));
  const Shell s = run("INFILE train.tvx\nPCADIM 2\nOUTFMT CSV\nUNSEEN PASSIVE\nDNEW hold.txt new.csv\nUSERAW\n"
                      "DSCR first.csv\n");
  ASSERT_EQ(s.status, 0) << s.out;
  EXPECT_EQ(read_file(dir / "before.csv"), read_file(dir / "first.csv"));
  EXPECT_EQ(read_file(dir / "fort.7").find("UNSEEN PASSIVE: ITEM", read_file(dir / "fort.7").find("USERAW")),
            std::string::npos);
}

TEST_F(NewSamples, DnewRefusesWhatItCannotScore) {
  std::ofstream(dir / "short.txt") << text_of(hold, 3) << "1 2 3\n";
  struct Case {
    std::string command;
    std::string message;
  };
  const Case cases[] = {
      {"DNEW hold.txt", " ERROR: DNEW NEEDS A DATA FILE AND AN OUTPUT FILE: DNEW file out. NOTHING WAS WRITTEN.\n"},
      {"DNEW nofile.txt x.csv", " ERROR: CANNOT OPEN FILE nofile.txt ("},
      {"DNEW short.txt x.csv",
       " ERROR: THE DATA FILE short.txt ENDS INSIDE RECORD 4: A RECORD HOLDS THE 10 VALUES OF THE ITEMS AND ENDS AT "
       "THE END OF A LINE.\n ERROR: DNEW WROTE NO SCORES; CORRECT THE DATA FILE short.txt AND GIVE DNEW AGAIN.\n"},
      {"DNEW hold.txt hold.txt", " ERROR: hold.txt IS OPEN AS THE DATA FILE OF DNEW; NAME ANOTHER FILE TO WRITE."},
      {"UNSEEN SOMETIMES", " ERROR: UNSEEN TAKES PASSIVE OR ERROR, NOT 'SOMETIMES'; THE PREVIOUS UNSEEN STAYS IN FORCE.\n"},
  };
  const std::string before = read_file(dir / "hold.txt");
  for (const Case& c : cases) {
    const Shell r = run("INFILE train.tvx\nPCADIM 2\nUNSEEN PASSIVE\n" + c.command + "\n");
    EXPECT_NE(r.status, 0) << c.command;
    const std::string log = read_file(dir / "fort.7");
    EXPECT_NE(log.find(c.message), std::string::npos) << c.command << "\n" << log;
  }
  EXPECT_EQ(read_file(dir / "hold.txt"), before);
  // Before PCADIM: the precondition of every score command.
  const Shell r = run("INFILE train.tvx\nDNEW hold.txt x.csv\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(read_file(dir / "fort.7").find(" ERROR: PCADIM SHOULD BE SET BEFORE THIS.\n"), std::string::npos);
}

// The same halves as CSV files with an ID column and the vote as texts: the
// held scores of the holdout (RAWDATA) and DNEW's scores of it carry the IDs
// and agree, a text never seen ('perot') adds nothing and is counted, and
// DNEW takes a file of any number of records.
TEST_F(NewSamples, CsvDataWithIdsAndUnseenTexts) {
  const std::vector<std::string> all =
      lines_of(read_file(fs::path(PROJECT_SOURCE_DIR) / "examples" / "anes96" / "anes96.txt"));
  const std::string head = "id,popul,TVnews,selfLR,ClinLR,DoleLR,PID,age,educ,income,vote\n";
  std::string train = head, holdout = head, part = head;
  for (size_t i = 0; i < all.size(); ++i) {
    std::istringstream in(all[i]);
    std::string row = "r" + std::to_string(i + 1);
    std::string v;
    for (int j = 0; j < kItems && in >> v; ++j) {
      if (j == kItems - 1) v = v == "0" ? "clinton" : "dole";
      if (i == 5 && j == kItems - 1) v = "perot";
      row += "," + v;
    }
    row += "\n";
    (i % 2 == 0 ? train : holdout) += row;
    if (i % 2 == 1 && i < 100) part += row;
  }
  std::ofstream(dir / "train.csv") << train;
  std::ofstream(dir / "hold.csv") << holdout;
  std::ofstream(dir / "part.csv") << part;
  std::ofstream(dir / "c.script") << "TITLE 'ODD RECORDS'\nDATA train.csv\nID id\n"
                                     "LEVEL popul TO income ORDINAL\nLEVEL vote NOMINAL\nCRITERION MTV\n"
                                     "DIMENSION 2\nMAXITER 500\nEPS 1E-6\nSAVE train_csv.tvx\n";
  const Shell a = shell("cd " + dir.string() + " && " + TAVEX3_PATH + " < c.script > analysis_csv.txt");
  ASSERT_EQ(a.status, 0) << a.out;

  const Shell r = run("INFILE train_csv.tvx\nPCADIM 2\nUNSEEN PASSIVE\nOUTFMT CSV\nRAWDATA hold.csv\n"
                      "DSCR held.csv\nDNEW hold.csv new.csv\nDNEW part.csv part_scores.csv\n");
  ASSERT_EQ(r.status, 0) << r.out << read_file(dir / "fort.7");
  const std::string held = read_file(dir / "held.csv");
  EXPECT_EQ(read_file(dir / "new.csv"), held);
  const std::vector<std::string> rows = lines_of(held);
  ASSERT_EQ(rows.size(), 473u);
  EXPECT_EQ(rows[0], "id,dim1,dim2");
  EXPECT_EQ(rows[3].substr(0, 3), "r6,");  // the holdout's third record, the one that says perot
  // The first 50 holdout records: the first rows of the whole holdout.
  const std::vector<std::string> some = lines_of(read_file(dir / "part_scores.csv"));
  ASSERT_EQ(some.size(), 51u);
  for (size_t i = 0; i < some.size(); ++i) EXPECT_EQ(some[i], rows[i]) << i;
  const std::string log = read_file(dir / "fort.7");
  const size_t dnew = log.find(echo("DNEW hold.csv new.csv"));
  ASSERT_NE(dnew, std::string::npos) << log;
  EXPECT_LT(log.find(" NOTE: UNSEEN PASSIVE: ITEM 10 'vote': 1 ANSWER THAT IS NO CATEGORY ADDS NOTHING TO THE SCORES.\n",
                     dnew),
            log.find(echo("DNEW part.csv part_scores.csv")))
      << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

  // Under UNSEEN ERROR the text is the category error, shown as the file holds it.
  const Shell e = run("INFILE train_csv.tvx\nPCADIM 2\nOUTFMT CSV\nDNEW hold.csv none.csv\n");
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(read_file(dir / "fort.7").find(" DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= 3 ITEM= 10 'vote' VALUE= 'perot'"),
            std::string::npos)
      << read_file(dir / "fort.7");
}

// Records read with a layout: the blank lines after the last record are no
// records (a layout would read a blank line as zeros), and a file of any
// length scores as the holdout's first records.
TEST_F(NewSamples, FixedLayoutFileWithBlankLinesAfterItsRecords) {
  const auto fixed = [](const Records& recs, size_t from, size_t count) {
    std::string out;
    char field[16];
    for (size_t t = from; t < from + count && t < recs.size(); ++t) {
      for (const float v : recs[t]) {
        std::snprintf(field, sizeof field, "%5d", static_cast<int>(v));
        out += field;
      }
      out += "\n";
    }
    return out;
  };
  const Records train = records_of(lines_of(read_file(dir / "train.txt")));
  std::ofstream(dir / "train_fixed.txt") << fixed(train, 0, train.size());
  std::ofstream(dir / "hold_fixed.txt") << fixed(hold, 0, 40) << "\n   \n\n";
  std::ofstream(dir / "f.script") << "TITLE 'ODD RECORDS'\nDATA train_fixed.txt\nFORMAT '(10F5.0)'\nITEMS 10\n"
                                     "NAMES 1 popul TVnews selfLR ClinLR DoleLR PID age educ income vote\n"
                                     "LEVEL 1 9 ORDINAL\nLEVEL 10 10 NOMINAL\nCRITERION MTV\nDIMENSION 2\n"
                                     "MAXITER 500\nEPS 1E-6\nSAVE train_fixed.tvx\n";
  const Shell a = shell("cd " + dir.string() + " && " + TAVEX3_PATH + " < f.script > analysis_fixed.txt");
  ASSERT_EQ(a.status, 0) << a.out;
  // The same data in another layout: the same quantifications and weights,
  // so the same scores by hand.
  const Shell r = run("INFILE train_fixed.tvx\nPCADIM 2\nUNSEEN PASSIVE\nOUTFMT CSV\nDNEW hold_fixed.txt f.csv\n");
  ASSERT_EQ(r.status, 0) << r.out << read_file(dir / "fort.7");
  expect_scores(scores_csv(read_file(dir / "f.csv")), 40);
}

}  // namespace
