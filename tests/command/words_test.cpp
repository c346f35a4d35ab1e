// Tests of the word splitter: cmdpwd on single words and cmdana on lines.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.h"
#include "layout/layout.h"

namespace {

using command::cmdana;
using command::cmdpwd;
using command::Word;

std::string padded(std::string_view s, size_t len) {
  std::string out(s);
  out.resize(len, ' ');
  return out;
}

struct PwdCase {
  std::string str;
  std::string word;  // expected characters before the blank padding
  int32_t lw;
  int32_t lused;
  int32_t istat;
};

TEST(Cmdpwd, ExtractsTheFirstWord) {
  const std::vector<PwdCase> cases = {
      {"AXIS 1,2", "AXIS", 4, 6, 0},          // the blank that ends the word is consumed
      {"  AXIS   1 2", "AXIS", 4, 8, 0},      // leading separators skipped
      {",,AB", "AB", 2, 5, 0},                // word up to the last character is complete
      {"X,Y", "X", 1, 3, 0},                  // comma ends a word
      {"", "", 0, 1, 1},                      // nothing at all
      {"   ", "", 0, 4, 1},                   // only separators
      {",, ,", "", 0, 5, 1},
      {"'MY FILE.DAT' X", "MY FILE.DAT", 11, 14, 0},
      {"'IT''S'", "IT'S", 4, 8, 0},           // doubled apostrophe stands for one
      {"''''", "'", 1, 5, 0},
      {"'ABC", "ABC", 3, 5, 2},               // quote never closed
      {"'A''", "A'", 2, 5, 2},                // doubled apostrophe, then the end
      {"'", "", 0, 2, 2},
      {"'AB'CD", "AB", 2, 5, 0},              // next search starts right behind the quote
      {"AB'CD", "AB'CD", 5, 6, 0},            // apostrophe inside an unquoted word
      {"''", "", 0, 3, 0},                    // empty quoted word
      {"'' X", "", 0, 3, 0},
      {"AB\tCD E", "AB\tCD", 5, 7, 0},        // a tab is an ordinary character
      {"' A,B '", " A,B ", 5, 8, 0},          // separators kept inside quotes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("str = [" + c.str + "]");
    std::array<char, command::kWordLen> word;
    word.fill('Q');
    int32_t lw = -7, lused = -7, istat = -7;
    cmdpwd(c.str, word, lw, lused, istat);
    EXPECT_EQ(lw, c.lw);
    EXPECT_EQ(lused, c.lused);
    EXPECT_EQ(istat, c.istat);
    EXPECT_EQ(std::string(word.data(), word.size()), padded(c.word, command::kWordLen));
  }
}

TEST(Cmdpwd, WordLongerThanItsFieldKeepsWhatFitsAndIsConsumedWhole) {
  std::array<char, 3> small;
  int32_t lw = 0, lused = 0, istat = -1;
  cmdpwd("ABCDE F", small, lw, lused, istat);
  EXPECT_EQ(std::string(small.data(), 3), "ABC");
  EXPECT_EQ(lw, 3);
  EXPECT_EQ(lused, 7);  // behind the blank after ABCDE
  EXPECT_EQ(istat, 0);

  const std::string longword(200, 'A');
  std::array<char, command::kWordLen> word;
  cmdpwd("'" + longword + "' B", word, lw, lused, istat);
  EXPECT_EQ(lw, command::kWordLen);
  EXPECT_EQ(lused, 203);
  EXPECT_EQ(istat, 0);
  EXPECT_EQ(std::string(word.data(), word.size()), std::string(command::kWordLen, 'A'));
}

// cmdana writes its messages on unit 6: the fixture captures it.
class CmdanaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout::set_fatal_mode(layout::FatalMode::Throw);
    layout::capture(layout::kStdout, &listing_);
  }
  void TearDown() override { layout::reset_units(); }
  std::string listing_;
};

struct AnaCase {
  std::string line;
  int32_t nw;
  std::vector<std::string> words;  // expected words 1..nw
  std::string message;             // expected listing
};

constexpr std::string_view kEndOfLine = " ERROR IN CMDANA :END OF LINE\n";
constexpr std::string_view kNoEnd = " ERROR IN CMDANA :STRING WITHOUT END\n";

