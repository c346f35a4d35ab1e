// The checks a command makes on result objects before a writer may index
// them: kind, element count, sizes that overflow, and index contents.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "store/store.h"
#include "layout/layout.h"

namespace {

// Builds small named objects in a cleared store, runs driver::Checks over them and compares the
// outcome with tables. Objects made by ints and reals are found again through look_up_quiet; a
// kind and size check turns the result into a view, and the content checks in_range and
// last_categories then read that view. A failure stays recorded in its Checks, so each table row
// gets a new one.
class ChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout::reset_units();
    layout::set_fatal_mode(layout::FatalMode::Throw);
    layout::capture(layout::kStdout, &listing);
    store::mxtclr(500000);
  }
  // Runs before the fixture is destroyed, so listing, whose address the unit was given, still
  // exists here.
  void TearDown() override { layout::reset_units(); }

  static void ints(const std::string& name, const std::vector<int32_t>& v) {
    int32_t a = 0;
    store::mxalia(name, static_cast<int32_t>(v.size()), a);
    // Views count from 1, so v[0] goes into element 1. An empty vector still makes an object, of
    // length 0.
    for (size_t i = 0; i < v.size(); ++i) store::int_view(a, static_cast<int32_t>(v.size())).set(i + 1, v[i]);
  }
  // Sets no values, as the tests look only at the kind and the number of elements.
  static void reals(const std::string& name, int32_t n) {
    int32_t a = 0;
    store::mxalsa(name, n, a);
  }

  std::string listing;
};

TEST_F(ChecksTest, ArraysMustExistHaveTheirKindAndEnoughElements) {
  reals("V", 12);
  ints("IDVA", {1, 2, 3, 2});
  store::mxalis("NITEM", 4);
  struct Case {
    const char* what;
    // A function per row lets one row make several checks in a chosen order.
    std::function<void(driver::Checks&)> check;
    std::string failed;  // "" when every check passes
  };
  using driver::look_up_quiet;
  // V has 12 elements, so a need of 12 passes and 13 fails. A need of 0 still fails for a scalar
  // or a missing name. 70000 times 70000 is 4900000000, past the 32-bit limit, and must be
  // refused, not wrapped to a smaller need.
  const std::vector<Case> cases = {
      {"exact size", [](driver::Checks& c) { c.reals(look_up_quiet("V"), 12); }, ""},
      {"fewer elements than needed", [](driver::Checks& c) { c.reals(look_up_quiet("V"), 13); }, "V"},
      {"ints asked of a real array", [](driver::Checks& c) { c.ints(look_up_quiet("V"), 1); }, "V"},
      {"reals asked of an integer array", [](driver::Checks& c) { c.reals(look_up_quiet("IDVA"), 1); }, "IDVA"},
      {"scalar is no array", [](driver::Checks& c) { c.ints(look_up_quiet("NITEM"), 0); }, "NITEM"},
      {"missing array", [](driver::Checks& c) { c.reals(look_up_quiet("GVXW"), 0); }, "GVXW"},
      {"negative need", [](driver::Checks& c) { c.reals(look_up_quiet("V"), -1); }, "V"},
      {"need beyond 32 bits", [](driver::Checks& c) { c.reals(look_up_quiet("V"), driver::times(70000, 70000)); },
       "V"},
      {"first failure is kept",
       [](driver::Checks& c) {
         c.reals(look_up_quiet("V"), 20);
         // Fails too, since IDVA has 4 elements, yet failed() must go on naming V.
         c.ints(look_up_quiet("IDVA"), 9);
       },
       "V"},
      {"count present and not negative", [](driver::Checks& c) { c.count("NITEM", 4); }, ""},
      {"negative count", [](driver::Checks& c) { c.count("NITEM", -4); }, "NITEM"},
      {"count of another kind", [](driver::Checks& c) { c.count("V", 1); }, "V"},
      {"missing count", [](driver::Checks& c) { c.count("NCAT", 0); }, "NCAT"},
  };
  for (const Case& c : cases) {
    driver::Checks chk;
    c.check(chk);
    EXPECT_EQ(chk.ok(), c.failed.empty()) << c.what;
    EXPECT_EQ(chk.failed(), c.failed) << c.what;
  }
  // The quiet look-ups and the checks write nothing.
  layout::flush_all();
  // Compared only after the flush, so that text still held in a buffer would show up.
  EXPECT_EQ(listing, "");
}

