// Allocation addresses, overflow bound, typed allocators and compaction.
#include <cmath>
#include <cstring>
#include <string>

#include "tests/store/store_fixture.h"

using namespace store;

namespace {

// Checks where the allocators place objects, when they refuse, and how deleted space is won back.
// Addresses count words from 1: an array has a five-word header followed by its data, and top is
// the last word in use. The tests work out addresses by hand from an emptied store of 50000 words,
// so the order of the allocations matters and an added one shifts the numbers after it.
class AllocateTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    mxtclr(50000);
  }
};

TEST_F(AllocateTest, ScalarThenArrayAddresses) {
  mxalis("I", 42);
  EXPECT_EQ(mxtgad("I"), 1);
  EXPECT_EQ(mxcwrk.top, 5);
  EXPECT_EQ(word_i(5), 42);
  int32_t iadr = 0;
  mxalia("A", 3, iadr);
  EXPECT_EQ(mxtgad("A"), 6);
  EXPECT_EQ(iadr, 11);
  EXPECT_EQ(mxcwrk.top, 13);
  // The header: type code, NH, ND, N.
  char type[8];
  // words counts from 0, so words[5] is word 6, where the header of A begins. The type fills words
  // 6 and 7, NH, ND and N follow in 8 to 10, and the data take 11 to 13.
  std::memcpy(type, &mxcwrk.words[5], 8);
  EXPECT_EQ(std::string(type, 8), "IARY    ");
  EXPECT_EQ(word_i(8), 5);
  EXPECT_EQ(word_i(9), 3);
  EXPECT_EQ(word_i(10), 3);
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(AllocateTest, OverflowBoundIsOneWordBelowCapacity) {
  // An array of N elements takes 5 + N words; top + 5 + N must stay below
  // the capacity.
  int32_t iadr = -1;
  // 5 + 49995 is exactly 50000 and is refused; one element fewer ends at word 49999 and fits.
  mxalsa("BIG", 50000 - 5, iadr);
  EXPECT_EQ(iadr, 0);
  std::vector<std::string> expected{error_line("    16", "WORK AREA OVERFLOW")};
  for (auto& l : dump({"      2 MXWALC  ", "      1 MXALSA  "})) expected.push_back(l);
  EXPECT_EQ(take_lines(), expected);
  EXPECT_EQ(mxtgad("BIG"), 0);
  EXPECT_EQ(mxcwrk.top, 0);

  mxalsa("BIG", 50000 - 6, iadr);
  EXPECT_EQ(iadr, 6);
  EXPECT_EQ(mxcwrk.top, 49999);
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(AllocateTest, NegativeCountsAreRefused) {
  int32_t iadr = -1;
  mxalia("NEG", -1, iadr);
  EXPECT_EQ(iadr, 0);
  std::vector<std::string> expected{error_line("    16", "WORK AREA OVERFLOW")};
  for (auto& l : dump({"      1 MXALIA  "})) expected.push_back(l);
  EXPECT_EQ(take_lines(), expected);
  mxalch("NEGC", -3, "");
  EXPECT_EQ(take_lines().size(), 4u);
  EXPECT_EQ(mxtgad("NEG"), 0);
  EXPECT_EQ(mxtgad("NEGC"), 0);
  EXPECT_EQ(mxcwrk.top, 0);
  // A count whose double-word length passes the work area is refused too.
  mxalla("HUGE", 0x7fffffff, iadr);
  EXPECT_EQ(iadr, 0);
  EXPECT_EQ(mxcwrk.top, 0);
}

TEST_F(AllocateTest, StringLengthsInWords) {
  struct Case {
    int32_t nchar, nd;
  };
  // ND is the length divided by 4 and rounded up, but at least 1: 5 characters take 2 words, and 0
  // still take 1.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{4, 1}, Case{5, 2}, Case{8, 2}, Case{72, 18}, Case{128, 32}}) {
    const std::string name = "S" + std::to_string(c.nchar);
    mxalch(name, c.nchar, std::string(128, 'x'));
    const ObjectInfo info = object_info(name);
    ASSERT_TRUE(info.found);
    EXPECT_EQ(info.nd, c.nd) << c.nchar;
    EXPECT_EQ(info.n, c.nchar);
  }
  // Text is kept in whole words: a length of 5 takes two words, so all 8 characters are stored and
  // come back.
  mxalch("FIVE", 5, "ABCDEFGH");
  std::string text(8, '?');
  mxgtch("FIVE", text);
  EXPECT_EQ(text, "ABCDEFGH");
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(AllocateTest, EmptyArrayAndReuseOfTopmostWords) {
  int32_t a = 0;
  mxalia("EMPTY", 0, a);
  EXPECT_EQ(a, mxcwrk.top + 1);
  int32_t b = 0;
  mxalsa("DATA", 3, b);
  for (int i = 0; i < 3; ++i) set_word_f(b + i, 1.5f + i);
  mxtdel("DATA");
  int32_t c = 0;
  mxalsa("AGAIN", 3, c);
  EXPECT_EQ(c, b);
  EXPECT_EQ(word_f(c + 2), 3.5f);  // not initialised: the old data stays
}

TEST_F(AllocateTest, ScalarsKeepTheirBits) {
  mxalss("S", -0.0f);
  mxalls("L", 0.1);
  float s = 1;
  double l = 0;
  mxgtss("S", s);
  mxgtls("L", l);
  // -0.0f compares equal to 0.0f, so only the sign bit shows that it survived.
  EXPECT_TRUE(std::signbit(s));
  EXPECT_EQ(l, 0.1);
}

TEST_F(AllocateTest, CompactionClosesAMiddleHole) {
  int32_t a = 0, b = 0, c = 0;
  mxalia("A", 2, a);   // header 1, 7 words
  mxalsa("B", 4, b);   // header 8, 9 words
  mxalia("C", 3, c);   // header 17, 8 words
  for (int i = 0; i < 3; ++i) set_word_i(c + i, 100 + i);
  EXPECT_EQ(mxcwrk.top, 24);
  mxtdel("B");
  // C moves down by the 9 words of B, from 17 to 8, and top falls from 24 to 15. The address in c
  // is stale from here on, so C is looked up by name.
  mxwcnd();
  EXPECT_EQ(mxcwrk.top, 15);
  EXPECT_EQ(mxtgad("A"), 1);
  EXPECT_EQ(mxtgad("C"), 8);
  int32_t v = 0;
  mxgtie("C", 3, v);
  EXPECT_EQ(v, 102);
  // Without holes nothing changes.
  mxwcnd();
  EXPECT_EQ(mxcwrk.top, 15);
  EXPECT_EQ(mxtgad("C"), 8);
  EXPECT_TRUE(take_lines().empty());
  EXPECT_EQ(mxcstk.depth, 0);
}

}  // namespace
