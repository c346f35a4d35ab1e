// read_head: the first columns of a line, as "(A)" reads them, and whether
// anything but blanks stands beyond them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "layout/layout.h"

namespace {

using layout::Status;
using layout::Want;

// Checks read_head against the "(A)" read it stands in for. The fixture resets the units around
// each test and makes fatal reports throw, so a test can catch their text. The first test feeds an
// input, calls read_head until it reports the end and compares the collected lines with a
// hand-made list. The second drives both readers over the same unfinished input and compares their
// reports. A unit holds its place between calls, so each comparison starts with a fresh feed.
class ReadHeadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout::reset_units();
    layout::set_fatal_mode(layout::FatalMode::Throw);
  }
  void TearDown() override { layout::reset_units(); }
};

struct Line {
  std::string head;  // 8 columns
  bool beyond;
  bool operator==(const Line&) const = default;
};

// Lets a failed comparison print the lines as initializers in the form the case table uses, with
// beyond shown as 0 or 1.
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "{\"" << l.head << "\", " << l.beyond << "}";
}

TEST_F(ReadHeadTest, HeadAsReadAndWhetherTextStandsBeyondIt) {
  struct Case {
    std::string name;
    std::string input;
    std::vector<Line> lines;  // every line up to the end of the input
  };
  const std::vector<Case> cases = {
      {"empty input", "", {}},
      {"short and empty lines", "AB\n\nC\n", {{"AB      ", false}, {"        ", false}, {"C       ", false}}},
      {"exactly the head", "ABCDEFGH\n", {{"ABCDEFGH", false}}},
      {"one character more", "ABCDEFGHI\n", {{"ABCDEFGH", true}}},
      {"blanks beyond", "ABCDEFGH    \nX\n", {{"ABCDEFGH", false}, {"X       ", false}}},
      {"text after blanks beyond", "ABCDEFGH    Z\nX\n", {{"ABCDEFGH", true}, {"X       ", false}}},
      {"a tab beyond", "ABCDEFGH\t\n", {{"ABCDEFGH", true}}},
      {"a final carriage return", "ABCDEFGH\r\n", {{"ABCDEFGH", false}}},
      {"blanks around a final carriage return", "ABCDEFGH \r  \n", {{"ABCDEFGH", false}}},
      {"text after a carriage return", "ABCDEFGH\rZ\n", {{"ABCDEFGH", true}}},
      {"two carriage returns", "ABCDEFGH\r\r\n", {{"ABCDEFGH", true}}},
      {"a carriage return inside the head is kept", "AB\r\n", {{"AB\r     ", false}}},
      {"text far beyond", "ABCDEFGH" + std::string(200000, ' ') + "Z\nX\n", {{"ABCDEFGH", true}, {"X       ", false}}},
      {"blanks far beyond", "ABCDEFGH" + std::string(200000, ' ') + "\nX\n", {{"ABCDEFGH", false}, {"X       ", false}}},
      {"a last line without line feed is the end", "AB\nCDEFGHIJK", {{"AB      ", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layout::feed(layout::kStdin, c.input);
    std::vector<Line> got;
    // The bound keeps a reader that never reports the end from looping forever. No case has more
    // than two lines, so ten rounds are enough.
    for (int guard = 0; guard < 10; ++guard) {
      std::array<char, 8> head;
      // Both outputs start with values a correct read must replace: a Q left in the head shows a
      // column that was not blank-filled, and beyond starts true so that a plain line has to clear
      // it.
      head.fill('Q');
      bool beyond = true;
      const Status st = layout::read_head(layout::kStdin, head, beyond, Want{.error = false, .end = true});
      if (st == Status::End) break;
      ASSERT_EQ(st, Status::Ok);
      got.push_back({std::string(head.data(), head.size()), beyond});
    }
    EXPECT_EQ(got, c.lines);
  }
}

TEST_F(ReadHeadTest, TheEndOfTheInputIsReportedAsByARead) {
  // A caller that did not ask for the end gets the fatal end-of-file report
  // of the "(A)" read; a last line without line feed is a read error to a
  // caller that asked only for read errors.
  const layout::Format whole("(A)");
  for (const std::string input : {"", "AB"}) {
    SCOPED_TRACE(input);
    std::string from_read, from_head;
    std::array<char, 8> head;
    layout::feed(5, input);
    try {
      layout::read(5, whole, {layout::AOut(head)}, Want{});
    } catch (const layout::FatalError& e) {
      from_read = e.what();
    }
    // Fed again because the first read has already used up the input; both calls must meet the
    // same text.
    layout::feed(5, input);
    bool beyond = false;
    try {
      layout::read_head(5, head, beyond, Want{});
    } catch (const layout::FatalError& e) {
      from_head = e.what();
    }
    // Without this check the comparison below would also pass if neither call had thrown.
    EXPECT_NE(from_read, "");
    EXPECT_EQ(from_head, from_read);
  }
  layout::feed(5, "AB");
  std::array<char, 8> head;
  bool beyond = false;
  EXPECT_EQ(layout::read_head(5, head, beyond, Want{.error = true, .end = false}), Status::Error);
}

}  // namespace
