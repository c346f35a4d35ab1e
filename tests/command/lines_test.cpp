// Tests of the command line reader cmdget on input fed to unit 5.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "command/command.h"
#include "layout/layout.h"

namespace {

// Feeds text to the input unit and compares what the command line readers hand back with tables of
// expected lines. The fixture sets the fatal mode before each test and resets the units
// afterwards. read_all drains the unit through cmdget for the first test; the cmdgtl test has its
// own loop, since it also checks the line number and the flag for text past column 80.
class CmdgetTest : public ::testing::Test {
 protected:
  void SetUp() override { layout::set_fatal_mode(layout::FatalMode::Throw); }
  void TearDown() override { layout::reset_units(); }

  // Every line cmdget returns until the end of input, as 80-character texts.
  std::vector<std::string> read_all(const std::string& input) {
    layout::feed(layout::kStdin, input);
    std::vector<std::string> got;
    // Ten calls at most, so a reader that misses the end fails instead of hanging. The end takes a
    // call of its own, which leaves room for nine lines per input.
    for (int guard = 0; guard < 10; ++guard) {
      std::array<char, 80> line;
      // A column the reader leaves unwritten keeps its Q and fails the comparison with the
      // blank-padded text.
      line.fill('Q');
      // Neither 0 nor 1, so a call that does not set iend is noticed.
      int32_t iend = -1;
      command::cmdget(layout::kStdin, line, iend);
      // What stands in line at the end of input is dropped unchecked.
      if (iend == 1) return got;
      EXPECT_EQ(iend, 0);
      // The length is passed because the 80 characters have no terminating null.
      got.emplace_back(line.data(), line.size());
    }
    ADD_FAILURE() << "no end of input";
    return got;
  }
};

std::string pad80(const std::string& s) {
  std::string out = s;
  // Cuts as well as pads: LCOV gets 76 blanks, while a text over 80 would lose its tail.
  out.resize(80, ' ');
  return out;
}

struct GetCase {
  std::string name;
  std::string input;
  // An empty list means the first call reports the end; a list holding "" means one blank line
  // came first.
  std::vector<std::string> lines;  // before padding to 80
};

TEST_F(CmdgetTest, ReadsLinesSkipsCommentsAndStopsAtTheEnd) {
  // 70 and 30 digits; the reader keeps the first 80, and the other 20 must not turn up as a line
  // before NEXT.
  const std::string digits100 =
      "0123456789012345678901234567890123456789012345678901234567890123456789"
      "012345678901234567890123456789";
  // A return counts as part of the line end even with blanks behind it, but stays when text
  // follows. Text after the last line feed is not returned: "A\nB" gives only A.
  const std::vector<GetCase> cases = {
      {"empty input", "", {}},
      {"one line", "LCOV\n", {"LCOV"}},
      {"comments skipped", "* a comment\nINFILE X\n*\n*LITM\nLITM\n", {"INFILE X", "LITM"}},
      {"star in column 2", " *X\n", {" *X"}},
      {"blank line is no comment", "\nEND\n", {"", "END"}},
      {"long line cut to 80", digits100 + "\nNEXT\n", {digits100.substr(0, 80), "NEXT"}},
      {"last line without line feed", "A\nB", {"A"}},
      {"only a line without line feed", "LCOV", {}},
      {"comment at the end", "A\n* end\n", {"A"}},
      {"CRLF line ends", "INFILE r.tvx\r\n* note\r\nLCOV\r\n", {"INFILE r.tvx", "LCOV"}},
      {"a line of a return only is blank", "\r\nEND\n", {"", "END"}},
      {"return inside a line stays", "A\rB\n", {"A\rB"}},
      {"return then blanks before the line end", "LCOV\r  \n", {"LCOV"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected;
    for (const auto& l : c.lines) expected.push_back(pad80(l));
    EXPECT_EQ(read_all(c.input), expected);
  }
}

}  // namespace

// cmdgtl: the same lines as cmdget, each with its number in the input and
// whether text stands beyond the 80 columns of the line.
struct Got {
  std::string line;  // before padding to 80
  // Counted from 1 over all input lines, skipped comments included: LCOV after one line and one
  // comment is number 3.
  int64_t number;
  // 1 when anything but blanks and a line-ending return stands past column 80, otherwise 0.
  int32_t over;
  bool operator==(const Got&) const = default;
};

// GoogleTest prints a mismatch through this; the quotes make blank lines visible.
std::ostream& operator<<(std::ostream& os, const Got& g) {
  return os << "{\"" << g.line << "\", " << g.number << ", " << g.over << "}";
}

TEST_F(CmdgetTest, LinesCarryTheirNumberAndWhetherTextStandsBeyondTheWidth) {
  // Five characters and 75 more make 80, so one added character is the smallest overrun.
  const std::string w80 = "DCOV " + std::string(75, 'n');  // exactly the width
  const std::string comment = "* " + std::string(120, 'c');
  struct Case {
    std::string name;
    std::string input;
    std::vector<Got> lines;
  };
  const std::vector<Case> cases = {
      {"exactly the width", w80 + "\n", {{w80, 1, 0}}},
      {"one character past it", w80 + "X\n", {{w80, 1, 1}}},
      {"a word running past it", "DCOV " + std::string(90, 'n') + "\n", {{w80, 1, 1}}},
      {"blanks past it", w80 + std::string(40, ' ') + "\n", {{w80, 1, 0}}},
      {"a word after blanks past it", w80 + std::string(40, ' ') + "X\n", {{w80, 1, 1}}},
      {"a tab past it is text", w80 + "\t\n", {{w80, 1, 1}}},
      {"a carriage return ending the line", w80 + "\r\n", {{w80, 1, 0}}},
      {"blanks and a carriage return", w80 + "   \r\n", {{w80, 1, 0}}},
      {"a carriage return inside the tail", w80 + "\rX\n", {{w80, 1, 1}}},
      {"CRLF line ends", "INFILE r.tvx\r\n* note\r\nLCOV\r\n", {{"INFILE r.tvx", 1, 0}, {"LCOV", 3, 0}}},
      {"a return inside a line stays", "A\rB\n", {{"A\rB", 1, 0}}},
      {"short lines", "A\n\nB\n", {{"A", 1, 0}, {"", 2, 0}, {"B", 3, 0}}},
      {"comments are counted, long ones too", comment + "\n*\nLCOV\n" + comment + "\nLITM " + std::string(80, 'x') + "\n",
       {{"LCOV", 3, 0}, {"LITM " + std::string(75, 'x'), 5, 1}}},
      {"the next line after a long one", w80 + "X\nLCOV\n", {{w80, 1, 1}, {"LCOV", 2, 0}}},
      {"last line without line feed", "A\n" + w80 + "X", {{"A", 1, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layout::feed(layout::kStdin, c.input);
    std::vector<Got> got;
    // Set once per input and handed from call to call, unlike the variables inside the loop.
    int64_t number = 0;
    for (int guard = 0; guard < 10; ++guard) {
      std::array<char, 80> line;
      line.fill('Q');
      int32_t iend = -1, over = -1;
      command::cmdgtl(layout::kStdin, line, iend, number, over);
      if (iend == 1) break;
      // Ends the whole test, so the remaining cases are not run after a bad status.
      ASSERT_EQ(iend, 0);
      std::string text(line.data(), line.size());
      // On an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
      // text is erased and compares equal to "".
      text.erase(text.find_last_not_of(' ') + 1);
      got.push_back({text, number, over});
    }
    EXPECT_EQ(got, c.lines);
  }
}
