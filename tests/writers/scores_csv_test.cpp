// Tests of the CSV records of the score step: each field turned into its
// item's value as the analysis gave it, and the fields that cannot be one.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "writers/scores_csv.h"
#include "writers_fixture.h"

namespace {

constexpr int kRaw = 8;
constexpr int kLog = 7;

class CsvRecordsTest : public WritersTest {
 protected:
  void SetUp() override {
    WritersTest::SetUp();
    layout::capture(kLog, &log);
  }
  void raw_data(const std::string& text) {
    const std::string path = ::testing::TempDir() + "writers_csv_raw_" + std::to_string(::getpid()) + ".csv";
    {
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f << text;
    }
    std::string why;
    ASSERT_TRUE(layout::open(kRaw, path, layout::Access::Text, &why)) << why;
  }
  std::string log;
};

// Two items in columns 3 and 1 of "b;id;a" (semicolons, decimal comma, a
// header): item 1 holds the texts low, mid, high (codes 1, 2, 3 in that
// order, which is not the order of their bytes), with the extra missing
// text "dk" and the missing-cell code 4; item 2 holds numbers with the
// missing-cell code 9.
writers::CsvLayout two_items() {
  writers::CsvLayout l;
  l.separator = ';';
  l.decimal_comma = true;
  l.header = true;
  l.columns = 3;
  l.item_columns = {3, 1};
  l.id_column = 2;
  l.texts = {{"low", "mid", "high"}, {}};
  l.missing = {{"dk"}, {}};
  l.missing_code = {4.0f, 9.0f};
  l.has_missing_code = {1, 1};
  l.names = {"a", "b"};
  return l;
}

TEST_F(CsvRecordsTest, FieldsBecomeTheValuesOfTheAnalysis) {
  const float kNo = std::nanf("");
  struct Case {
    const char* name;
    std::string record;  // b;id;a
    float x1, x2;        // NaN: no category
    std::string shown1;  // item 1's field as the category error shows it
    std::string shown2;
  };
  const std::vector<Case> cases = {
      {"text to its saved code", "1,5;r1;high", 3.0f, 1.5f, "", ""},
      {"first saved text", "-2;r1;low", 1.0f, -2.0f, "", ""},
      {"quoted, blanks trimmed", "\" 7 \";r1;\" mid \"", 2.0f, 7.0f, "", ""},
      {"standard missing cells take the codes", "NA;r1;", 4.0f, 9.0f, "", ""},
      {"extra missing text", ".;r1;dk", 4.0f, 9.0f, "", ""},
      {"a text the item never held", "0;r1;none", kNo, 0.0f, "'none'", ""},
      {"texts compare exactly", "0;r1;High", kNo, 0.0f, "'High'", ""},
      {"a text in an item of numbers", "many;r1;low", 1.0f, kNo, "", "'many'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raw_data("b;id;a\r\n" + c.record + "\r\n");
    writers::CsvRecords r(two_items());
    ASSERT_TRUE(r.start(kRaw, kLog, 1, {0, 0})) << log;
    store::RealBuffer x(2);
    ASSERT_TRUE(r.next(kLog, 1, x.view())) << log;
    const auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
    EXPECT_TRUE(same(x.view().get(1), c.x1)) << x.view().get(1);
    EXPECT_TRUE(same(x.view().get(2), c.x2)) << x.view().get(2);
    EXPECT_EQ(r.unmatched(1), c.shown1);
    EXPECT_EQ(r.unmatched(2), c.shown2);
    ASSERT_EQ(r.ids().size(), 1u);
    EXPECT_EQ(r.ids()[0], "r1");
    EXPECT_EQ(r.id_name(), "id");
    EXPECT_TRUE(log.empty()) << log;
  }
}

TEST_F(CsvRecordsTest, ItemsWithoutMissingCellCodeOrReadAsNumbers) {
  writers::CsvLayout l = two_items();
  l.has_missing_code = {0, 0};
  // A missing cell of an item without a code is no category.
  raw_data("b;id;a\n2;x;\n");
  {
    writers::CsvRecords r(l);
    ASSERT_TRUE(r.start(kRaw, kLog, 1, {0, 0}));
    store::RealBuffer x(2);
    ASSERT_TRUE(r.next(kLog, 1, x.view()));
    EXPECT_TRUE(std::isnan(x.view().get(1)));
    EXPECT_EQ(r.unmatched(1), "(MISSING)");
  }
  // A numerical item whose field is no number: the record cannot be read.
  raw_data("b;id;a\n2;x;low\nNA;y;low\n");
  {
    writers::CsvRecords r(l);
    ASSERT_TRUE(r.start(kRaw, kLog, 2, {0, 1}));
    store::RealBuffer x(2);
    ASSERT_TRUE(r.next(kLog, 1, x.view()));
    EXPECT_FALSE(r.next(kLog, 2, x.view()));
    EXPECT_EQ(lines_of(log), std::vector<std::string>{" DSSSCR: READ ERROR SAMPLE= 2"});
  }
  // A text item whose column holds numbers only: each number is the saved
  // text that reads as it ("2,5" with the decimal comma).
  l.texts[0] = {"1", "2,5"};
  raw_data("b;id;a\n0;x;2,50\n0;y;3\n");
  {
    writers::CsvRecords r(l);
    ASSERT_TRUE(r.start(kRaw, kLog, 2, {0, 0}));
    store::RealBuffer x(2);
    ASSERT_TRUE(r.next(kLog, 1, x.view()));
    EXPECT_EQ(x.view().get(1), 2.0f);
    ASSERT_TRUE(r.next(kLog, 2, x.view()));
    EXPECT_TRUE(std::isnan(x.view().get(1)));
    EXPECT_EQ(r.unmatched(1), "3");
  }
}

TEST_F(CsvRecordsTest, FilesThatDoNotFitAreRefusedBeforeAnyRecord) {
  struct Case {
    const char* name;
    std::string text;
    int32_t n;
    std::string message;  // the start of the message line, after the file name where it has one
  };
  const std::vector<Case> cases = {
      {"another number of columns", "b;id;a;c\n1;x;low;0\n", 1, " HOLDS 4 COLUMNS, THE FILE OF THE ANALYSIS HELD 3"},
      {"a name that is not the item's", "b;id;aa\n1;x;low\n", 1, " IS NAMED 'aa', BUT ITEM 1 OF THE RESULTS IS 'a'"},
      {"fewer records", "b;id;a\n1;x;low\n", 2,
       " DSSSCR: THE RAW DATA FILE HOLDS FEWER RECORDS THAN THE N SAMPLES OF THE RESULT FILE"},
      {"more records", "b;id;a\n1;x;low\n1;y;low\n", 1,
       " DSSSCR: THE RAW DATA FILE HOLDS MORE RECORDS THAN THE N SAMPLES OF THE RESULT FILE"},
      {"the reader's refusal", "b;id;a\n1;x;\"low\n", 1, ", LINE 2: THE QUOTED FIELD BEGUN ON THIS LINE IS NOT CLOSED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raw_data(c.text);
    writers::CsvRecords r(two_items());
    EXPECT_FALSE(r.start(kRaw, kLog, c.n, {0, 0}));
    const std::vector<std::string> lines = lines_of(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(" DSSSCR: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
  }
}

}  // namespace
