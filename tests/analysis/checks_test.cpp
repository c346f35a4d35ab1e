// The honesty checks of the analysis: the framing of list-directed records
// and the messages for bad values, records a layout cannot read, numerical
// items out of 32-bit scale, the room the report needs, and the notes on
// items.
#include <gtest/gtest.h>

#include <bit>

#include "analysis/input/checks.h"
#include "layout/layout.h"
#include "store/store.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;
namespace fs = std::filesystem;

class AnalysisChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_dir("checks");
    ASSERT_FALSE(dir_.empty());
    store::mxtclr(500000);
  }
  void TearDown() override {
    layout::reset_units();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Reads text as a data file; the error text, or "" when it was accepted.
  std::string read(const std::string& text, int32_t nitem, const std::string& format = "*", int32_t lines = 1) {
    write_file(dir_ / "f.txt", text);
    try {
      data_ = analysis::read_data(path("f.txt"), format, nitem, 0, lines);
      return "";
    } catch (const analysis::Error& e) {
      return e.what();
    }
  }
  // The message with {f} standing for the data file's path.
  std::string expand(const std::string& message) const {
    std::string m = message;
    const std::string key = "{f}";
    for (size_t at = m.find(key); at != std::string::npos; at = m.find(key, at)) m.replace(at, key.size(), path("f.txt"));
    return m;
  }

  fs::path dir_;
  RawData data_;
};

const std::string kGive = "GIVE EVERY VALUE, A MISSING ONE AS A NUMBER OF ITS OWN";
const std::string kEndAtLineEnd = " A RECORD, ENDING AT THE END OF A LINE; CHECK ITEMS AND THE FILE";

TEST_F(AnalysisChecks, ListRecordsThatBreakTheFramingAreRefused) {
  struct Case {
    const char* what;
    std::string text;
    int32_t nitem;
    std::string message;
    int32_t lines = 1;  // LINES
  };
  const Case cases[] = {
      {"nine values a line, ITEMS 10", "1 2 3 4 5 6 7 8 9\n9 8 7 6 5 4 3 2 1\n", 10,
       "DATA FILE {f}: RECORD 1 (LINES 1 TO 2) LEAVES 8 VALUES OVER ON LINE 2: THE LINES HOLD 9 AND 9, ITEMS "
       "EXPECTS 10 VALUES" + kEndAtLineEnd},
      {"a column dropped by ITEMS 8", "1 2 3 4 5 6 7 8 9\n", 8,
       "DATA FILE {f}: RECORD 1 (LINE 1) LEAVES 1 VALUE OVER ON LINE 1: THE LINE HOLDS 9, ITEMS EXPECTS 8 VALUES" +
           kEndAtLineEnd},
      {"a blank cell shifts the record", "1 2 3\n4 5\n6 7 8\n", 3,
       "DATA FILE {f}: RECORD 2 (LINES 2 TO 3) LEAVES 2 VALUES OVER ON LINE 3: THE LINES HOLD 2 AND 3, ITEMS "
       "EXPECTS 3 VALUES" + kEndAtLineEnd},
      {"a repeat past the record", "1 2 3\n4 3*5\n", 3,
       "DATA FILE {f}: RECORD 2 (LINE 2) LEAVES 1 VALUE OVER ON LINE 2: THE LINE HOLDS 4, ITEMS EXPECTS 3 VALUES" +
           kEndAtLineEnd},
      {"an empty value after the last", "1,2,3,,\n", 3,
       "DATA FILE {f}: RECORD 1 (LINE 1) LEAVES 1 VALUE OVER ON LINE 1: THE LINE HOLDS 4, ITEMS EXPECTS 3 VALUES" +
           kEndAtLineEnd},
      {"records of different lengths", "1 2\n3 4\n5 6 7 8\n", 4,
       "DATA FILE {f}: RECORD 2 TAKES LINE 3 (1 LINE), RECORD 1 TAKES 2 LINES: THE LINE HOLDS 4, ITEMS EXPECTS 4 "
       "VALUES; EVERY RECORD MUST TAKE THE SAME NUMBER OF LINES, CHECK ITEMS AND THE FILE", 2},
      {"an empty comma field", "1,2,3\n4,,6\n", 3,
       "DATA FILE {f}: RECORD 2, LINE 2: ITEM 2 IS EMPTY (A COMMA WITH NO VALUE BEFORE IT), ITEMS EXPECTS 3 "
       "VALUES: " + kGive},
      {"a leading comma", "1,2,3\n,5,6\n", 3,
       "DATA FILE {f}: RECORD 2, LINE 2: ITEM 1 IS EMPTY (A COMMA WITH NO VALUE BEFORE IT), ITEMS EXPECTS 3 "
       "VALUES: " + kGive},
      {"a repeat of no value", "1 2 3\n2* 3\n", 3,
       "DATA FILE {f}: RECORD 2, LINE 2: ITEM 1 IS EMPTY ('2*' REPEATS NO VALUE), ITEMS EXPECTS 3 VALUES: " + kGive},
      {"a slash before the last value", "1 2 3\n4 /\n", 3,
       "DATA FILE {f}: RECORD 2, LINE 2: A '/' ENDS THE RECORD AFTER 1 VALUE, ITEMS EXPECTS 3 VALUES: " + kGive},
      {"an empty line between records", "1 2 3\n\n4 5 6\n", 3,
       "DATA FILE {f}: LINE 2 BEFORE RECORD 2 IS EMPTY: EVERY RECORD MUST TAKE THE SAME NUMBER OF LINES; REMOVE "
       "THE EMPTY LINE OR GIVE ITS RECORD"},
      {"a carriage return inside a record", "1 2\r\n3 4\r\n", 4,
       "DATA FILE {f}: RECORD 1 GOES ON AFTER LINE 1, WHICH ENDS IN A CARRIAGE RETURN: SAVE THE FILE WITH PLAIN "
       "LINE FEEDS"},
      {"the file ends inside a record", "1 2 3\n4 5\n", 3,
       "DATA FILE {f}: RECORD 2 ENDS BEFORE ITS 3 VALUES: THE FILE ENDS AFTER 2 VALUES OF IT, ON LINE 2; ITEMS "
       "EXPECTS 3 VALUES A RECORD"},
      {"one item", "1\n2 3\n", 1,
       "DATA FILE {f}: RECORD 2 (LINE 2) LEAVES 1 VALUE OVER ON LINE 2: THE LINE HOLDS 2, ITEMS EXPECTS 1 VALUE" +
           kEndAtLineEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.text, c.nitem, "*", c.lines), expand(c.message));
  }
}

