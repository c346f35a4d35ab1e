// The run state's small rules: the banner date, command-word matching,
// blank-padding and the criterion names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/run_state.h"
#include "layout/layout.h"

namespace {

// The year is taken modulo 100 and keeps its leading zero, so 2107 gives 07 and 2000 gives 00. A
// day below 10 gets a blank in front instead, which holds the text at nine characters.
TEST(RunDate, DayIsBlankPaddedAndYearHasTwoDigits) {
  struct Case {
    int day, month, year;
    const char* text;
  };
  const Case cases[] = {
      {6, 12, 2026, " 6-Dec-26"}, {16, 1, 2005, "16-Jan-05"}, {31, 12, 1999, "31-Dec-99"},
      {1, 1, 2000, " 1-Jan-00"},  {9, 7, 2107, " 9-Jul-07"},
  };
  for (const Case& c : cases) EXPECT_EQ(driver::format_date(c.day, c.month, c.year), c.text) << c.text;
}

// The date changes from day to day, so only its shape is checked. The length is asserted first
// because positions 2 and 6 are then indexed.
TEST(RunDate, TodayHasTheFullNineCharacters) {
  const std::string d = driver::today();
  ASSERT_EQ(d.size(), 9u);
  EXPECT_EQ(d[2], '-');
  EXPECT_EQ(d[6], '-');
}

// The word must be wholly upper or wholly lower case and of the same length as the command, with
// no prefix accepted either way. Padding to 128 makes "LCOV " and "LCOV" the same word.
TEST(CommandWords, OnlyTheExactUpperOrLowerFormMatches) {
  struct Case {
    std::string word;
    const char* command;
    bool match;
  };
  const Case cases[] = {
      {"INFILE", "INFILE", true},   {"infile", "INFILE", true},     {"Infile", "INFILE", false},
      {"INFILe", "INFILE", false},  {"INFIL", "INFILE", false},     {"INFILEX", "INFILE", false},
      {"LCOV", "LCOV", true},       {"LCOV ", "LCOV", true},        {"", "LCOV", false},
      {"DUMPALL", "DUMPALL", true}, {"dumpall", "DUMPALL", true},   {"ITEM", "ITEMS", false},
      {"PSCR", "PSCR", true},       {"pSCR", "PSCR", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(driver::is_command(driver::padded(c.word, 128), c.command), c.match) << c.word << " / " << c.command;
  }
}

TEST(RunStateFields, StartValuesAndCriterionNames) {
  driver::RunState st;
  EXPECT_EQ(st.outfl, driver::padded("@DUMMY.OUT", 128));
  EXPECT_EQ(st.outfm.text(), driver::padded("(10F12.5)", 72));
  // The whole array is compared, so the blanks after the name are checked too.
  EXPECT_EQ(std::string(st.rawdt.data(), st.rawdt.size()), driver::padded("@rawdata.txt", 128));
  EXPECT_EQ(st.irand, 98765);
  EXPECT_EQ(st.dim, 0);
  EXPECT_EQ(st.n, 0);
  for (float b : st.bounds) EXPECT_EQ(b, 0.0f);
  struct Case {
    int32_t kfunc;
    const char* name;
  };
  // Criteria without a name show blanks, never a neighbour of the table.
  const Case cases[] = {{1, "MTV "}, {2, "MGV "}, {0, "    "}, {3, "    "}, {-1, "    "}};
  // The name follows kfunc at the time of the call. 0 and 3 lie just outside the named values 1
  // and 2.
  for (const Case& c : cases) {
    st.kfunc = c.kfunc;
    EXPECT_EQ(st.criterion(), c.name) << c.kfunc;
  }
}

TEST(RunStateFields, TitleIsBlankPaddedOrCutTo72) {
  driver::RunState st;
  st.set_title("EIGENVALUES");
  EXPECT_EQ(st.title_text(), driver::padded("EIGENVALUES", 72));
  // The second title replaces the first completely, and the 8 characters beyond 72 are dropped.
  st.set_title(std::string(80, 'X'));
  EXPECT_EQ(st.title_text(), std::string(72, 'X'));
}

// The run's first failure: later failures do not replace it, an abort
// marks the run, and the status line names the first failing line.
TEST(RunFailure, FirstFailureAndAbortMakeTheStatusLine) {
  struct Step {
    int32_t line;
    const char* text;
    char what;  // 'f' failed, 'a' aborted
  };
  struct Case {
    std::vector<Step> steps;
    int status;
    std::string err;
  };
  const std::string tail = "; the run log fort.7 tells what went wrong\n";
  const Case cases[] = {
      {{}, 0, ""},
      {{{3, "LCOVX", 'f'}}, 1, "scalerep: command line 3 \"LCOVX\" failed; the run went on to the end of its input" + tail},
      {{{3, "LCOVX", 'f'}, {7, "PITM 1 9", 'f'}}, 1,
       "scalerep: command line 3 \"LCOVX\" failed; the run went on to the end of its input" + tail},
      {{{2, "PCADIM 2", 'a'}}, 1, "scalerep: command line 2 \"PCADIM 2\" failed; the run was aborted there" + tail},
      {{{4, "LSCR", 'f'}, {9, "RVITEM 3", 'a'}}, 1,
       "scalerep: command line 4 \"LSCR\" failed; the run was aborted at line 9" + tail},
  };
  for (const Case& c : cases) {
    driver::RunState st;
    for (const Step& s : c.steps) {
      // The buffer has a fixed width, so it is blanked before each copy; otherwise the end of a
      // longer earlier command would remain. Text and number must both be set before the call,
      // which gets them only through st.
      st.line.fill(' ');
      std::copy_n(s.text, std::strlen(s.text), st.line.begin());
      st.line_number = s.line;
      if (s.what == 'a') {
        driver::command_aborted(st);
      } else {
        driver::command_failed(st);
      }
    }
    std::string err;
    // Capturing starts before run_status writes, and the flush brings the text into err before it
    // is compared. The units are reset at the end of each round because err lives only that long.
    layout::capture(layout::kStderr, &err);
    EXPECT_EQ(driver::run_status(st), c.status) << c.err;
    layout::flush_all();
    EXPECT_EQ(err, c.err);
    layout::reset_units();
  }
}

}  // namespace
