// Tests of the table of item names, labels and quantifications.
#include <string>
#include <vector>

#include "writers_fixture.h"

namespace {

using store::IntBuffer;
using store::RealBuffer;

class NamesTest : public WritersTest {};

const std::vector<std::string> kHead = {
    "  ",
    " ITEMS: NAMES, LABELS AND QUANTIFICATIONS",
    " ITEM  NAME              LEVEL     VARIABLE   MISSING",
    "         CATEGORY     VALUE      LABEL                     QUANTIFICATION",
};

// Item 1 ordinal with categories 1 and 2 (values 1 and 2, scores -1.5 and
// 0.25), item 2 numerical (no categories), item 3 nominal with category 3
// (value 12.5, score 2).
struct Items {
  IntBuffer lev = {1, 2, 0}, var = {1, 2, 2}, last = {2, 2, 3}, missing = {3, 0, 41};
  RealBuffer val = {1.0f, 2.0f, 12.5f}, s = {-1.5f, 0.25f, 2.0f};
};

TEST_F(NamesTest, NamesLabelsAndNumbersMissing) {
  Items t;
  const std::string names = std::string("vote") + std::string(12, ' ') + "age" + std::string(13, ' ') +
                            "party_id.7" + std::string(6, ' ');
  const std::string labels = std::string("NO") + std::string(22, ' ') + "STRONG REPUBLICAN" + std::string(7, ' ') +
                             std::string(24, ' ');
  writers::dslnam(6, 3, names, t.lev.view(), t.var.view(), t.missing.view(), t.last.view(), t.val.view(), labels,
                  t.s.view());
  std::vector<std::string> expected = kHead;
  for (const char* line : {"  ",
                           "    1  vote              ORDINAL          1         3",
                           "                1   1.00000      NO                              -1.50000",
                           "                2   2.00000      STRONG REPUBLICAN                0.25000",
                           "  ",
                           "    2  age               NUMERIC          2         0",
                           "  ",
                           "    3  party_id.7        NOMINAL          2        41",
                           "                3   12.5000                                       2.00000"})
    expected.push_back(line);
  expect_lines(take_lines(), expected);
}

TEST_F(NamesTest, WithoutNamesLabelsOrCountsItemNumbersAndZero) {
  Items t;
  writers::dslnam(6, 3, "", t.lev.view(), t.var.view(), store::IntView(), t.last.view(), t.val.view(), "",
                  t.s.view());
  std::vector<std::string> expected = kHead;
  for (const char* line : {"  ",
                           "    1  ITEM1             ORDINAL          1         0",
                           "                1   1.00000                                      -1.50000",
                           "                2   2.00000                                       0.25000",
                           "  ",
                           "    2  ITEM2             NUMERIC          2         0",
                           "  ",
                           "    3  ITEM3             NOMINAL          2         0",
                           "                3   12.5000                                       2.00000"})
    expected.push_back(line);
  expect_lines(take_lines(), expected);
}

}  // namespace
