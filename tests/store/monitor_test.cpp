// Store monitor listing of one object and of the whole store.
#include <string>

#include "tests/store/store_fixture.h"

using namespace store;

namespace {

// Stores small objects, runs the monitor and compares its listing, in full for short objects and
// by line count for long ones. An object shows as a name line, its header words and its data
// words, each word given as four characters and an integer, data words also as a real. Output from
// the set-up calls is drained first so that only the listing is compared.
class MonitorTest : public StoreTest {};

TEST_F(MonitorTest, IntegerScalarListing) {
  mxalis("N", 300);
  take_lines();
  mxmoni("N");
  // The first header word is the text ISCL read as a little-endian integer. The data word 300 is
  // 0x012C: its low byte is a comma, the other three are control characters and become question
  // marks.
  const std::vector<std::string> expected{
      " (MXMONI): NAME:N        HASH-AD:       524 WORK-AD         1 DATA-AD:         5",
      "    ADDRESS       NO.:CHAR:     INTEGER",
      "          1         1:ISCL:  1279480649",
      "          2         2:    :   538976288",
      "          3         3:????:           4",
      "          4         4:????:           1",
      "    ADDRESS       NO.:CHAR:     INTEGER",
      "          5         1:,???:         300        0.0000000",
  };
  EXPECT_EQ(take_lines(), expected);
}

TEST_F(MonitorTest, DataWordViews) {
  int32_t a = 0;
  mxalsa("R", 1, a);
  set_word_f(a, 1.5f);
  mxalch("S", 4, "ABCD");
  take_lines();
  mxmoni("R");
  auto lines = take_lines();
  ASSERT_EQ(lines.size(), 9u);
  // 1.5 is 0x3FC00000: the last question mark is the byte 0x3F itself, the first two replace zero
  // bytes.
  EXPECT_EQ(lines[8], "          6         1:??\xc0?:  1069547520        1.5000000");
  mxmoni("S");
  lines = take_lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[8], "         12         1:ABCD:  1145258561      781.0352173");
}

TEST_F(MonitorTest, AbsentNameIsReportedWithoutError) {
  mxmoni("GONE");
  const std::vector<std::string> expected{
      " (MXMONI): NAME:GONE     HASH-AD:         0 WORK-AD         0 DATA-AD:         0",
      " ***** THE OBJECT CAN NOT BE FOUND.",
  };
  EXPECT_EQ(take_lines(), expected);
  EXPECT_EQ(mxcstk.depth, 0);
}

TEST_F(MonitorTest, OutputLimitAfter501Lines) {
  struct Case {
    int32_t n;
    size_t data_lines;
    bool limit;
  };
  // The limit line follows the 501st data line even when nothing is left to list, so 501 and 600
  // words both give 8 + 501 + 1 = 510 lines.
  for (const Case& c : {Case{500, 500, false}, Case{501, 501, true}, Case{600, 501, true}}) {
    mxtclr(500000);
    int32_t a = 0;
    mxalia("ARR", c.n, a);
    take_lines();
    mxmoni("ARR");
    const auto lines = take_lines();
    // name line, heading, 5 header lines, heading, data lines, limit line
    EXPECT_EQ(lines.size(), 8 + c.data_lines + (c.limit ? 1 : 0)) << c.n;
    EXPECT_EQ(lines.back() == " ***** OUTPUT LIMIT *****", c.limit) << c.n;
  }
}

TEST_F(MonitorTest, AllObjectsInSlotOrder) {
  mxmona();
  EXPECT_TRUE(take_lines().empty());
  mxalis("PRCOL", 79);  // slot 29
  mxalis("ITEM", 1);    // slot 552
  mxalis("NITEM", 2);   // slot 87
  take_lines();
  mxmona();
  std::vector<std::string> names;
  for (const auto& l : take_lines())
    if (l.rfind(" (MXMONI)", 0) == 0) names.push_back(l.substr(16, 8));
  // Slots 29, 87 and 552 decide the order, not the order of creation.
  EXPECT_EQ(names, (std::vector<std::string>{"PRCOL   ", "NITEM   ", "ITEM    "}));
  EXPECT_EQ(mxcstk.depth, 0);
}

TEST(Mxpfil, ControlCharactersBecomeQuestionMarks) {
  std::string s = std::string("A\x01\x1f \x7f") + static_cast<char>(0xe9);
  mxpfil(s);
  EXPECT_EQ(s, std::string("A?? \x7f") + static_cast<char>(0xe9));
}

}  // namespace