TEST_F(AnalysisChecks, BadValuesNameRecordItemAndText) {
  struct Case {
    std::string line2;  // the second record; the first is "1 2 3"
    std::string message;
  };
  const std::string head = "BAD RECORD 2 IN DATA FILE {f}: ";
  const Case cases[] = {
      {"4 NA 6", head + "ITEM 2 ON LINE 2 IS 'NA', NOT A NUMBER: " + kGive},
      {"4 . 6", head + "ITEM 2 ON LINE 2 IS '.', NOT A NUMBER: " + kGive},
      {"4 5 nan", head + "ITEM 3 ON LINE 2 IS 'nan', NOT A NUMBER: " + kGive},
      {"inf 5 6", head + "ITEM 1 ON LINE 2 IS 'inf', NOT A NUMBER: " + kGive},
      {"4 5 6x", head + "ITEM 3 ON LINE 2 IS '6x', NOT A NUMBER: " + kGive},
      {"4 1.2.3 6", head + "ITEM 2 ON LINE 2 IS '1.2.3', NOT A NUMBER: " + kGive},
      {"4 5 1E", head + "ITEM 3 ON LINE 2 IS '1E', NOT A NUMBER: " + kGive},
      {"4 '5' 6", head + "ITEM 2 ON LINE 2 IS ''5'', NOT A NUMBER: " + kGive},
      {"4 2*x", head + "ITEM 2 ON LINE 2 IS '2*x', NOT A NUMBER: " + kGive},
      {"0*5 6 7", head + "ITEM 1 ON LINE 2 IS '0*5', NOT A VALUE: A REPEAT r*v NEEDS A WHOLE NUMBER r ABOVE 0; " + kGive},
      {"4 1E39 6", head + "ITEM 2 ON LINE 2 IS '1E39', TOO LARGE FOR A 32-BIT REAL: RESCALE THE ITEM"},
      {"4 2*-1D40", head + "ITEM 2 ON LINE 2 IS '-1D40', TOO LARGE FOR A 32-BIT REAL: RESCALE THE ITEM"},
      {"4 5 " + std::string(45, '7') + "Q",
       head + "ITEM 3 ON LINE 2 IS '" + std::string(40, '7') + "...', NOT A NUMBER: " + kGive},
      // A number longer than the list-directed reader keeps whole (4096
      // characters), repeated or not.
      {"4 1" + std::string(4096, '0') + " 6",
       head + "ITEM 2 ON LINE 2 IS '1" + std::string(39, '0') + "...', A VALUE TOO LONG TO READ: WRITE IT SHORTER"},
      {"4 2*1" + std::string(4096, '0'),
       head + "ITEM 2 ON LINE 2 IS '2*1" + std::string(37, '0') + "...', A VALUE TOO LONG TO READ: WRITE IT SHORTER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line2);
    EXPECT_EQ(read("1 2 3\n" + c.line2 + "\n", 3), expand(c.message));
  }
}

// Header lines are skipped whole, whatever they hold; the records after them
// are framed as without them, and the messages count the file's lines.
TEST_F(AnalysisChecks, HeaderLinesComeBeforeFramedListRecords) {
  write_file(dir_ / "f.txt", "party vote, age\n9 / 'x\n1 2 3\n4 5 6\n");
  data_ = analysis::read_data(path("f.txt"), "*", 3, 2);
  EXPECT_EQ(data_.n, 2);
  EXPECT_EQ(data_.values, (std::vector<float>{1, 2, 3, 4, 5, 6}));

  write_file(dir_ / "f.txt", "party vote age\n1 2 3\n4 5\n");
  try {
    analysis::read_data(path("f.txt"), "*", 3, 1);
    ADD_FAILURE() << "a short last record was accepted";
  } catch (const analysis::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              expand("DATA FILE {f}: RECORD 2 ENDS BEFORE ITS 3 VALUES: THE FILE ENDS AFTER 2 VALUES OF IT, "
                     "ON LINE 3; ITEMS EXPECTS 3 VALUES A RECORD"));
  }

  write_file(dir_ / "f.txt", "party vote age\n");
  try {
    analysis::read_data(path("f.txt"), "*", 3, 2);
    ADD_FAILURE() << "a file shorter than its header was accepted";
  } catch (const analysis::Error& e) {
    EXPECT_EQ(std::string(e.what()), expand("DATA FILE {f} ENDS INSIDE ITS 2 HEADER LINES"));
  }
}

