// Tests of the command line reader cmdget on input fed to unit 5.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "command/command.h"
#include "layout/layout.h"

namespace {

class CmdgetTest : public ::testing::Test {
 protected:
  void SetUp() override { layout::set_fatal_mode(layout::FatalMode::Throw); }
  void TearDown() override { layout::reset_units(); }

  // Every line cmdget returns until the end of input, as 80-character texts.
  std::vector<std::string> read_all(const std::string& input) {
    layout::feed(layout::kStdin, input);
    std::vector<std::string> got;
    for (int guard = 0; guard < 10; ++guard) {
      std::array<char, 80> line;
      line.fill('Q');
      int32_t iend = -1;
      command::cmdget(layout::kStdin, line, iend);
      if (iend == 1) return got;
      EXPECT_EQ(iend, 0);
      got.emplace_back(line.data(), line.size());
    }
    ADD_FAILURE() << "no end of input";
    return got;
  }
};

std::string pad80(const std::string& s) {
  std::string out = s;
  out.resize(80, ' ');
  return out;
}

struct GetCase {
  std::string name;
  std::string input;
  std::vector<std::string> lines;  // before padding to 80
};

TEST_F(CmdgetTest, ReadsLinesSkipsCommentsAndStopsAtTheEnd) {
  const std::string digits100 =
      "0123456789012345678901234567890123456789012345678901234567890123456789"
      "012345678901234567890123456789";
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

// The line count covers every line read, comment lines included, so that
// it is the number of the returned line in the input.
TEST_F(CmdgetTest, CountsEveryLineReadCommentsIncluded) {
  layout::feed(layout::kStdin, "* one\nINFILE X\n*\n* four\nLITM\n\nLAST");
  struct Step {
    int32_t iend;
    int32_t nlines;
  };
  const Step steps[] = {{0, 2}, {0, 5}, {0, 6}, {1, 6}};
  int32_t nlines = 0;
  for (const Step& s : steps) {
    std::array<char, 80> line;
    int32_t iend = -1;
    command::cmdget(layout::kStdin, line, iend, nlines);
    EXPECT_EQ(iend, s.iend);
    EXPECT_EQ(nlines, s.nlines);
  }
}

}  // namespace
