// Tests of the sample scores, the item weights and the output-file writer.
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "writers_fixture.h"

namespace {

using store::IntBuffer;
using store::RealBuffer;

constexpr int kRaw = 8;   // raw data unit
constexpr int kLog = 7;   // message unit
constexpr int kFile = 12; // output file unit

std::string padded72(const std::string& text) {
  std::string f = text;
  f.resize(72, ' ');
  return f;
}

class ScoresTest : public WritersTest {
 protected:
  void SetUp() override {
    WritersTest::SetUp();
    layout::capture(kLog, &log);
    layout::capture(kFile, &file);
  }

  // Writes the raw data file and opens it on the raw data unit.
  void raw_data(const std::string& text) {
    // One file per process: the tests of this program may run side by side.
    const std::string path = ::testing::TempDir() + "writers_raw_data_" + std::to_string(::getpid()) + ".txt";
    {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f << text;
    }
    std::string why;
    ASSERT_TRUE(layout::open(kRaw, path, layout::Access::Text, &why)) << why;
  }

  std::string log, file;
};

// Three items: item 1 categorical with categories 1 to 3 (values 1, 2, 3;
// scores 0.5, -1, 2); item 2 numerical (mean 10, variance 4); item 3
// categorical with categories 4 to 6 (values 0, 8, 8; scores 1, 3, 5). Two
// dimensions with weights w(., 1) = (1, 0.5, 2) and w(., 2) = (-1, 1, 0.25).
// SCOR starts at -99 everywhere.
//
// Samples (2, 14, 0), (3, 6, 8), (1, 10, 0) score, by hand:
//   d1: -1 + 4*0.5/2 + 2*1 = 2;   2 - 4*0.5/2 + 2*5 = 11;   0.5 + 0 + 2 = 2.5
//   d2:  1 + 4*1/2 + 0.25*1 = 3.25;  -2 - 4/2 + 0.25*5 = -2.75;  -0.5 + 0.25 = -0.25
// (value 8 of item 3 matches categories 5 and 6: the later one, score 5).
struct ThreeItems {
  int32_t n = 3, nitem = 3, nnum = 1, ndim = 2;
  IntBuffer lev = {0, 2, 1}, last = {3, 3, 6}, numx = {0, 1, 0}, cat = {-7, -7, -7};
  RealBuffer val = {1.0f, 2.0f, 3.0f, 0.0f, 8.0f, 8.0f};
  RealBuffer s = {0.5f, -1.0f, 2.0f, 1.0f, 3.0f, 5.0f};
  RealBuffer w = {1.0f, 0.5f, 2.0f, -1.0f, 1.0f, 0.25f};
  RealBuffer x = RealBuffer(3), mean = {10.0f}, vr = {4.0f}, sd = RealBuffer(1), sc = RealBuffer(6);
  ThreeItems() {
    for (int k = 1; k <= 6; ++k) sc.set(k, -99.0f);
  }
  bool run(const layout::UserFormat& f) {
    return writers::dssscr(kRaw, kLog, f, n, nitem, 6, nnum, ndim, lev.view(), last.view(), numx.view(),
                           val.view(), s.view(), w.view(), x.view(), cat.view(), mean.view(), vr.view(), sd.view(),
                           sc.view());
  }
  std::vector<float> scores() {
    std::vector<float> v;
    for (int k = 1; k <= 6; ++k) v.push_back(sc.get(k));
    return v;
  }
};

const std::vector<float> kAllScores = {2.0f, 11.0f, 2.5f, 3.25f, -2.75f, -0.25f};
constexpr float U = -99.0f;  // a score the routine did not reach

TEST_F(ScoresTest, SampleScoresFromListDirectedAndLaidOutRecords) {
  struct Case {
    const char* name;
    std::string layout;
    std::string data;
    std::vector<float> scores;
    std::vector<std::string> messages;
    // The first record the next read of the raw data unit meets.
    std::vector<float> next;
  };
  const std::vector<Case> cases = {
      {"list-directed", "*", "2 14 0\n3,6,8\n1 10 0\n", kAllScores, {}, {2, 14, 0}},
      {"list-directed, blank-padded, records over several lines",
       padded72("*"),
       "2\n14\n0\n3, 6 ,8\n1\t10 0\n",
       kAllScores,
       {},
       {2, 14, 0}},
      // The slash leaves x(3) = 8 from sample 2: category 6, score 5.
      {"a slash ends the record early",
       "*",
       "2 14 0\n3 6 8\n1 10 /\n",
       {2.0f, 11.0f, 0.5f + 10.0f, 3.25f, -2.75f, -0.5f + 1.25f},
       {},
       {2, 14, 0}},
      // (The list-directed check read takes its third value from line 2.)
      {"layout, a blank field reads 0", padded72("(3F4.0)"), "   2  14\n   3   6   8\n   1  10   0\n", kAllScores, {},
       {2, 14, 3}},
      {"layout, a record over two lines",
       padded72("(2F4.0/F4.0)"),
       "   2  14\n   0\n   3   6\n   8\n   1  10\n    \n",
       kAllScores,
       {},
       {2, 14, 0}},
      {"category error stops without rewinding",
       "*",
       "2 14 0\n3 6 9\n1 10 0\n",
       {2.0f, U, U, 3.25f, U, U},
       {" DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= 2 ITEM= 3 VALUE=  9."},
       {1, 10, 0}},
      {"a value must equal its category value exactly",
       "*",
       "2.0001 14 0\n3 6 8\n1 10 0\n",
       {U, U, U, U, U, U},
       // 2.0001 is held as 2.0000998973846436, the nearest 32-bit real.
       {" DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= 1 ITEM= 1 VALUE=  2.0000999"},
       {3, 6, 8}},
      {"list-directed read error rewinds",
       "*",
       "2 14 0\n3 x 8\n1 10 0\n",
       {2.0f, U, U, 3.25f, U, U},
       {" DSSSCR: READ ERROR SAMPLE= 2"},
       {2, 14, 0}},
      {"layout read error rewinds",
       padded72("(3F4.0)"),
       "   2  14   0\n   3   x   8\n   1  10   0\n",
       {2.0f, U, U, 3.25f, U, U},
       {" DSSSCR: READ ERROR SAMPLE= 2"},
       {2, 14, 0}},
      {"last record without a line feed",
       "*",
       "2 14 0\n3 6 8\n1 10 0",
       {2.0f, 11.0f, U, 3.25f, -2.75f, U},
       {" DSSSCR: READ ERROR SAMPLE= 3"},
       {2, 14, 0}},
      {"last laid-out record without a line feed",
       padded72("(3F4.0)"),
       "   2  14   0\n   3   6   8\n   1  10   0",
       {2.0f, 11.0f, U, 3.25f, -2.75f, U},
       {" DSSSCR: READ ERROR SAMPLE= 3"},
       {2, 14, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raw_data(c.data);
    ThreeItems t;
    const layout::UserFormat f(c.layout);
    t.run(f);
    EXPECT_EQ(t.scores(), c.scores);
    expect_lines(lines_of(log), c.messages);
    EXPECT_TRUE(take_lines().empty());

    float next[3] = {0, 0, 0};
    ASSERT_EQ(layout::read_list(kRaw, {layout::RealsOut(reinterpret_cast<unsigned char*>(next), 3)}, {}),
              layout::Status::Ok);
    EXPECT_EQ(std::vector<float>(next, next + 3), c.next);
    layout::close(kRaw);
  }
}

// The raw data file must fit the results: a list-directed record ends with
// its last value at the end of a line (as the analysis program frames the
// same file), and the file holds no record beyond the n samples. A record
// that leaves values over is found as it is read and refused before any
// other fault of the file; the record buffer, the categories and the
// standard deviations are then as they were (the scores of the samples
// before it are made, and not kept by the caller). Further records are
// found after the n records were read. A laid-out record takes the
// layout's fields and nothing else of its lines, as in the analysis.
TEST_F(ScoresTest, RawDataThatDoesNotFitTheResultsIsRefused) {
  const std::string kOver = " DSSSCR: RECORD OF SAMPLE ";
  const std::string kHolds = ": A RECORD HOLDS THE 3 VALUES OF THE ITEMS AND ENDS AT THE END OF A LINE";
  const std::string kMore = " DSSSCR: THE RAW DATA FILE HOLDS MORE RECORDS THAN THE N SAMPLES OF THE RESULT FILE";
  const std::vector<float> kNone = {U, U, U, U, U, U};
  std::string fifty;
  for (int k = 0; k < 50; ++k) fifty += "2 14 0\n";
  struct Case {
    const char* name;
    std::string layout;
    std::string data;
    bool whole;
    std::vector<float> scores;
    std::vector<std::string> messages;
  };
  // The scores of the first sample, and of the first two (by hand above).
  const std::vector<float> kFirst = {2.0f, U, U, 3.25f, U, U};
  const std::vector<float> kFirstTwo = {2.0f, 11.0f, U, 3.25f, -2.75f, U};
  const std::vector<Case> cases = {
      {"one more value on every line", "*", "2 14 0 1\n3 6 8 1\n1 10 0 1\n", false, kNone,
       {kOver + "1 LEAVES 1 VALUE OVER ON LINE 1" + kHolds}},
      {"two more values on the second record", "*", "2 14 0\n3 6 8 7 7\n1 10 0\n", false, kFirst,
       {kOver + "2 LEAVES 2 VALUES OVER ON LINE 2" + kHolds}},
      {"values over on the last line of a record of three lines", "*", "2\n14\n0 5\n3 6 8\n1 10 0\n", false, kNone,
       {kOver + "1 LEAVES 1 VALUE OVER ON LINE 3" + kHolds}},
      {"the copies of a repeat beyond the record", "*", "2 14 0\n3 6 8\n1 10 2*0\n", false, kFirstTwo,
       {kOver + "3 LEAVES 1 VALUE OVER ON LINE 3" + kHolds}},
      {"a value after a carriage return", "*", "2 14 0\r5\n3 6 8\n1 10 0\n", false, kNone,
       {kOver + "1 LEAVES 1 VALUE OVER ON LINE 1" + kHolds}},
      // The framing of the whole file comes before the other faults of its
      // records: a value that is no category (sample 2), a record that
      // cannot be read, values over in a record that cannot be read, the
      // end of the file inside a record.
      {"values over after a category error", "*", "2 14 0\n3 6 9\n1 10 0 5\n", false, kFirst,
       {kOver + "3 LEAVES 1 VALUE OVER ON LINE 3" + kHolds}},
      {"values over after a read error", "*", "2 14 0\n3 x 8\n1 10 0 5\n", false, kFirst,
       {kOver + "3 LEAVES 1 VALUE OVER ON LINE 3" + kHolds}},
      {"values over in a record that cannot be read", "*", "2 14 0\n3 x 8 5\n1 10 0\n", false, kFirst,
       {kOver + "2 LEAVES 1 VALUE OVER ON LINE 2" + kHolds}},
      {"values over before the file ends early", "*", "2 14 0\n3 6 8 5 5 5\n1\n", false, kFirst,
       {kOver + "2 LEAVES 3 VALUES OVER ON LINE 2" + kHolds}},
      {"an empty value after the record", "*", "2 14 0,,\n3 6 8\n1 10 0\n", false, kNone,
       {kOver + "1 LEAVES 1 VALUE OVER ON LINE 1" + kHolds}},
      {"values over before a slash", "*", "2 14 0 9 / 8\n3 6 8\n1 10 0\n", false, kNone,
       {kOver + "1 LEAVES 1 VALUE OVER ON LINE 1" + kHolds}},
      {"one more record", "*", "2 14 0\n3 6 8\n1 10 0\n4 4 4\n", false, kAllScores, {kMore}},
      {"fifty more records after blank lines", "*", "2 14 0\n3 6 8\n1 10 0\n\n   \n" + fifty, false, kAllScores,
       {kMore}},
      {"one more laid-out record", padded72("(3F4.0)"), "   2  14   0\n   3   6   8\n   1  10   0\n   1  10   0\n",
       false, kAllScores, {kMore}},
      // Records that fit.
      {"a comma after the last value", "*", "2 14 0,\n3,6,8,\n1 10 0 ,\n", true, kAllScores, {}},
      {"CR LF line ends", "*", "2 14 0\r\n3 6 8 \r\n1 10 0,\r\n", true, kAllScores, {}},
      {"a slash and a note after the last value", "*", "2 14 0 / first\n3 6 8/\n1 10 0\n", true, kAllScores, {}},
      {"a repeat that fills the record", "*", "2 14 0\n3 6 8\n1*1 10 0\n", true, kAllScores, {}},
      {"records over several lines, blank lines after the last", "*", "2\n14 0\n3 6\n8\n1 10\n0\n\n  \n", true,
       kAllScores, {}},
      {"a laid-out record reads its fields only", padded72("(3F4.0)"),
       "   2  14   0   5\n   3   6   8   5\n   1  10   0   5\n", true, kAllScores, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raw_data(c.data);
    ThreeItems t;
    EXPECT_EQ(t.run(layout::UserFormat(c.layout)), c.whole);
    EXPECT_EQ(t.scores(), c.scores);
    if (!c.messages.empty() && c.messages[0].starts_with(kOver)) {
      // As the fixture made them.
      EXPECT_EQ((std::vector<float>{t.x.get(1), t.x.get(2), t.x.get(3)}), (std::vector<float>{0, 0, 0}));
      EXPECT_EQ((std::vector<int32_t>{t.cat.get(1), t.cat.get(2), t.cat.get(3)}), (std::vector<int32_t>{-7, -7, -7}));
      EXPECT_EQ(t.sd.get(1), 0.0f);
    }
    expect_lines(lines_of(log), c.messages);
    EXPECT_TRUE(take_lines().empty());
    // The unit is left at the file's start for the next score step.
    float next[3] = {0, 0, 0};
    const layout::Status first =
        c.layout == "*" ? layout::read_list(kRaw, {layout::RealsOut(reinterpret_cast<unsigned char*>(next), 3)}, {})
                        : layout::read(kRaw, layout::UserFormat(c.layout),
                                       {layout::RealsOut(reinterpret_cast<unsigned char*>(next), 3)}, {});
    ASSERT_EQ(first, layout::Status::Ok);
    EXPECT_EQ(next[0], 2.0f);
    layout::close(kRaw);
  }
}

// What the list-directed reads find of a record's last line and what the
// framing scan of the whole file refuses agree: a first record followed by
// every rest of line of up to four characters (blanks, commas, slashes,
// values, carriage returns, repeats, other characters) is refused with the
// same message as when the second record holds a value that is no
// category, which has the whole file scanned before that is reported.
TEST_F(ScoresTest, TheReadsFindEveryRecordTheFramingScanRefuses) {
  const std::string kOver = " DSSSCR: RECORD OF SAMPLE ";
  const auto framing = [&](const std::string& text) {
    layout::feed(kRaw, text);
    ThreeItems t;
    t.run(layout::UserFormat("*"));
    const std::vector<std::string> lines = lines_of(log);
    return !lines.empty() && lines[0].starts_with(kOver) ? lines[0] : std::string();
  };
  const std::string alphabet = " ,/7\r*x";
  std::vector<std::string> rests = {""};
  for (size_t from = 0; rests.back().size() < 4; ) {
    const size_t end = rests.size();
    for (size_t i = from; i < end; ++i)
      for (const char c : alphabet) rests.push_back(rests[i] + c);
    from = end;
  }
  int refused = 0;
  // Records of three values; the last ended by an empty value in the third.
  for (const std::string first : {"2 14 0", "2\n14 0", "2 14 ,"}) {
    for (const std::string& rest : rests) {
      SCOPED_TRACE("first record [" + first + rest + "]");
      const std::string message = framing(first + rest + "\n3 6 8\n1 10 0\n");
      EXPECT_EQ(message, framing(first + rest + "\n3 6 9\n1 10 0\n"));
      refused += !message.empty();
    }
  }
  // Both outcomes are among them.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, static_cast<int>(3 * rests.size()));
}

TEST_F(ScoresTest, CompleteRunLeavesCategoriesDeviationsAndRewinds) {
  raw_data("2 14 0\n3 6 8\n1 10 0\n");
  ThreeItems t;
  const layout::UserFormat f("*");
  t.run(f);
  EXPECT_EQ(t.sd.get(1), 2.0f);
  EXPECT_EQ(t.cat.get(1), 1);
  EXPECT_EQ(t.cat.get(2), -7);  // numerical items get no category
  EXPECT_EQ(t.cat.get(3), 4);
  EXPECT_EQ(t.x.get(2), 10.0f);

  // A second run reads the file from its start again.
  for (int k = 1; k <= 6; ++k) t.sc.set(k, 0.0f);
  t.run(f);
  EXPECT_EQ(t.scores(), kAllScores);
  EXPECT_TRUE(lines_of(log).empty());
}

TEST_F(ScoresTest, NumericalItemOfVarianceZeroAddsNothing) {
  raw_data("2 14 0\n3 6 8\n1 10 0\n");
  ThreeItems t;
  t.vr.set(1, 0.0f);
  t.run(layout::UserFormat("*"));
  EXPECT_EQ(t.sd.get(1), 0.0f);
  // The scores above without the numerical item's terms.
  EXPECT_EQ(t.scores(), (std::vector<float>{1.0f, 12.0f, 2.5f, 1.25f, -0.75f, -0.25f}));
}

TEST_F(ScoresTest, HeaderLinesAndMissingCodes) {
  // Missing codes: 9 for item 1 and -1 for item 2 (PASSIVE: no
  // contribution), 8 for item 3 (EXTRA: an ordinary category, here
  // category 6, score 5). Scores by hand as for ThreeItems, without the
  // missing terms:
  //   (9, 14, 0): d1 0 + 1 + 2 = 3,   d2 0 + 2 + 0.25 = 2.25
  //   (3, -1, 8): d1 2 + 0 + 10 = 12, d2 -2 + 0 + 1.25 = -0.75
  //   (1, 10, 0): d1 0.5 + 0 + 2 = 2.5, d2 -0.5 + 0 + 0.25 = -0.25
  struct Case {
    const char* name;
    std::string layout;
    int32_t nhead;
    std::vector<int32_t> mist;
    std::string data;
    std::vector<float> scores;
    std::vector<std::string> messages;
  };
  const std::vector<float> kMissing = {3.0f, 12.0f, 2.5f, 2.25f, -0.75f, -0.25f};
  const std::vector<Case> cases = {
      {"list-directed, two header lines", "*", 2, {1, 1, 2}, "popul age x\n\n9 14 0\n3 -1 8\n1 10 0\n", kMissing, {}},
      // The lines are counted from the file's first, header lines too.
      {"two header lines, values over on the second record", "*", 2, {1, 1, 2},
       "popul age x\n\n9 14 0\n3 -1 8 4\n1 10 0\n", {3.0f, U, U, 2.25f, U, U},
       {" DSSSCR: RECORD OF SAMPLE 2 LEAVES 1 VALUE OVER ON LINE 4: A RECORD HOLDS THE 3 VALUES OF THE ITEMS AND "
        "ENDS AT THE END OF A LINE"}},
      {"layout, one header line", padded72("(3F4.0)"), 1, {1, 1, 2},
       "   a   b   c\n   9  14   0\n   3  -1   8\n   1  10   0\n", kMissing, {}},
      {"no header lines", "*", 0, {1, 1, 2}, "9 14 0\n3 -1 8\n1 10 0\n", kMissing, {}},
      // 9 is a code of item 1 only: in item 3 it is still no category.
      {"another item's code is a category error", "*", 0, {1, 1, 2}, "2 14 0\n3 6 9\n1 10 0\n",
       {2.0f, U, U, 3.25f, U, U}, {" DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= 2 ITEM= 3 VALUE=  9."}},
      // An item without a missing treatment keeps the category check.
      {"codes of an item without treatment", "*", 0, {0, 1, 2}, "9 14 0\n3 -1 8\n1 10 0\n",
       {U, U, U, U, U, U}, {" DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= 1 ITEM= 1 VALUE=  9."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raw_data(c.data);
    ThreeItems t;
    IntBuffer mist = {c.mist[0], c.mist[1], c.mist[2]}, misk = {1, 2, 3};
    RealBuffer misc = {9.0f, -1.0f, 8.0f};
    const writers::RawCodes codes{c.nhead, mist.view(), misk.view(), misc.view()};
    writers::dssscr(kRaw, kLog, layout::UserFormat(c.layout), t.n, t.nitem, 6, t.nnum, t.ndim, t.lev.view(),
                    t.last.view(), t.numx.view(), t.val.view(), t.s.view(), t.w.view(), t.x.view(), t.cat.view(),
                    t.mean.view(), t.vr.view(), t.sd.view(), t.sc.view(), codes);
    EXPECT_EQ(t.scores(), c.scores);
    expect_lines(lines_of(log), c.messages);
    layout::close(kRaw);
  }
  // Header lines that fill the whole file: the end of the raw data file.
  raw_data("a b c\n");
  ThreeItems t;
  IntBuffer mist(3), misk(3);
  RealBuffer misc(1);
  const writers::RawCodes codes{2, mist.view(), misk.view(), misc.view()};
  EXPECT_THROW(writers::dssscr(kRaw, kLog, layout::UserFormat("*"), t.n, t.nitem, 6, t.nnum, t.ndim, t.lev.view(),
                               t.last.view(), t.numx.view(), t.val.view(), t.s.view(), t.w.view(), t.x.view(),
                               t.cat.view(), t.mean.view(), t.vr.view(), t.sd.view(), t.sc.view(), codes),
               layout::FatalError);
}

TEST_F(ScoresTest, FewerRecordsThanSamplesIsFatal) {
  raw_data("2 14 0\n");
  ThreeItems t;
  EXPECT_THROW(t.run(layout::UserFormat("*")), layout::FatalError);
}

TEST_F(ScoresTest, TermsAndSumsInDoublePrecision) {
  // Three categorical items of one category each, weights 1: in 32-bit
  // sums 2^24 + 1 + 1 would stay 2^24; the score is 2^24 + 2.
  {
    raw_data("1 1 1\n");
    IntBuffer lev = {0, 0, 0}, last = {1, 2, 3}, numx(3), cat(3);
    RealBuffer val = {1.0f, 1.0f, 1.0f}, s = {16777216.0f, 1.0f, 1.0f}, w = {1.0f, 1.0f, 1.0f};
    RealBuffer x(3), mean(1), vr(1), sd(1), sc(1);
    writers::dssscr(kRaw, kLog, layout::UserFormat("*"), 1, 3, 3, 0, 1, lev.view(), last.view(), numx.view(),
                    val.view(), s.view(), w.view(), x.view(), cat.view(), mean.view(), vr.view(), sd.view(),
                    sc.view());
    EXPECT_EQ(sc.get(1), 16777218.0f);
    layout::close(kRaw);
  }
  // Two numerical items: (1 - 1e-8) + (-1 - 0) is -1e-8 in double, while
  // 1 - 1e-8 rounds to 1 in 32 bits and the sum would be 0.
  {
    raw_data("1 -1\n");
    IntBuffer lev = {2, 2}, last = {0, 0}, numx = {1, 2}, cat(2);
    RealBuffer val(1), s(1), w = {1.0f, 1.0f}, x(2), mean = {1e-8f, 0.0f}, vr = {1.0f, 1.0f}, sd(2), sc(1);
    writers::dssscr(kRaw, kLog, layout::UserFormat("*"), 1, 2, 0, 2, 1, lev.view(), last.view(), numx.view(),
                    val.view(), s.view(), w.view(), x.view(), cat.view(), mean.view(), vr.view(), sd.view(),
                    sc.view());
    EXPECT_EQ(sc.get(1), -1e-8f);
  }
}

TEST_F(ScoresTest, CategoriesThatAreNoWholeCodes) {
  // One categorical item of categories 1 to 4 (values 0.5, -0, 2.5, 0;
  // scores 1, 2, 3, 4) and one dimension of weight 2: -0 and 0 read from
  // the file both equal the values -0 and 0, and the later category wins.
  // The fifth record's 1 is no category.
  raw_data("0.5\n-0.0\n0\n2.5\n1\n");
  IntBuffer lev = {1}, last = {4}, numx(1), cat(1);
  RealBuffer val = {0.5f, -0.0f, 2.5f, 0.0f}, s = {1.0f, 2.0f, 3.0f, 4.0f}, w = {2.0f};
  RealBuffer x(1), mean(1), vr(1), sd(1), sc(5);
  for (int k = 1; k <= 5; ++k) sc.set(k, U);
  writers::dssscr(kRaw, kLog, layout::UserFormat("*"), 5, 1, 4, 0, 1, lev.view(), last.view(), numx.view(),
                  val.view(), s.view(), w.view(), x.view(), cat.view(), mean.view(), vr.view(), sd.view(), sc.view());
  std::vector<float> scores;
  for (int k = 1; k <= 5; ++k) scores.push_back(sc.get(k));
  EXPECT_EQ(scores, (std::vector<float>{2.0f, 8.0f, 8.0f, 6.0f, U}));
  expect_lines(lines_of(log), {" DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= 5 ITEM= 1 VALUE=  1."});
  layout::close(kRaw);
}

TEST_F(ScoresTest, CategoryRangeBeyondTheValuesThrowsBeforeAnyRecord) {
  // Item 3's categories 4 to 7 with six category values.
  raw_data("2 14 0\n3 6 8\n1 10 0\n");
  ThreeItems t;
  t.last.set(3, 7);
  EXPECT_THROW(t.run(layout::UserFormat("*")), std::out_of_range);
  EXPECT_EQ(t.scores(), (std::vector<float>(6, U)));
  layout::close(kRaw);
}

// Sums that cancel show the order of the items and of a term's operations:
// 1 + 2^60 is 2^60 in double, so 1, 2^60, -2^60 in that order sum to 0 (in
// reverse order to 1); and (x - mean) x weight / sd is (3 x 0.1f) / 7, not
// 3 x (0.1f / 7), which differs in its last bit, as the residual after
// cancelling its 32-bit rounding shows.
TEST_F(ScoresTest, CancellingSumsKeepTheItemAndTermOrder) {
  const double t = (3.0 * static_cast<double>(0.1f)) / 7.0;
  const float residual = static_cast<float>(t + static_cast<double>(-static_cast<float>(t)));
  ASSERT_NE(residual, static_cast<float>(3.0 * (static_cast<double>(0.1f) / 7.0) +
                                         static_cast<double>(-static_cast<float>(t))));
  struct Case {
    const char* name;
    std::vector<int32_t> lev;      // 1 categorical (one category of value 1), 2 numerical
    std::vector<float> s, w;       // per item: the quantification (categorical), the weight
    std::string data;
    float score;
  };
  constexpr float k60 = 1152921504606846976.0f;  // 2^60
  const std::vector<Case> cases = {
      {"three categorical items", {1, 1, 1}, {1.0f, k60, -k60}, {1, 1, 1}, "1 1 1\n", 0.0f},
      // The numerical item (x 4, mean 1, sd 1) adds 3 before the others.
      {"a numerical item first", {2, 1, 1}, {0.0f, k60, -k60}, {1, 1, 1}, "4 1 1\n", 0.0f},
      // The numerical item: x 4, mean 1, sd 7, weight 0.1f.
      {"a numerical term then its rounding", {2, 1}, {0.0f, -static_cast<float>(t)}, {0.1f, 1}, "4 1\n", residual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raw_data(c.data);
    const int32_t nitem = static_cast<int32_t>(c.lev.size());
    IntBuffer lev(nitem), last(nitem), numx(nitem), cat(nitem);
    RealBuffer val(nitem), s(nitem), w(nitem), x(nitem), mean(nitem), vr(nitem), sd(nitem), sc(1);
    int32_t ncat = 0, nnum = 0;
    for (int32_t j = 1; j <= nitem; ++j) {
      lev.set(j, c.lev[static_cast<size_t>(j - 1)]);
      w.set(j, c.w[static_cast<size_t>(j - 1)]);
      if (lev.get(j) == 1) {
        ++ncat;
        val.set(ncat, 1.0f);
        s.set(ncat, c.s[static_cast<size_t>(j - 1)]);
      } else {
        ++nnum;
        numx.set(j, nnum);
        mean.set(nnum, 1.0f);
        vr.set(nnum, nitem == 2 ? 49.0f : 1.0f);
      }
      last.set(j, ncat);
    }
    writers::dssscr(kRaw, kLog, layout::UserFormat("*"), 1, nitem, ncat, nnum, 1, lev.view(), last.view(),
                    numx.view(), val.view(), s.view(), w.view(), x.view(), cat.view(), mean.view(), vr.view(),
                    sd.view(), sc.view());
    EXPECT_EQ(std::bit_cast<uint32_t>(sc.get(1)), std::bit_cast<uint32_t>(c.score)) << sc.get(1);
    EXPECT_TRUE(lines_of(log).empty());
    layout::close(kRaw);
  }
}

class ScoresSumsTest : public ScoresTest {
 protected:
  // The check of MatchesThePlainSumsBitForBit on nine items of the given
  // categories and levels (2: numerical) and ndim dimensions.
  void check_plain_sums(const std::vector<std::vector<float>>& cats, const std::vector<int32_t>& levels,
                        int32_t ndim);
};

void ScoresSumsTest::check_plain_sums(const std::vector<std::vector<float>>& cats,
                                      const std::vector<int32_t>& levels, int32_t ndim) {
  constexpr int32_t n = 300, nitem = 9;
  const int32_t nnum = static_cast<int32_t>(std::count(levels.begin(), levels.end(), 2));
  IntBuffer lev(nitem), last(nitem), numx(nitem), cat(nitem);
  std::vector<float> values;
  int32_t m = 0;
  for (int32_t j = 1; j <= nitem; ++j) {
    lev.set(j, levels[static_cast<size_t>(j - 1)]);
    for (const float v : cats[static_cast<size_t>(j - 1)]) values.push_back(v);
    last.set(j, static_cast<int32_t>(values.size()));
    numx.set(j, lev.get(j) > 1 ? ++m : 0);
  }
  const int32_t ncat = static_cast<int32_t>(values.size());
  RealBuffer val(ncat), s(ncat), w(nitem * ndim), x(nitem), mean(std::max(nnum, 1)), vr(std::max(nnum, 1)),
      sd(std::max(nnum, 1)), sc(n * ndim);
  uint32_t seed = 2024;
  const auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  const auto real = [&](float scale) { return scale * (static_cast<float>(next(200001)) / 100000.0f - 1.0f); };
  for (int32_t c = 1; c <= ncat; ++c) {
    val.set(c, values[static_cast<size_t>(c - 1)]);
    s.set(c, real(3.0f));
  }
  for (int32_t k = 1; k <= nitem * ndim; ++k) w.set(k, real(1.0f));
  for (int32_t k = 1; k <= nnum; ++k) {
    mean.set(k, real(50.0f));
    vr.set(k, k == 2 ? 0.0f : 1.0f + real(0.9f) * 10.0f);  // the item 5 of the mixed set
  }
  IntBuffer mist = {0, 0, 0, 0, 0, 1, 1, 0, 0}, misk = {0, 0, 0, 0, 0, 2, 3, 3, 3};
  RealBuffer misc = {8.0f, 9.0f, -1.0f};
  writers::RawCodes codes{0, mist.view(), misk.view(), misc.view()};
  codes.skip = {0, 0, 0, 1, 0, 0, 0, 0, 0};

  // The samples, written with nine digits so that they read back exactly.
  std::vector<float> data(static_cast<size_t>(n * nitem));
  std::string text;
  char field[32];
  for (int32_t t = 0; t < n; ++t) {
    for (int32_t j = 1; j <= nitem; ++j) {
      const std::vector<float>& own = cats[static_cast<size_t>(j - 1)];
      float v;
      if (j == 4) {
        v = 12345.0f;  // no category: skipped all the same
      } else if (j == 6 && next(4) == 0) {
        v = next(2) == 0 ? 8.0f : 9.0f;
      } else if (j == 7 && next(4) == 0) {
        v = -1.0f;
      } else if (!own.empty()) {
        v = own[next(static_cast<uint32_t>(own.size()))];
      } else {
        v = real(100.0f);
      }
      data[static_cast<size_t>(t * nitem + j - 1)] = v;
      std::snprintf(field, sizeof field, "%.9g ", static_cast<double>(v));
      text += field;
    }
    text += "\n";
  }
  raw_data(text);
  writers::dssscr(kRaw, kLog, layout::UserFormat("*"), n, nitem, ncat, nnum, ndim, lev.view(), last.view(),
                  numx.view(), val.view(), s.view(), w.view(), x.view(), cat.view(), mean.view(), vr.view(),
                  sd.view(), sc.view(), codes);
  EXPECT_TRUE(lines_of(log).empty());

  const auto passive = [&](int32_t j, float v) {
    return (j == 6 && (v == 8.0f || v == 9.0f)) || (j == 7 && v == -1.0f);
  };
  int32_t differ = 0;
  for (int32_t t = 1; t <= n; ++t) {
    for (int32_t d = 1; d <= ndim; ++d) {
      double sum = 0.0;
      for (int32_t j = 1; j <= nitem; ++j) {
        const float v = data[static_cast<size_t>((t - 1) * nitem + j - 1)];
        if (j == 4 || passive(j, v)) continue;
        const double weight = w.view().at(j, d, nitem);
        if (lev.get(j) <= 1) {
          int32_t c = 0;
          for (int32_t k = j == 1 ? 1 : last.get(j - 1) + 1; k <= last.get(j); ++k)
            if (val.get(k) == v) c = k;
          sum += weight * static_cast<double>(s.get(c));
        } else {
          const int32_t k = numx.get(j);
          if (vr.get(k) == 0.0f) continue;
          sum += (static_cast<double>(v) - static_cast<double>(mean.get(k))) * weight /
                 static_cast<double>(std::sqrt(vr.get(k)));
        }
      }
      const float expect = static_cast<float>(sum);
      if (std::bit_cast<uint32_t>(sc.view().at(t, d, n)) != std::bit_cast<uint32_t>(expect) && ++differ <= 5) {
        ADD_FAILURE() << "sample " << t << " dimension " << d << ": " << sc.view().at(t, d, n) << " not " << expect;
      }
    }
  }
  EXPECT_EQ(differ, 0);
  layout::close(kRaw);
}

// Every dimension's score is the sum over the items in their order, each
// term and the sum in double, rounded once to a 32-bit real: checked bit for
// bit on random samples of every kind of item, against the sums made here
// the plain way. Items of the mixed set: 1 codes 1..5; 2 numerical; 3
// fractional category values; 4 read but skipped; 5 numerical of variance
// 0; 6 categorical with PASSIVE codes 8 and 9; 7 numerical with PASSIVE code
// -1; 8 codes 3..5; 9 numerical. The set of categorical items alone has the
// same skipped item and PASSIVE codes (its scores are sums of category rows
// alone). Dimensions: a block of four and a part block, one part block,
// four whole blocks, and more than four blocks.
TEST_F(ScoresSumsTest, MatchesThePlainSumsBitForBit) {
  struct Items {
    std::vector<std::vector<float>> cats;
    std::vector<int32_t> levels;
  };
  const Items mixed = {{{1, 2, 3, 4, 5}, {}, {0.1f, -2.75f, 1e-3f, 0.0f}, {}, {}, {1, 2}, {}, {3, 4, 5}, {}},
                       {1, 2, 1, 1, 2, 1, 2, 1, 2}};
  const Items categorical = {
      {{1, 2, 3, 4, 5}, {1, 2, 3}, {0.1f, -2.75f, 1e-3f, 0.0f}, {}, {2, 3, 4}, {1, 2}, {7}, {3, 4, 5}, {1, 2}},
      {1, 1, 1, 1, 1, 1, 1, 1, 1}};
  const struct {
    const Items* items;
    int32_t ndim;
  } cases[] = {{&mixed, 7}, {&categorical, 7}, {&categorical, 3}, {&categorical, 16}, {&categorical, 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.items == &mixed ? "mixed" : "categorical") << " items, " << c.ndim
                                    << " dimensions");
    check_plain_sums(c.items->cats, c.items->levels, c.ndim);
  }
}

TEST_F(ScoresTest, ItemWeightsFromComponentVectors) {
  // Variable 1 has item 1; variable 2 has items 2 (reversed) and 3; item 4
  // names variable 3 and item 5 variable 0, outside 1..2: they keep 9.
  IntBuffer var = {1, 2, 2, 3, 0};
  RealBuffer g = {0.6f, -0.8f, 0.5f, 0.1f};  // g(1,1), g(2,1), g(1,2), g(2,2)
  RealBuffer rev = {1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
  RealBuffer w(10);
  for (int k = 1; k <= 10; ++k) w.set(k, 9.0f);
  writers::dssetx(2, 2, 5, var.view(), g.view(), w.view(), rev.view());
  const auto at = [&](int i, int d) { return w.view().at(i, d, 5); };
  EXPECT_EQ(at(1, 1), 0.6f);
  EXPECT_EQ(at(1, 2), 0.5f);
  // Divided by the square root of 2, the count of items of variable 2.
  EXPECT_FLOAT_EQ(at(2, 1), 0.56568542f);
  EXPECT_FLOAT_EQ(at(3, 1), -0.56568542f);
  EXPECT_FLOAT_EQ(at(2, 2), -0.070710678f);
  EXPECT_FLOAT_EQ(at(3, 2), 0.070710678f);
  for (int d = 1; d <= 2; ++d) {
    EXPECT_EQ(at(4, d), 9.0f);
    EXPECT_EQ(at(5, d), 9.0f);
  }
}

TEST_F(ScoresTest, OutputFileRowsAndLowerTriangle) {
  // a(i, j) = 10 i + j with leading dimension 3.
  RealBuffer a(36);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 12; ++j) a.view().put(i, j, 3, static_cast<float>(10 * i + j));
  }
  struct Case {
    const char* name;
    std::string layout;
    int nrow, ncol, option;
    std::vector<std::string> file;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"rows continue in lines of ten",
       padded72("(10F12.5)"),
       2,
       12,
       1,
       {"    11.00000    12.00000    13.00000    14.00000    15.00000    16.00000    17.00000    18.00000"
        "    19.00000    20.00000",
        "    21.00000    22.00000",
        "    21.00000    22.00000    23.00000    24.00000    25.00000    26.00000    27.00000    28.00000"
        "    29.00000    30.00000",
        "    31.00000    32.00000"},
       {}},
      {"lower triangle",
       padded72("(10F12.5)"),
       3,
       3,
       2,
       {"    11.00000", "    21.00000    22.00000", "    31.00000    32.00000    33.00000"},
       {}},
      {"the user's layout", "(1X,3F6.1)", 2, 2, 1, {"   11.0  12.0", "   21.0  22.0"}, {}},
      {"no columns: an empty line a row", padded72("(10F12.5)"), 2, 0, 1, {"", ""}, {}},
      {"option 0", padded72("(10F12.5)"), 2, 2, 0, {}, {" DSDOUT: OPTION ERROR. WRITE NOTHING."}},
      {"option 3", padded72("(10F12.5)"), 2, 2, 3, {}, {" DSDOUT: OPTION ERROR. WRITE NOTHING."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writers::dsdout(kLog, kFile, layout::UserFormat(c.layout), 3, c.nrow, c.ncol, a.view(), c.option);
    expect_lines(lines_of(file), c.file);
    expect_lines(lines_of(log), c.log);
  }
}

// A row of the output file goes to the layout as one run of values; the
// layout must take it as it takes the values one by one: reversion, groups,
// texts, the colon, the sign and scale settings and asterisks alike.
TEST_F(ScoresTest, OutputRowAsOneRunIsWrittenAsSeparateValues) {
  const std::vector<std::string> layouts = {
      "(10F12.5)", "(3F8.2)", "(1X,3F6.1)", "(' <',F6.1,'>',SP,2F6.1)", "(2(F6.1,1X),'|')",
      "(F6.1/(2F7.2))", "(F6.1,:,' after',F6.1)", "(1P,3E12.4)", "(2G12.4)", "(3F5.1,T2,'x',TL1,F4.0)",
      "(-1P,F8.3,0P,F8.3)"};
  const std::vector<float> values = {1.5f, -2.25f, 0.0f, 1234.5f, 1e-3f, -0.0f, 1e9f, 99.99f, -7.0f, 0.125f,
                                     3.0e-7f, 42.0f};
  for (const std::string& text : layouts) {
    const layout::Format f(text);
    for (size_t cols = 1; cols <= values.size(); ++cols) {
      SCOPED_TRACE(text + " with " + std::to_string(cols) + " values");
      std::vector<layout::Arg> single;
      for (size_t j = 0; j < cols; ++j) single.push_back(layout::R(values[j]));
      const layout::Arg run[] = {
          layout::Reals(reinterpret_cast<const unsigned char*>(values.data()), static_cast<int32_t>(cols))};
      EXPECT_EQ(layout::format_to_string(f, run), layout::format_to_string(f, single));
    }
  }
  // Through dsdout, by hand: SP holds to the end of a row's write (also
  // into its second line), and a new row starts without it.
  RealBuffer a(8);
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 4; ++j) a.view().put(i, j, 2, static_cast<float>(10 * i + j));
  }
  writers::dsdout(kLog, kFile, layout::UserFormat("(' <',F6.1,'>',SP,2F6.1)"), 2, 2, 4, a.view(), 1);
  expect_lines(lines_of(file), {" <  11.0> +12.0 +13.0", " < +14.0>", " <  21.0> +22.0 +23.0", " < +24.0>"});
  EXPECT_TRUE(lines_of(log).empty());
}

TEST_F(ScoresTest, OutputFileLayoutThatCannotBeParsedIsFatalAtTheFirstWrite) {
  RealBuffer a(4);
  const layout::UserFormat broken("(10F12.5");
  writers::dsdout(kLog, kFile, broken, 2, 0, 2, a.view(), 1);  // no row: nothing written, nothing parsed
  EXPECT_THROW(writers::dsdout(kLog, kFile, broken, 2, 2, 2, a.view(), 1), layout::FatalError);
}

TEST_F(ScoresTest, OutputFileBeyondTheMatrixThrows) {
  RealBuffer a(4);
  EXPECT_THROW(writers::dsdout(kLog, kFile, layout::UserFormat("(10F12.5)"), 2, 3, 2, a.view(), 1), std::out_of_range);
}

}  // namespace