// What the analysis accepts, the report program's reader reads the same
// way: one list-directed read of NITEM values per record from the file.
TEST_F(AnalysisChecks, AcceptedListRecordsReadAsTheReportReadsThem) {
  struct Case {
    const char* what;
    std::string text;
    int32_t nitem;
    std::vector<float> values;
    int32_t lines = 1;  // LINES
  };
  const Case cases[] = {
      {"blanks", "1 2 3\n4 5 6\n", 3, {1, 2, 3, 4, 5, 6}},
      {"commas and tabs", "1,2,3\n4\t5 , 6\n", 3, {1, 2, 3, 4, 5, 6}},
      {"repeat counts", "2*1 3\n4 2*5\n", 3, {1, 1, 3, 4, 5, 5}},
      {"a comma after the last value and a slash after the record", "1 2 3,\n4 5 6 / 7 x\n", 3,
       {1, 2, 3, 4, 5, 6}},
      {"records of two lines", "1 2\n3 4\n5\n6 7 8\n", 4, {1, 2, 3, 4, 5, 6, 7, 8}, 2},
      {"line ends with carriage returns", "1 2 3\r\n4 5 6\r\n", 3, {1, 2, 3, 4, 5, 6}},
      {"empty lines after the last record", "1 2 3\n4 5 6\n\n  \n", 3, {1, 2, 3, 4, 5, 6}},
      {"exponents and signs", "1E2 1D1 -2.5\n+.5 25E-1 1+2\n", 3, {100, 10, -2.5f, 0.5f, 2.5f, 100}},
      {"leading blanks", "   7 8\n\t9 10\n", 2, {7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(read(c.text, c.nitem, "*", c.lines), "");
    const int32_t n = static_cast<int32_t>(c.values.size()) / c.nitem;
    ASSERT_EQ(data_.n, n);
    EXPECT_EQ(data_.values, c.values);
    // The report program's reading of the same file.
    std::string reason;
    ASSERT_TRUE(layout::open(31, path("f.txt"), layout::Access::Text, &reason)) << reason;
    std::vector<float> record(static_cast<size_t>(c.nitem));
    for (int32_t t = 1; t <= n; ++t) {
      const layout::Dest dest = layout::RealsOut(reinterpret_cast<unsigned char*>(record.data()), c.nitem);
      ASSERT_EQ(layout::read_list(31, std::span<const layout::Dest>(&dest, 1), layout::Want{.error = true}),
                layout::Status::Ok);
      for (int32_t j = 1; j <= c.nitem; ++j) EXPECT_EQ(record[static_cast<size_t>(j - 1)], data_.at(t, j)) << t << " " << j;
    }
    layout::close(31);
  }
}

// Plain whole numbers (a sign and up to 7 digits) are converted where the
// record is scanned; every value, -0 among them, must have the bits the
// report program's list-directed read of the same file gives, also in
// records that mix them with other values, and where lines cross the
// blocks the file is read in or are longer than a block.
TEST_F(AnalysisChecks, PlainWholeNumbersReadBitForBitAsTheReportReadsThem) {
  struct Case {
    const char* what;
    std::string text;
    int32_t nitem;
    int32_t lines = 1;  // LINES
  };
  std::string many;  // about 1 MB: lines cross every block edge
  Lcg g(7);
  for (int32_t t = 0; t < 60000; ++t) {
    for (int32_t j = 0; j < 3; ++j) {
      const uint32_t digits = 1 + g.next() % 9;
      std::string w = g.next() % 4 == 0 ? "-" : (g.next() % 8 == 0 ? "+" : "");
      for (uint32_t k = 0; k < digits; ++k) w += static_cast<char>('0' + g.next() % 10);
      many += (j > 0 ? (g.next() % 5 == 0 ? "," : " ") : "") + w;
    }
    many += "\n";
  }
  const Case cases[] = {
      {"both zeros", "-0 +0 0\n0000000 -0000000 +0000007\n", 3},
      {"seven digits", "9999999 -9999999 1234567\n", 3},
      {"eight and more digits", "16777217 12345678 -99999999\n", 3},
      {"plain values beside others", "1 2.5 3\n-0 2*6\n-7 1E1 8\n", 3},
      {"records of two lines", "1 2\n-0 4\n5 6\n7.5 8\n", 4, 2},
      {"tabs, commas and a slash", "1\t2,3\n+5 -5 05 / 9 9\n", 3},
      {"a line longer than a block", "1" + std::string(300000, ' ') + "-0\n3 4\n", 2},
      {"lines across the blocks", many, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(read(c.text, c.nitem, "*", c.lines), "");
    std::string reason;
    ASSERT_TRUE(layout::open(31, path("f.txt"), layout::Access::Text, &reason)) << reason;
    std::vector<float> record(static_cast<size_t>(c.nitem));
    std::vector<uint32_t> want, got;
    for (int32_t t = 1; t <= data_.n; ++t) {
      const layout::Dest dest = layout::RealsOut(reinterpret_cast<unsigned char*>(record.data()), c.nitem);
      ASSERT_EQ(layout::read_list(31, std::span<const layout::Dest>(&dest, 1), layout::Want{.error = true}),
                layout::Status::Ok);
      for (int32_t j = 1; j <= c.nitem; ++j) {
        want.push_back(std::bit_cast<uint32_t>(record[static_cast<size_t>(j - 1)]));
        got.push_back(std::bit_cast<uint32_t>(data_.at(t, j)));
      }
    }
    const layout::Dest dest = layout::RealsOut(reinterpret_cast<unsigned char*>(record.data()), c.nitem);
    EXPECT_EQ(layout::read_list(31, std::span<const layout::Dest>(&dest, 1), layout::Want{.error = true, .end = true}),
              layout::Status::End);  // every record was read
    layout::close(31);
    EXPECT_EQ(got, want);
  }
}

// The lines of the file are those std::getline gives: a last line without
// a line feed is a line too (the report program's reader refuses such a
// file, so read_data does before it reads).
TEST_F(AnalysisChecks, ListRecordsAreTheFilesLines) {
  write_file(dir_ / "f.txt", "1 2\n3 4");
  const RawData d = analysis::read_list_records(path("f.txt"), 2);
  EXPECT_EQ(d.n, 2);
  EXPECT_EQ(d.values, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(read("1 2\n3 4", 2), expand("DATA FILE {f}: THE LAST RECORD HAS NO LINE END"));
}

TEST_F(AnalysisChecks, RecordsALayoutCannotReadNameTheItemAndTheLines) {
  struct Case {
    std::string format;
    std::string text;
    int32_t nitem;
    std::string message;
  };
  const Case cases[] = {
      {"(3F3.0)", "  1  2  3\n  4  x  6\n", 3,
       "BAD RECORD 2 IN DATA FILE {f}: ITEM 2 CANNOT BE READ WITH THE LAYOUT (3F3.0) FROM LINE 2 '  4  x  6': "
       "CORRECT THE VALUE OR THE FORMAT"},
      {"(2F3.0/F3.0)", "  1  2\n  3\n  4  5\n  y\n", 3,
       "BAD RECORD 2 IN DATA FILE {f}: ITEM 3 CANNOT BE READ WITH THE LAYOUT (2F3.0/F3.0) FROM LINES 3 TO 4 "
       "'  4  5   y': CORRECT THE VALUE OR THE FORMAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(read(c.text, c.nitem, c.format), expand(c.message));
  }
}

TEST_F(AnalysisChecks, NumericalItemsOutOfScaleAreRefused) {
  const std::string down = "; RESCALE THE ITEM (DIVIDE ITS VALUES BY A POWER OF TEN) AND ANALYSE AGAIN";
  const std::string up = "; RESCALE THE ITEM (MULTIPLY ITS VALUES BY A POWER OF TEN) AND ANALYSE AGAIN";
  struct Case {
    float unit;           // the numerical item's values are 1, 2, 3, 4 times this
    std::string message;  // "" when the item is accepted
  };
  // Variance of 1, 2, 3, 4 (divisor N): (2.25 + 0.25 + 0.25 + 2.25) / 4 = 1.25.
  const Case cases[] = {
      {1e20f, "NUMERICAL ITEM 2 IS OUT OF SCALE: ITS VARIANCE 1.250E+40 IS BEYOND THE LARGEST 32-BIT REAL "
              "3.403E+38" + down},
      {1e-25f, "NUMERICAL ITEM 2 IS OUT OF SCALE: ITS VARIANCE 1.250E-50 IS BELOW THE SMALLEST FULL-PRECISION "
               "32-BIT REAL 1.175E-38" + up},
      {1e-20f, "NUMERICAL ITEM 2 IS OUT OF SCALE: ITS VARIANCE 1.250E-40 IS BELOW THE SMALLEST FULL-PRECISION "
               "32-BIT REAL 1.175E-38" + up},
      {1e18f, ""},
      {1e-18f, ""},
      {1.0f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    const RawData d = make_data({{1, 1 * c.unit}, {2, 2 * c.unit}, {1, 3 * c.unit}, {2, 4 * c.unit}});
    std::string error;
    try {
      analysis::analyse(make_settings({Level::Ordinal, Level::Numeric}), d);
    } catch (const analysis::Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.message);
  }
  // A mean that would be lost as well.
  try {
    analysis::check_numeric_scale(3, 2.5e-40, 1.0);
    ADD_FAILURE() << "a mean below the normal range was accepted";
  } catch (const analysis::Error& e) {
    EXPECT_EQ(std::string(e.what()), "NUMERICAL ITEM 3 IS OUT OF SCALE: ITS MEAN 2.500E-40 IS BELOW THE SMALLEST "
                                     "FULL-PRECISION 32-BIT REAL 1.175E-38" + up);
  }
  EXPECT_NO_THROW(analysis::check_numeric_scale(3, 0.0, 1.0));  // a mean of 0 is held exactly
}

TEST_F(AnalysisChecks, ReportRoomCountsEveryObjectTheReportMakes) {
  // 2 ordinal items of 2 categories, 2 variables, no numerical item.
  // Result objects (dimension 1): texts 97, scalars 60, integer arrays
  // 4 x 7 + 2 x 9 + 5 = 51, real arrays V 9, RVFL PRD 14, VAL C S TI T 45,
  // B 21, RMX RSX 10, E 7, X 7, RDV 9 = 122: 330 words. Run objects 81.
  // Components GVE 7, GVX 7, GVXW 7 = 21. Solver GVV 9, GVW1..8 8 x 7 + 2 =
  // 67. Later CATX 9, IPRD 7, RSSX 5, SCOR 5 + N = 26 + N.
  struct Case {
    int32_t n;
    int32_t nr;
    int64_t words;
  };
  const Case cases[] = {
      {10, 1, 81 + 330 + 21 + 67},           // the solver's arrays are the larger part
      {1000, 1, 81 + 330 + 21 + 26 + 1000},  // the sample scores are
      // Dimension 2: X 9, so 332; components 7 + 9 + 9; later CATX 13,
      // SCOR 5 + 2N.
      {1000, 2, 81 + 332 + 25 + (13 + 7 + 5 + 5 + 2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(analysis::report_words_needed(c.n, 2, 2, 4, 0, c.nr), c.words);
  }
  // 458 + N words: N = 499541 fills the work area to its last usable word.
  EXPECT_NO_THROW(analysis::check_report_room(499541, 2, 2, 4, 0, 1));
  try {
    analysis::check_report_room(499542, 2, 2, 4, 0, 1);
    ADD_FAILURE() << "a report past the work area was accepted";
  } catch (const analysis::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "THE REPORT OF THE RESULT FILE NEEDS 500000 WORDS OF WORK AREA FOR 499542 SAMPLES, 4 CATEGORIES AND "
              "DIMENSION 1, THE WORK AREA HOLDS 499999: RUN TAVEX3 AND SCALEREP WITH --work 500001");
  }
  // The work area the program runs with sets the limit.
  store::mxtclr(100000);
  EXPECT_NO_THROW(analysis::check_report_room(99541, 2, 2, 4, 0, 1));
  try {
    analysis::check_report_room(99542, 2, 2, 4, 0, 1);
    ADD_FAILURE() << "a report past a work area of 100000 words was accepted";
  } catch (const analysis::Error& e) {
    EXPECT_NE(std::string(e.what()).find("NEEDS 100000 WORDS OF WORK AREA FOR 99542 SAMPLES, 4 CATEGORIES AND "
                                         "DIMENSION 1, THE WORK AREA HOLDS 99999: RUN TAVEX3 AND SCALEREP WITH "
                                         "--work 100001"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(analysis::work_advice(int64_t{3000000000}),
            "NO WORK AREA IS THAT LARGE: ANALYSE FEWER SAMPLES OR A SMALLER DIMENSION");
}

TEST_F(AnalysisChecks, NotesOnCodesThatLookLikeMeasurements) {
  struct Case {
    const char* what;
    std::vector<float> codes;  // cycled through the samples of item 2
    Level level;
    std::vector<std::string> notes;
  };
  std::vector<float> fifty, fifty_one, halves;
  for (int k = 1; k <= 50; ++k) fifty.push_back(static_cast<float>(k));
  fifty_one = fifty;
  fifty_one.push_back(51);
  for (int k = 1; k <= 60; ++k) halves.push_back(static_cast<float>(k) + 0.5f);
  const std::string numeric = ": IF IT IS A MEASUREMENT, DECLARE IT WITH LEVEL 2 2 NUMERIC";
  const Case cases[] = {
      {"whole codes", {1, 2, 3}, Level::Ordinal, {}},
      {"negative whole codes", {-2, -1, 0}, Level::Nominal, {}},
      {"a code of 2.5", {1, 2.5f, 3}, Level::Ordinal,
       {"ITEM 2 IS CATEGORICAL BUT HAS CODES THAT ARE NOT WHOLE NUMBERS (2.5)" + numeric}},
      {"a code of -0.25", {-0.25f, 1}, Level::Nominal,
       {"ITEM 2 IS CATEGORICAL BUT HAS CODES THAT ARE NOT WHOLE NUMBERS (-0.25)" + numeric}},
      {"50 categories", fifty, Level::Ordinal, {}},
      {"51 categories", fifty_one, Level::Ordinal, {"ITEM 2 HAS 51 CATEGORIES" + numeric}},
      {"both", halves, Level::Nominal,
       {"ITEM 2 IS CATEGORICAL BUT HAS CODES THAT ARE NOT WHOLE NUMBERS (1.5)" + numeric,
        "ITEM 2 HAS 60 CATEGORIES" + numeric}},
      {"a numerical item", halves, Level::Numeric, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<float>> rows;
    for (size_t t = 0; t < 2 * c.codes.size(); ++t)
      rows.push_back({static_cast<float>(t % 2 + 1), c.codes[t % c.codes.size()]});
    const analysis::Result r = analysis::analyse(make_settings({Level::Ordinal, c.level}, Criterion::Mtv, 1),
                                                 make_data(rows));
    EXPECT_EQ(analysis::item_notes(r), c.notes);
  }
}

// The notes stand in the summary between the item table and the run line,
// and the result file is still written.
TEST_F(AnalysisChecks, NotesStandInTheSummary) {
  write_file(dir_ / "d.txt", "1 1.5\n2 2.5\n1 2.5\n2 1.5\n");
  std::string out;
  layout::capture(layout::kStdout, &out);
  ASSERT_NO_THROW(analysis::run_script("DATA " + path("d.txt") + "\nITEMS 2\nSAVE " + path("r.tvx") + "\n"));
  layout::flush_all();
  // (1H ,I8,2X,A8,I10,I12): item 2, ORDINAL, variable 2, 2 categories.
  const std::string item2 = " " + std::string(7, ' ') + "2  ORDINAL " + std::string(9, ' ') + "2" +
                            std::string(11, ' ') + "2\n";
  EXPECT_NE(out.find(item2 +
                     " NOTE: ITEM 2 IS CATEGORICAL BUT HAS CODES THAT ARE NOT WHOLE NUMBERS (1.5): IF IT IS A "
                     "MEASUREMENT, DECLARE IT WITH LEVEL 2 2 NUMERIC\n"
                     " CRITERION MTV"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("NOTE: ITEM 1"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "r.tvx"));
}

}  // namespace

namespace {

// LINES n: every list-directed record takes n lines. A first record that
// takes another number is refused with the number it took, so that ITEMS 20
// on a file of 10 values a line cannot join two lines into one record; with
// the right LINES such records are read, and every later record must take
// as many.
TEST_F(AnalysisChecks, ListRecordsTakeTheLinesThatLinesGives) {
  struct Case {
    const char* what;
    std::string text;
    int32_t nitem, lines;
    std::string message;  // "" when accepted
  };
  const std::string tens = "1 2 3 4 5 6 7 8 9 10\n";
  const Case cases[] = {
      {"ITEMS a multiple of the values a line", tens + tens + tens + tens, 20, 1,
       "DATA FILE {f}: RECORD 1 TAKES LINES 1 TO 2 (2 LINES), LINES GIVES 1: THE LINES HOLD 10 AND 10, ITEMS EXPECTS "
       "20 VALUES; IF A RECORD TAKES 2 LINES, GIVE LINES 2, OTHERWISE CHECK ITEMS"},
      {"three times as many", tens + tens + tens, 30, 1,
       "DATA FILE {f}: RECORD 1 TAKES LINES 1 TO 3 (3 LINES), LINES GIVES 1: THE LINES HOLD 10, 10 AND 10, ITEMS "
       "EXPECTS 30 VALUES; IF A RECORD TAKES 3 LINES, GIVE LINES 3, OTHERWISE CHECK ITEMS"},
      {"LINES 2 on records of one line", tens + tens, 10, 2,
       "DATA FILE {f}: RECORD 1 TAKES LINE 1 (1 LINE), LINES GIVES 2: THE LINE HOLDS 10, ITEMS EXPECTS 10 VALUES; IF "
       "A RECORD TAKES 1 LINE, GIVE LINES 1, OTHERWISE CHECK ITEMS"},
      {"records of two lines with LINES 2", tens + tens + tens + tens, 20, 2, ""},
      {"records of two lines", "1 2\n3 4\n5\n6 7 8\n", 4, 2, ""},
      {"a later record of another length", "1 2\n3 4\n5 6 7 8\n", 4, 2,
       "DATA FILE {f}: RECORD 2 TAKES LINE 3 (1 LINE), RECORD 1 TAKES 2 LINES: THE LINE HOLDS 4, ITEMS EXPECTS 4 "
       "VALUES; EVERY RECORD MUST TAKE THE SAME NUMBER OF LINES, CHECK ITEMS AND THE FILE"},
      {"a layout with LINES 2", tens, 10, 2,
       "LINES 2 IS FOR LIST-DIRECTED RECORDS (FORMAT *): THE LAYOUT (10F3.0) SETS THE LINES OF A RECORD ITSELF (A / "
       "BEGINS THE NEXT); GIVE LINES 1 OR FORMAT *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string format = std::string(c.what).find("layout") != std::string::npos ? "(10F3.0)" : "*";
    EXPECT_EQ(read(c.text, c.nitem, format, c.lines), expand(c.message));
  }
  ASSERT_EQ(read(tens + tens + tens + tens, 20, "*", 2), "");
  EXPECT_EQ(data_.n, 2);
  EXPECT_EQ(data_.at(2, 20), 10.0f);
}

// Values of a numerical item far from its others: the distance from the
// others' mean in their standard deviations, both taken without the value.
// The others below are 1 and 3 alternating, 15 of each: mean 2, standard
// deviation 1.
TEST(AnalysisFarValues, ValuesBeyondTenStandardDeviationsOfTheOthersAreNoted) {
  const auto samples = [](size_t n) {
    std::vector<int32_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int32_t>(i + 1);
    return s;
  };
  std::vector<float> alternating;
  for (int i = 0; i < 30; ++i) alternating.push_back(i % 2 == 0 ? 1.0f : 3.0f);
  const auto with = [&](std::vector<float> v, float x) {
    v.push_back(x);
    return v;
  };
  // Weights 3 for the 1s and 1 for the 3s: mean 1.5, variance (45 x 0.25 +
  // 15 x 2.25) / 60 = 0.75; 10.5 lies 9 / sqrt(0.75) = 10.39 away.
  std::vector<float> weights;
  for (int i = 0; i < 30; ++i) weights.push_back(i % 2 == 0 ? 3.0f : 1.0f);
  weights.push_back(1.0f);
  struct Case {
    const char* what;
    std::vector<float> x, w;
    std::vector<std::string> notes;
  };
  const std::string check = ": CHECK THE VALUE, OR DECLARE IT A MISSING CODE";
  const std::string others = " OF THE ITEM'S OTHER VALUES" + check;
  const Case cases[] = {
      {"no value far", alternating, {}, {}},
      {"too few values", {1, 1e18f}, {}, {}},
      {"just beyond ten", with(alternating, 13), {},
       {"NUMERICAL ITEM 7 HOLDS 13 IN SAMPLE 31, 1.100E+01 STANDARD DEVIATIONS FROM THE MEAN 2.000E+00" + others}},
      {"exactly ten", with(alternating, 12), {}, {}},
      // The others' spread is found again without the value, not lost in
      // the cancellation of its square.
      {"1E18 among values near 1", with(alternating, 1e18f), {},
       {"NUMERICAL ITEM 7 HOLDS 1E+18 IN SAMPLE 31, 1.000E+18 STANDARD DEVIATIONS FROM THE MEAN 2.000E+00" + others}},
      {"equal others", with(std::vector<float>(30, 1.0f), 2), {},
       {"NUMERICAL ITEM 7 HOLDS 2 IN SAMPLE 31, WHILE EVERY OTHER VALUE OF THE ITEM IS 1.000E+00" + check}},
      {"weighted", with(alternating, 10.5f), weights,
       {"NUMERICAL ITEM 7 HOLDS 10.5 IN SAMPLE 31, 1.039E+01 STANDARD DEVIATIONS FROM THE MEAN 1.500E+00" + others}},
      {"weighted, not far", with(alternating, 10.0f), weights, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(analysis::far_value_notes(7, c.x, c.w, samples(c.x.size())), c.notes);
  }
}

// A bad file does not flood the summary: five notes an item, then one line
// with the count of the rest. Twelve values of 1000 of weight 1E-6 among
// 188 of 1 and 3: each, left out, lies about 970 deviations from the others.
TEST(AnalysisFarValues, AtMostFiveNotesAnItem) {
  std::vector<float> x, w;
  std::vector<int32_t> sample;
  for (int i = 0; i < 200; ++i) {
    x.push_back(i < 188 ? (i % 2 == 0 ? 1.0f : 3.0f) : 1000.0f);
    w.push_back(i < 188 ? 1.0f : 1e-6f);
    sample.push_back(i + 1);
  }
  const auto notes = analysis::far_value_notes(4, x, w, sample);
  ASSERT_EQ(notes.size(), 6u);
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(notes[static_cast<size_t>(k)].find("NUMERICAL ITEM 4 HOLDS 1000 IN SAMPLE " + std::to_string(189 + k) + ", "),
              0u);
  EXPECT_EQ(notes[5], "NUMERICAL ITEM 4 HOLDS 7 MORE VALUES AS FAR FROM ITS OTHER VALUES");
}

}  // namespace
