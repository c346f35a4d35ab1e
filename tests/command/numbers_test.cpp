// Tests of the integer reader: cmdsri on the texts of command words, and
// cmdevi on words made by the splitter.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "command/command.h"
#include "layout/layout.h"

namespace {

using command::cmdsri;

struct NumCase {
  std::string text;
  int32_t ival;  // expected value; kOld when the old value must stay
  int32_t ierr;
};

constexpr int32_t kOld = -4242;

class NumbersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout::set_fatal_mode(layout::FatalMode::Throw);
    layout::capture(layout::kStdout, &listing_);
  }
  void TearDown() override { layout::reset_units(); }
  std::string listing_;
};

TEST_F(NumbersTest, ReadsIntegersByTheCommandWordRules) {
  const std::vector<NumCase> cases = {
      // plain numbers
      {"12", 12, 0},
      {"+7", 7, 0},
      {"-3", -3, 0},
      {"007", 7, 0},
      {"-0", 0, 0},
      {"  42", 42, 0},  // blanks before the number (a quoted word)
      // repeat prefix
      {"3*7", 7, 0},
      {"3*-7", -7, 0},
      {"5*", kOld, 0},  // empty value: old value kept, no error
      {"0*3", kOld, 1},
      {"+3*7", kOld, 1},
      {"-3*7", kOld, 1},
      // decimal point and exponent letters
      {"1.5", kOld, 1},
      {"2E3", kOld, 1},
      {"2e3", kOld, 1},
      {"2D3", kOld, 1},
      {"12d", kOld, 1},
      // a sign after the digits is an exponent; the value is truncated
      {"12+3", 12000, 0},
      {"5-1", 0, 0},
      {"25-1", 2, 0},
      {"-25-1", -2, 0},
      {"1+0", 1, 0},
      {"12+", kOld, 1},
      // trailing characters after a complete number
      {"12ABC", 12, 0},
      {"12 34", 12, 0},
      {"12,34", 12, 0},
      // no digits at all
      {"A", kOld, 1},
      {"-", kOld, 1},
      {"+", kOld, 1},
      {"", kOld, 1},
      {"   ", kOld, 1},
      // an empty value before a comma or slash
      {",5", kOld, 0},
      {" ,5", kOld, 0},
      {"/", kOld, 0},
      // the edges of the 32-bit range
      {"2147483647", 2147483647, 0},
      {"-2147483648", INT32_MIN, 0},
      {"2147483648", kOld, 1},
      {"-2147483649", kOld, 1},
      {"99999999999", kOld, 1},
      {"3+9", kOld, 1},  // 3000000000
      {"2+9", 2000000000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text = [" + c.text + "]");
    int32_t ival = kOld;
    int32_t ierr = -1;
    cmdsri(c.text, ival, ierr);
    EXPECT_EQ(ierr, c.ierr);
    EXPECT_EQ(ival, c.ival);
  }
  EXPECT_EQ(listing_, "");  // no messages of its own
}

TEST_F(NumbersTest, CmdeviReadsTheCountedCharactersOfAWord) {
  std::array<command::Word, 5> words;
  std::array<int32_t, 5> lens{};
  command::cmdana("PITM 2 X 3*4", words, lens, 4);
  struct Case {
    int32_t k;
    int32_t ival;
    int32_t ierr;
  };
  const std::vector<Case> cases = {{1, kOld, 1}, {2, 2, 0}, {3, kOld, 1}, {4, 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("word " + std::to_string(c.k));
    int32_t ival = kOld, ierr = -1;
    command::cmdevi(words, lens, c.k, ival, ierr);
    EXPECT_EQ(ierr, c.ierr);
    EXPECT_EQ(ival, c.ival);
  }
}

TEST_F(NumbersTest, CmdeviOfAMissingWordIsAnError) {
  std::array<command::Word, 2> words;
  std::array<int32_t, 2> lens{};
  command::cmdana("AXIS", words, lens, 2);  // word 2 missing: blank, length 0
  int32_t ival = kOld, ierr = -1;
  command::cmdevi(words, lens, 2, ival, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ival, kOld);
}

TEST_F(NumbersTest, CmdeviReadsOnlyTheFirstLensCharacters) {
  std::array<command::Word, 1> words;
  words[0].fill(' ');
  words[0][0] = '1';
  words[0][1] = '2';
  words[0][2] = '3';
  std::array<int32_t, 1> lens{2};
  int32_t ival = kOld, ierr = -1;
  command::cmdevi(words, lens, 1, ival, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ival, 12);
}

TEST_F(NumbersTest, CmdeviOutsideTheWordArrayThrows) {
  std::array<command::Word, 2> words;
  std::array<int32_t, 2> lens{};
  int32_t ival = 0, ierr = 0;
  EXPECT_THROW(command::cmdevi(words, lens, 0, ival, ierr), std::out_of_range);
  EXPECT_THROW(command::cmdevi(words, lens, 3, ival, ierr), std::out_of_range);
}

}  // namespace
