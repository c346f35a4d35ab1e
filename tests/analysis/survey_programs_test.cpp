// The survey example through both programs: tavex3 analyses a data file
// with a header line, missing codes, names and labels; scalerep's sample
// scores are recomputed here from the saved quantifications and the raw
// file, and its names table is checked against the data.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;
namespace fs = std::filesystem;

// Gives each test its own copies of the example's data file and both scripts in dir_, where the
// test also reads and writes its other files.
class SurveyPrograms : public ProgramRun {
 protected:
  SurveyPrograms() : ProgramRun("survey-programs") {}
  void SetUp() override {
    ProgramRun::SetUp();
    const fs::path example = fs::path(PROJECT_SOURCE_DIR) / "examples/anes96_missing";
    // copy_file throws when the target already exists, so dir_ must not hold these three files
    // beforehand.
    for (const char* f : {"anes96m.txt", "analysis.script", "report.script"}) fs::copy_file(example / f, dir_ / f);
  }
};

// The records of the example file after its header line.
std::vector<std::vector<float>> records(const std::string& file_text, std::string* header) {
  std::istringstream in(file_text);
  // The header goes to the caller first, so that its words never reach the number loop and rows[0]
  // is the first record.
  std::getline(in, *header);
  std::vector<std::vector<float>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::vector<float> row;
    // Reading stops at the first word that is not a number, and a blank line still yields an empty
    // row; the row count checked by the caller would reveal one.
    float v;
    while (l >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

TEST_F(SurveyPrograms, ReportScoresAgreeWithTheAnalysisUnderBothTreatments) {
  ASSERT_EQ(run(TAVEX3_PATH, "analysis.script", "analysis.log"), 0) << text("analysis.log");
  std::string header;
  const auto rows = records(text("anes96m.txt"), &header);
  ASSERT_EQ(rows.size(), 944u);

  for (const char* result : {"anes96m_passive.tvx", "anes96m_extra.tvx"}) {
    SCOPED_TRACE(result);
    // Two components are requested, matching the pairs read back below: one pair per item from
    // w.txt, one pair per record from scr.txt.
    write_file(dir_ / "r.script", std::string("INFILE ") + result +
                                      "\nPCADIM 2\nOUTFMT (2E17.9)\nDITM w.txt\nUSERAW\nDSCR scr.txt\nLNAM\n");
    ASSERT_EQ(run(SCALEREP_PATH, "r.script", "listing.txt"), 0);
    const std::string log = text("fort.7");
    for (const char* bad : {"ERROR", "DSSSCR", "ABORTED"}) EXPECT_EQ(log.find(bad), std::string::npos) << log;

    std::string error;
    const auto o = parse_saved((dir_ / result).string(), &error);
    ASSERT_EQ(error, "");
    // Names from the header line, and the header line count.
    std::string names;
    std::istringstream h(header);
    // Each name fills a 16-character field. A header word longer than 16 would make the unsigned
    // subtraction wrap, so the example's names must stay within that width.
    for (std::string w; h >> w;) names += w + std::string(16 - w.size(), ' ');
    EXPECT_EQ(o.at("INAME").text(), names);
    EXPECT_EQ(o.at("NHEAD").i(0), 1);

    const int32_t nitem = o.at("NITEM").i(0), ncat = o.at("NCAT").i(0);
    std::istringstream wt(text("w.txt")), sc(text("scr.txt"));
    std::vector<double> w(static_cast<size_t>(2 * nitem));
    // The file holds both components of an item side by side; w keeps them apart, component 1 in
    // the first nitem places and component 2 in the next nitem.
    for (int32_t j = 0; j < nitem; ++j) ASSERT_TRUE(wt >> w[static_cast<size_t>(j)] >> w[static_cast<size_t>(nitem + j)]);
    const auto& lev = o.at("IDVB");
    const auto& last = o.at("IDI");
    const auto& numx = o.at("IDJ");
    const auto& mist = o.at("MIST");
    const auto& misk = o.at("MISK");
    const auto& misc = o.at("MISC");
    // MISN: the samples holding a code of the item, counted here.
    for (int32_t j = 0; j < nitem; ++j) {
      int32_t count = 0;
      // MISK holds running totals, so item j owns the codes from MISK[j-1] up to but not including
      // MISK[j]. With totals 1, 3, 3 the first item owns code 0, the second codes 1 and 2, the
      // third none.
      const int32_t from = j == 0 ? 0 : misk.i(static_cast<size_t>(j - 1));
      for (const auto& r : rows)
        for (int32_t k = from; k < misk.i(static_cast<size_t>(j)); ++k)
          count += r[static_cast<size_t>(j)] == misc.f(static_cast<size_t>(k));
      EXPECT_EQ(o.at("MISN").i(static_cast<size_t>(j)), count) << j;
    }
    // Item 6 is counted again with the literal code 9, so this check does not depend on the saved
    // MISK and MISC tables.
    EXPECT_EQ(o.at("MISN").i(5), static_cast<int32_t>(std::count_if(rows.begin(), rows.end(),
                                                                      [](const auto& r) { return r[5] == 9.0f; })));
    int32_t compared = 0;
    for (const auto& r : rows) {
      double score[2] = {0, 0};
      for (int32_t j = 0; j < nitem; ++j) {
        const auto jj = static_cast<size_t>(j);
        const float x = r[jj];
        bool passive = false;
        for (int32_t k = j == 0 ? 0 : misk.i(jj - 1); k < misk.i(jj); ++k)
          passive = passive || (mist.i(jj) == 1 && x == misc.f(static_cast<size_t>(k)));
        double q = 0;
        if (passive) {
          // A passive missing entry adds nothing to either score. With the other treatment the
          // code is looked up below as a category with its own quantification.
          q = 0;
        } else if (lev.i(jj) <= 1) {
          // A value without a category must fail the test rather than quietly score 0.
          bool found = false;
          for (int32_t c = j == 0 ? 0 : last.i(jj - 1); c < last.i(jj); ++c)
            if (o.at("VAL").f(static_cast<size_t>(c)) == x) {
              q = o.at("S").f(static_cast<size_t>(c));
              found = true;
            }
          ASSERT_TRUE(found) << "item " << j + 1 << " value " << x;
        } else {
          // IDJ counts numerical items from 1. RSX is a variance, hence the root: mean 3 and
          // variance 3.5 turn the value 6 into 3 / sqrt(3.5), about 1.604.
          const auto k = static_cast<size_t>(numx.i(jj) - 1);
          q = (x - o.at("RMX").f(k)) / std::sqrt(static_cast<double>(o.at("RSX").f(k)));
        }
        score[0] += w[jj] * q;
        score[1] += w[static_cast<size_t>(nitem) + jj] * q;
      }
      double a = 0, b = 0;
      // Scores are read in step with the records, so scr.txt must keep the order of the data file.
      ASSERT_TRUE(sc >> a >> b);
      EXPECT_NEAR(a, score[0], 1e-5);
      EXPECT_NEAR(b, score[1], 1e-5);
      ++compared;
    }
    EXPECT_EQ(compared, 944);

    // LNAM: the PID line with its number missing, and its first category
    // with value, label and quantification.
    const std::string listing = text("listing.txt");
    char line[160];
    std::snprintf(line, sizeof line, "\n    6  PID               ORDINAL          6%10d\n", o.at("MISN").i(5));
    EXPECT_NE(listing.find(line), std::string::npos) << line;
    // IDI[4] is the 1-based number of item 5's last category, which is also the 0-based index of
    // the next one. If it is 20, PID starts at index 20 and is listed as 21.
    const int32_t c = last.i(4);  // 0-based: PID's first category
    std::snprintf(line, sizeof line, "\n         %8d   0.00000      %-24s%16.5f\n", c + 1, "STRONG DEMOCRAT",
                  static_cast<double>(o.at("S").f(static_cast<size_t>(c))));
    EXPECT_NE(listing.find(line), std::string::npos) << line;
    EXPECT_EQ(o.at("CLAB").n, 24 * ncat);
  }
}

}  // namespace
