// Error register, messages, routine-name stack and the exit step.
#include <string>

#include "tests/store/store_fixture.h"

using namespace store;

namespace {

// Fills the error register and the routine-name stack by hand or through failing calls, then
// checks the lines written and the state left behind. Where a test pushes a name, sets a code and
// calls the exit step, the report comes while the name is still on the stack. The dump lists the
// innermost routine first.
class ErrorsTest : public StoreTest {};

TEST_F(ErrorsTest, DuplicateNameWritesMessageAndThreeEntryDump) {
  mxalis("N", 1);
  ASSERT_TRUE(take_lines().empty());
  const int32_t top = mxcwrk.top;
  mxalis("N", 2);
  const std::vector<std::string> expected{
      " ** MX-ERROR :    13 : DUPLICATE NAME                                    ",
      " ** MX-SYSTEM STACK DUMP ** ",
      "  DEPTH   CONTENT",
      "      3 MXTINS  ",
      "      2 MXWALC  ",
      "      1 MXALIS  ",
  };
  EXPECT_EQ(take_lines(), expected);
  // 14 characters of lead, 6 for the code, 3 for the separator and 50 for the padded message make
  // 73.
  EXPECT_EQ(expected[0].size(), 73u);
  EXPECT_EQ(mxcwrk.top, top);
  int32_t v = 0;
  mxgtis("N", v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(mxcstk.depth, 0);
}

TEST_F(ErrorsTest, ReportingCodes) {
  struct Case {
    int32_t code;
    std::string line;  // empty: nothing written
  };
  // The code has six columns, so 1234567 turns into asterisks. The 22 characters of the fallback
  // message stand at the right of its 50 columns, behind 28 blanks.
  const Case cases[] = {
      {0, ""},
      {99, " ** MX-ERROR :    99 : " + std::string(28, ' ') + "NO MESSAGE IS DEFINED."},
      {17, error_line("    17", "INTEGER WORD LENGTH 4 IS EXPECTED")},
      {20, error_line("    20", "I/O ERROR")},
      {-5, " ** MX-ERROR :    -5 : " + std::string(28, ' ') + "NO MESSAGE IS DEFINED."},
      {1234567, " ** MX-ERROR :****** : " + std::string(28, ' ') + "NO MESSAGE IS DEFINED."},
  };
  for (const Case& c : cases) {
    mxerst(c.code);
    mxerpt();
    const auto lines = take_lines();
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << c.code;
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.code;
    }
    // Starting from -1 shows that the register is really read back as 0, which reporting leaves
    // behind for known and unknown codes alike.
    int32_t now = -1;
    mxergt(now);
    EXPECT_EQ(now, 0);
  }
}

TEST_F(ErrorsTest, LastCodeSetIsTheOneReported) {
  mxstps("MXGTIE");
  mxerst(15);
  mxerst(19);
  mxexit();
  std::vector<std::string> expected{error_line("    19", "THE SUBSCRIPT IS OUT OF RANGE")};
  for (auto& l : dump({"      1 MXGTIE  "})) expected.push_back(l);
  EXPECT_EQ(take_lines(), expected);
}

TEST_F(ErrorsTest, EmptyDumpAndPopOfEmptyStack) {
  mxstdp();
  EXPECT_EQ(take_lines(), dump({}));
  int32_t depth = 7;
  std::string name = "XXXXXXXX";
  mxstpp(depth, name);
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(name, "        ");
  EXPECT_EQ(mxcstk.depth, 0);
}

TEST_F(ErrorsTest, FiftiethPushSucceedsFiftyFirstOverflows) {
  for (int i = 1; i <= 50; ++i) mxstps("R" + std::to_string(i));
  EXPECT_EQ(mxcstk.depth, 50);
  ASSERT_TRUE(take_lines().empty());
  mxstps("R51");
  EXPECT_EQ(take_lines(), std::vector<std::string>{error_line("    11", "SYSTEM STACK OVERFLOW")});
  EXPECT_EQ(mxcstk.depth, 50);
  int32_t depth = 0;
  std::string name;
  mxstpp(depth, name);
  // The pop gives the depth as it was before the entry is removed, and the refused R51 has not
  // displaced R50.
  EXPECT_EQ(depth, 50);
  EXPECT_EQ(name, "R50     ");
}

TEST_F(ErrorsTest, NamesLongerThanEightAreCutOnTheStack) {
  mxstps("ABCDEFGHIJK");
  mxerst(13);
  mxexit();
  const auto lines = take_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "      1 ABCDEFGH");
}

}  // namespace