TEST_F(CmdanaTest, SplitsLinesIntoWords) {
  const std::vector<AnaCase> cases = {
      {"LCOV", 2, {"LCOV", ""}, std::string(kEndOfLine)},
      {std::string(80, ' '), 1, {""}, std::string(kEndOfLine)},
      {"AXIS 1,2", 3, {"AXIS", "1", "2"}, ""},
      {"AXIS,1,,2", 3, {"AXIS", "1", "2"}, ""},
      {"  AXIS   1 2", 3, {"AXIS", "1", "2"}, ""},
      {padded("AXIS 1,2", 80), 3, {"AXIS", "1", "2"}, ""},
      {padded("AXIS 1,2", 80), 4, {"AXIS", "1", "2", ""}, std::string(kEndOfLine)},
      {"INFILE 'MY FILE.DAT'", 2, {"INFILE", "MY FILE.DAT"}, ""},
      {padded("INFILE 'MY FILE.DAT'", 80), 2, {"INFILE", "MY FILE.DAT"}, ""},
      {"'IT''S'", 1, {"IT'S"}, ""},
      {"'ABC", 1, {"ABC"}, std::string(kNoEnd)},
      {"X 'ABC", 2, {"X", "ABC"}, std::string(kNoEnd)},
      {"AB'CD", 1, {"AB'CD"}, ""},
      {"'AB'CD", 2, {"AB", "CD"}, ""},
      {"'' X", 2, {"", "X"}, ""},
      {"PITM 1 2", 1, {"PITM"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line = [" + c.line + "] nw = " + std::to_string(c.nw));
    listing_.clear();
    std::array<Word, 6> words;
    for (auto& w : words) w.fill('Q');
    std::array<int32_t, 6> lens;
    lens.fill(99);
    cmdana(c.line, words, lens, c.nw);
    for (int32_t k = 1; k <= c.nw; ++k) {
      const auto& w = words[static_cast<size_t>(k - 1)];
      EXPECT_EQ(std::string(w.data(), w.size()), padded(c.words[static_cast<size_t>(k - 1)], command::kWordLen))
          << "word " << k;
      EXPECT_EQ(lens[static_cast<size_t>(k - 1)], static_cast<int32_t>(c.words[static_cast<size_t>(k - 1)].size()))
          << "word " << k;
    }
    // Words after the last one asked for (or after the failing one) are not touched.
    for (size_t k = static_cast<size_t>(c.nw); k < words.size(); ++k) {
      EXPECT_EQ(std::string(words[k].data(), words[k].size()), std::string(command::kWordLen, 'Q'));
      EXPECT_EQ(lens[k], 99);
    }
    EXPECT_EQ(listing_, c.message);
  }
}

TEST_F(CmdanaTest, StopsAtTheFirstMissingWordAndLeavesLaterWords) {
  std::array<Word, 4> words;
  for (auto& w : words) w.fill('Q');
  std::array<int32_t, 4> lens{9, 9, 9, 9};
  cmdana("A B", words, lens, 4);
  EXPECT_EQ(lens[0], 1);
  EXPECT_EQ(lens[1], 1);
  EXPECT_EQ(lens[2], 0);
  EXPECT_EQ(std::string(words[2].data(), words[2].size()), std::string(command::kWordLen, ' '));
  EXPECT_EQ(lens[3], 9);
  EXPECT_EQ(std::string(words[3].data(), words[3].size()), std::string(command::kWordLen, 'Q'));
  EXPECT_EQ(listing_, kEndOfLine);  // one message only
}

TEST_F(CmdanaTest, EveryCallStartsAtTheBeginningOfTheLine) {
  std::array<Word, 3> words;
  std::array<int32_t, 3> lens{};
  const std::string line = padded("AXIS 2 3", 80);
  cmdana(line, words, lens, 1);
  EXPECT_EQ(command::word_text(words[0], lens[0]), "AXIS");
  cmdana(line, words, lens, 3);
  EXPECT_EQ(command::word_text(words[0], lens[0]), "AXIS");
  EXPECT_EQ(command::word_text(words[1], lens[1]), "2");
  EXPECT_EQ(command::word_text(words[2], lens[2]), "3");
  EXPECT_EQ(listing_, "");
}

TEST_F(CmdanaTest, ALine128LongSplitsIntoWholeWords) {
  // A stored 128-character file name: one word filling the whole field.
  const std::string name(128, 'F');
  std::array<Word, 2> words;
  std::array<int32_t, 2> lens{};
  cmdana(name, words, lens, 1);
  EXPECT_EQ(lens[0], 128);
  EXPECT_EQ(std::string(words[0].data(), words[0].size()), name);
  EXPECT_EQ(listing_, "");
}

TEST_F(CmdanaTest, MoreWordsThanTheArraysHoldIsRefusedBeforeAnythingIsWritten) {
  std::array<Word, 2> words;
  for (auto& w : words) w.fill('Q');
  std::array<int32_t, 2> lens{7, 7};
  EXPECT_THROW(cmdana("A B C", words, lens, 3), std::out_of_range);
  EXPECT_EQ(lens[0], 7);
  EXPECT_EQ(listing_, "");
}

}  // namespace
