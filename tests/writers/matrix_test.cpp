// Tests of the matrix utilities and the item reversal routines.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "writers_fixture.h"

namespace {

using store::IntBuffer;
using store::RealBuffer;

// Checks small numeric routines on buffers whose elements count from 1 and whose matrices are
// stored column by column. The matrix tests cover mirroring a triangle, copying a block and the
// share of the leading eigenvalues. The item tests share one convention: an array holds the last
// category of each item, so an item's range starts one after the previous entry. Results are
// compared exactly, and by bit pattern where a float comparison would miss a difference.
class MatrixTest : public WritersTest {};

// Moves element k to index k - 1 so that a whole buffer compares at once. The comparison is by
// float value: a NaN would never be equal, and -0 passes for 0.
std::vector<float> values(RealBuffer& b) {
  std::vector<float> v;
  for (int k = 1; k <= b.size(); ++k) v.push_back(b.get(k));
  return v;
}

TEST_F(MatrixTest, SymmetricCompletionCopiesTheLowerTriangleUp) {
  // 3 x 3 in use with leading dimension 5; element k holds k.
  RealBuffer a(15);
  // With each element holding its own index, a misplaced copy shows where it came from. Element
  // a(i,j) is number i + 5(j - 1).
  for (int k = 1; k <= 15; ++k) a.set(k, static_cast<float>(k));
  writers::dsscov(5, 3, a.view());
  // a(2,1) = 2 goes to a(1,2) (element 6), a(3,1) = 3 to a(1,3) (11),
  // a(3,2) = 8 to a(2,3) (12); rows 4 and 5 stay as they were.
  EXPECT_EQ(values(a), (std::vector<float>{1, 2, 3, 4, 5, 2, 7, 8, 9, 10, 3, 8, 13, 14, 15}));

  // Orders of 1 and 0 change nothing.
  RealBuffer b = {1.0f, 2.0f};
  writers::dsscov(2, 1, b.view());
  writers::dsscov(2, 0, b.view());
  EXPECT_EQ(values(b), (std::vector<float>{1.0f, 2.0f}));
}

TEST_F(MatrixTest, CopiesMoveBitPatterns) {
  // A NaN with its quiet bit clear: arithmetic on it would normally set that bit, so only a plain
  // copy keeps the pattern. NaN is unequal to itself, hence the comparisons of bits.
  const float nan_payload = std::bit_cast<float>(0x7fa00001u);
  RealBuffer a(4);
  a.set(2, nan_payload);  // a(2,1) of a 2 x 2 matrix
  writers::dsscov(2, 2, a.view());
  EXPECT_EQ(std::bit_cast<uint32_t>(a.get(3)), 0x7fa00001u);

  RealBuffer from(25), to(9);
  for (int k = 1; k <= 25; ++k) from.set(k, static_cast<float>(k));
  from.set(7, nan_payload);  // a(2,2)
  // Source element i + 5(j - 1) lands at i + 3(j - 1), so a(2,2) moves from element 7 to element
  // 5, which is got[4].
  writers::dsmcpy(5, 3, 3, from.view(), to.view());
  // The top-left 3 x 3 block of the 5-row matrix, compact.
  const std::vector<float> got = values(to);
  EXPECT_EQ(got[0], 1.0f);
  EXPECT_EQ(got[1], 2.0f);
  EXPECT_EQ(got[2], 3.0f);
  EXPECT_EQ(got[3], 6.0f);
  EXPECT_EQ(std::bit_cast<uint32_t>(got[4]), 0x7fa00001u);
  EXPECT_EQ(got[5], 8.0f);
  EXPECT_EQ(got[6], 11.0f);
  EXPECT_EQ(got[7], 12.0f);
  EXPECT_EQ(got[8], 13.0f);
}

TEST_F(MatrixTest, CopyBeyondTheSourceThrows) {
  // The source is one element short, as a(3,3) would be element 9, while the target has room for
  // all nine; the exception must therefore come from reading.
  RealBuffer from(8), to(9);
  EXPECT_THROW(writers::dsmcpy(3, 3, 3, from.view(), to.view()), std::out_of_range);
}

TEST_F(MatrixTest, ContributionRatio) {
  struct Case {
    const char* name;
    std::vector<float> ev;
    int n, m;
    float ratio;
  };
  // The ratio is the sum of the first m eigenvalues over n, and 0 when m is not positive. In the
  // last case a wider accumulator would reach 16777218, which a float can hold, so the test would
  // notice it.
  const std::vector<Case> cases = {
      {"two of three", {2.5f, 1.0f, 0.5f}, 10, 2, 3.5f / 10.0f},
      {"none", {2.5f}, 10, 0, 0.0f},
      {"negative count", {2.5f}, 10, -1, 0.0f},
      // Rounded after every addition: 2^24 + 1 stays 2^24.
      {"rounded sums", {16777216.0f, 1.0f, 1.0f}, 1, 3, 16777216.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealBuffer ev(static_cast<int32_t>(c.ev.size()));
    for (size_t k = 0; k < c.ev.size(); ++k) ev.set(static_cast<int32_t>(k + 1), c.ev[k]);
    // Starts at -1 so that a routine that leaves the result unset fails the cases expecting 0.
    float ratio = -1.0f;
    writers::dsseiv(c.n, c.m, ev.view(), ratio);
    EXPECT_EQ(ratio, c.ratio);
  }
  EXPECT_EQ(0.35f, 3.5f / 10.0f);  // the ratio of the first case, as a 32-bit real
}

TEST_F(MatrixTest, CategoryRangesOfItems) {
  // Item 1 has categories 1 to 3, item 2 has 4 to 5 and item 3 has 6 to 9; item 2 starts at
  // last(1) + 1 = 4.
  IntBuffer last = {3, 5, 9};
  struct Case {
    int k, ka, kb;
  };
  for (const Case& c : std::vector<Case>{{1, 1, 3}, {2, 4, 5}, {3, 6, 9}}) {
    int32_t ka = 0, kb = 0;
    writers::dfkakb(c.k, 0, 0, last.view(), ka, kb);
    EXPECT_EQ(ka, c.ka) << "item " << c.k;
    EXPECT_EQ(kb, c.kb) << "item " << c.k;
  }
  int32_t ka = 0, kb = 0;
  // Item numbers on either side of 1 to 3 must throw, not yield a range.
  EXPECT_THROW(writers::dfkakb(4, 0, 0, last.view(), ka, kb), std::out_of_range);
  EXPECT_THROW(writers::dfkakb(0, 0, 0, last.view(), ka, kb), std::out_of_range);
}

TEST_F(MatrixTest, ReversingAnItemTouchesOnlyItsCategories) {
  IntBuffer last = {3, 5};
  struct Case {
    int k;
    // Reversal negates a score and turns t into 1 - t, so 0.25 becomes 0.75 and 0.5 stays.
    // Elements outside the item's range keep their values.
    std::vector<float> s, t;
  };
  // Before: s = (1, -2, 0, 4, 5), t = (0.25, 1, 0, 0.75, 0.5).
  const std::vector<Case> cases = {
      {1, {-1.0f, 2.0f, -0.0f, 4.0f, 5.0f}, {0.75f, 0.0f, 1.0f, 0.75f, 0.5f}},
      {2, {1.0f, -2.0f, 0.0f, -4.0f, -5.0f}, {0.25f, 1.0f, 0.0f, 0.25f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("item " + std::to_string(c.k));
    // Fresh buffers for each case, so the second item does not start from the first one's result.
    RealBuffer s = {1.0f, -2.0f, 0.0f, 4.0f, 5.0f};
    RealBuffer t = {0.25f, 1.0f, 0.0f, 0.75f, 0.5f};
    writers::dsrvss(c.k, 2, 5, last.view(), s.view());
    writers::dsrvti(c.k, 2, 5, last.view(), t.view());
    for (int i = 1; i <= 5; ++i) {
      // Bit patterns, so that 0 and -0 differ.
      EXPECT_EQ(std::bit_cast<uint32_t>(s.get(i)), std::bit_cast<uint32_t>(c.s[i - 1])) << "s(" << i << ")";
      EXPECT_EQ(t.get(i), c.t[i - 1]) << "t(" << i << ")";
    }
    // Twice restores.
    writers::dsrvss(c.k, 2, 5, last.view(), s.view());
    writers::dsrvti(c.k, 2, 5, last.view(), t.view());
    EXPECT_EQ(values(s), (std::vector<float>{1.0f, -2.0f, 0.0f, 4.0f, 5.0f}));
    // The comparison above takes -0 for 0; the bits prove that the second negation gave back a
    // positive zero.
    EXPECT_EQ(std::bit_cast<uint32_t>(s.get(3)), 0u);
    EXPECT_EQ(values(t), (std::vector<float>{0.25f, 1.0f, 0.0f, 0.75f, 0.5f}));
  }
}

TEST_F(MatrixTest, ColumnCountsAndLargestCategoryCount) {
  struct Case {
    const char* name;
    std::vector<int32_t> last, flag;
    int total, ncatitems, kmax;
  };
  // An unflagged item adds its number of categories to the total, a flagged one adds 1, and any
  // nonzero flag counts, negative ones too. The largest category count ignores the flags: with all
  // three flagged the total is 3, but kmax is still 9 - 5 = 4.
  const std::vector<Case> cases = {
      {"one flagged item", {3, 5, 9}, {0, 1, 0}, 3 + 1 + 4, 2, 4},
      {"all categorical", {3, 5, 9}, {0, 0, 0}, 9, 3, 4},
      {"all flagged", {3, 5, 9}, {2, -1, 1}, 3, 0, 4},
      {"no items", {}, {}, 0, 0, 0},
      // Empty and backward ranges count 0 and less; the largest stays 0.
      {"no positive count", {0, 0, -1}, {1, 1, 1}, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.last.size());
    // At least one element, so the case without items still has buffers to pass; the routines are
    // told n = 0.
    IntBuffer last(std::max(n, 1)), flag(std::max(n, 1));
    for (int32_t i = 1; i <= n; ++i) {
      last.set(i, c.last[i - 1]);
      flag.set(i, c.flag[i - 1]);
    }
    // Starting at -1 makes an output that was never written differ from an expected 0.
    int32_t total = -1, ncatitems = -1, kmax = -1;
    writers::dfndim(n, 0, last.view(), flag.view(), total, ncatitems);
    writers::dfkmax(n, 0, last.view(), kmax);
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(ncatitems, c.ncatitems);
    EXPECT_EQ(kmax, c.kmax);
  }
}

}  // namespace
