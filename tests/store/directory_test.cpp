// Name directory: hashing, probing, insertion, look-up and deletion.
#include <string>

#include "tests/store/store_fixture.h"

using namespace store;

namespace {

// Drives the name directory directly and through the allocating calls, then checks the slot, the
// object address and the top of the work area that result. A name gets its primary slot from one
// hash and its probing step from a second, and slots are numbered from 1. Errors show up as
// captured lines, so a test drains them with take_lines before it judges what a later call writes.
class DirectoryTest : public StoreTest {};

TEST_F(DirectoryTest, HashesOfKnownNames) {
  struct Case {
    const char* name;
    int32_t h1, h2;
  };
  const Case cases[] = {{"ITEM", 552, 493}, {"VERSION", 825, 199}, {"NITEM", 87, 5}, {"PRCOL", 29, 434}};
  for (const Case& c : cases) {
    const Name8 nm = name8(c.name);
    EXPECT_EQ(mxtnum(as_view(nm), 1279), c.h1) << c.name;
    EXPECT_EQ(mxtnum(as_view(nm), 797), c.h2) << c.name;
  }
}

TEST_F(DirectoryTest, ClearSetsCapacityWithinTheWorkArea) {
  struct Case {
    int32_t request, capacity;
  };
  // Requests are held between 50000 and the work room of 500000: 0 rises to 50000, 900000 falls to
  // 500000.
  for (const Case& c : {Case{0, 50000}, Case{50000, 50000}, Case{50001, 50001}, Case{500000, 500000},
                        Case{900000, 500000}}) {
    mxtclr(c.request);
    EXPECT_EQ(mxcwrk.capacity, c.capacity) << c.request;
    EXPECT_EQ(mxcwrk.top, 0);
  }
}

TEST_F(DirectoryTest, NamesAreCutOrPaddedToEightAndCompareExactly) {
  int32_t ih = 0;
  mxtins("ABCDEFGHIJ", ih);
  ASSERT_GT(ih, 0);
  // Slots count from 1, the address array from 0. The made-up address 77 lets the look-ups below
  // be told from 0, their answer for an absent name.
  mxchsh.address[static_cast<size_t>(ih - 1)] = 77;
  int32_t found = 0;
  EXPECT_EQ(mxtgad("ABCDEFGH", found), 77);
  EXPECT_EQ(found, ih);
  EXPECT_EQ(mxtgad("ABCDEFGHXY"), 77);
  EXPECT_EQ(mxtgad("abcdefgh"), 0);

  int32_t ih2 = 0;
  mxtins("ABC", ih2);
  // Starts at 5 so that the 0 can only come from the refused insertion; a full table gives -1
  // instead.
  int32_t dup = 5;
  mxtins("ABC     ", dup);
  EXPECT_EQ(dup, 0);
  take_lines();
  int32_t lower = 0;
  mxtins("abc", lower);
  EXPECT_GT(lower, 0);
  EXPECT_NE(lower, ih2);
  EXPECT_TRUE(take_lines().empty());
}

// Two names with the same primary slot: the second is found past the first,
// and still after the first is deleted.
TEST_F(DirectoryTest, ProbesPastCollisionsAndDeletedSlots) {
  const std::string first = "K0";
  const int32_t h = mxtnum(as_view(name8(first)), 1279);
  std::string second;
  for (int i = 1; i < 100000 && second.empty(); ++i) {
    std::string cand = "K" + std::to_string(i);
    if (mxtnum(as_view(name8(cand)), 1279) == h) second = cand;
  }
  ASSERT_FALSE(second.empty());

  int32_t a = 0, b = 0;
  mxalia(first, 3, a);
  mxalia(second, 4, b);
  int32_t slot_a = 0, slot_b = 0;
  EXPECT_EQ(mxtgad(first, slot_a), a - 5);
  EXPECT_EQ(mxtgad(second, slot_b), b - 5);
  EXPECT_EQ(slot_a, h);
  const int32_t h2 = mxtnum(as_view(name8(second)), 797);
  // The step wraps round the 1279 slots: from slot 1279 a step of 1 gives 1 + (1278 + 1) % 1279 =
  // 1.
  EXPECT_EQ(slot_b, 1 + (h - 1 + h2) % 1279);

  mxtdel(first);
  EXPECT_EQ(mxtgad(first), 0);
  // Passes only if the search goes on past the deleted slot instead of stopping there as at a slot
  // that was not used yet.
  EXPECT_EQ(mxtgad(second), b - 5);

  // The deleted primary slot is reused by the next insertion that lands there.
  int32_t c = 0;
  mxalia(first, 1, c);
  EXPECT_EQ(mxtgad(first, slot_a), c - 5);
  EXPECT_EQ(slot_a, h);
  EXPECT_EQ(mxchsh.state[static_cast<size_t>(h - 1)], 1);
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(DirectoryTest, FullDirectoryRefusesThe1280thName) {
  // 1279 is prime, so probing by a step from 1 to 1278 reaches each slot before repeating; the
  // last names rely on that to find the few free slots.
  for (int i = 0; i < 1279; ++i) {
    int32_t ih = 0;
    mxtins("N" + std::to_string(i), ih);
    ASSERT_GT(ih, 0) << i;
  }
  ASSERT_TRUE(take_lines().empty());
  int32_t ih = 0;
  mxtins("ONEMORE", ih);
  EXPECT_EQ(ih, -1);
  std::vector<std::string> expected{error_line("    12", "NAME TABLE OVERFLOW")};
  for (auto& l : dump({"      1 MXTINS  "})) expected.push_back(l);
  EXPECT_EQ(take_lines(), expected);
  EXPECT_EQ(mxcstk.depth, 0);
  EXPECT_EQ(mxcert.code, 0);
}

TEST_F(DirectoryTest, DeletionGivesBackOnlyTheTopmostObject) {
  int32_t a = 0, b = 0;
  mxalia("A", 10, a);  // words 1..15
  mxalia("B", 2, b);   // words 16..22
  EXPECT_EQ(mxcwrk.top, 22);
  mxtdel("A");
  EXPECT_EQ(mxcwrk.top, 22);
  mxtdel("B");
  EXPECT_EQ(mxcwrk.top, 15);  // A's hole is not merged
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(DirectoryTest, DeletingAnAbsentNameReportsWithoutDump) {
  mxtdel("NOSUCH");
  EXPECT_EQ(take_lines(), std::vector<std::string>{error_line("    14", "NOT FOUND IN NAME TABLE")});
  EXPECT_EQ(mxcert.code, 0);
}

}  // namespace