TEST_F(ChecksTest, ViewsHoldTheWholeObject) {
  reals("S", 8);
  driver::Checks chk;
  // Asks for 5 of 8 elements: the need is a minimum and does not shorten the view.
  const store::RealView v = chk.reals(driver::look_up_quiet("S"), 5);
  ASSERT_TRUE(chk.ok());
  EXPECT_EQ(v.size(), 8);
  // A failed check gives an empty view: nothing can be indexed through it.
  const store::RealView none = chk.reals(driver::look_up_quiet("S"), 9);
  EXPECT_EQ(none.size(), 0);
  EXPECT_THROW(none.get(1), std::out_of_range);
}

TEST_F(ChecksTest, IndexContentsMustLieInRange) {
  struct Case {
    const char* what;
    std::vector<int32_t> values;
    // Both bounds belong to the range: with 1 to 8, the values 1 and 8 pass.
    int64_t n, lo, hi;
    bool ok;
  };
  // An n larger than the array fails even though the values present fit; with n of 0 the empty
  // range 1 to 0 does no harm.
  const Case cases[] = {
      {"all inside", {1, 2, 3, 5, 4, 8, 7, 6}, 8, 1, 8, true},
      {"zero below the range", {1, 0, 3}, 3, 1, 3, false},
      {"one above the range", {1, 4, 3}, 3, 1, 3, false},
      {"only the first n are looked at", {1, 2, 99}, 2, 1, 2, true},
      {"n beyond the array", {1, 2}, 3, 1, 3, false},
      {"no elements", {}, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    // Each row allocates IDX2 again with its own length, so the store is emptied first.
    store::mxtclr(500000);
    ints("IDX2", c.values);
    driver::Checks chk;
    // For an n beyond the array the need becomes 0, so this check passes and the failure has to
    // come from in_range: two values with n = 3.
    const store::IntView v = chk.ints(driver::look_up_quiet("IDX2"), c.n <= static_cast<int64_t>(c.values.size()) ? c.n : 0);
    chk.in_range(v, c.n, c.lo, c.hi, "IDX2");
    EXPECT_EQ(chk.ok(), c.ok) << c.what;
  }
}

TEST_F(ChecksTest, LastCategoriesAreNonDecreasingWithinTheCategories) {
  struct Case {
    const char* what;
    // Running ends of the items' categories: {3, 5, 5, 8} gives the items 3, 2, 0 and 3
    // categories, a repeated value meaning none.
    std::vector<int32_t> last;
    int64_t ncat;
    bool ok;
  };
  // An entry may equal ncat but not pass it, and a leading 0 is allowed: 8 of 8 passes, 9 of 8
  // fails.
  const Case cases[] = {
      {"categories of a numerical item are empty", {3, 5, 5, 8}, 8, true},
      {"an item with no categories first", {0, 2, 4}, 4, true},
      {"beyond the last category", {3, 5, 9}, 8, false},
      {"decreasing", {3, 2, 8}, 8, false},
      {"negative", {-1, 2, 8}, 8, false},
  };
  for (const Case& c : cases) {
    store::mxtclr(500000);
    ints("IDI", c.last);
    driver::Checks chk;
    // The need is the exact length of the array, so a row expected to fail does so in
    // last_categories.
    const store::IntView v = chk.ints(driver::look_up_quiet("IDI"), static_cast<int64_t>(c.last.size()));
    chk.last_categories(v, static_cast<int64_t>(c.last.size()), c.ncat, "IDI");
    EXPECT_EQ(chk.ok(), c.ok) << c.what;
  }
}

}  // namespace
