// Raw data records that end early with "/": the values they leave unset
// keep those of the previous record, also over several such records in a
// row (zeros before the first record).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/analysis.h"

namespace {

TEST(PreviousRecord, UnsetValuesKeepThePreviousRecords) {
  const std::string path = ::testing::TempDir() + "previous_record.txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("5 /\n1 2 3\n4 /\n/\n7 8 9\n, 6 /\n", f);
  std::fclose(f);
  const analysis::RawData d = analysis::read_data(path, "*", 3);
  const std::vector<float> want = {5, 0, 0, 1, 2, 3, 4, 2, 3, 4, 2, 3, 7, 8, 9, 7, 6, 9};
  EXPECT_EQ(d.n, 6);
  EXPECT_EQ(d.values, want);
  std::remove(path.c_str());
}

}  // namespace
