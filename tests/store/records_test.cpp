// The work words: a new size keeps the first words and gives zeros after
// them, whatever blocks of the old words held something.
#include <gtest/gtest.h>

#include <map>

#include "store/store.h"

namespace {

// Every word of w: those named in `set` hold their value, all others 0.
void expect_words(const store::WorkWords& w, const std::map<size_t, int32_t>& set) {
  size_t wrong = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const auto it = set.find(i);
    const int32_t want = it == set.end() ? 0 : it->second;
    if (w[i] != want && ++wrong <= 5) ADD_FAILURE() << "word " << i << " holds " << w[i] << ", not " << want;
  }
}

TEST(WorkWords, ResizeKeepsTheFirstWordsAndZerosTheRest) {
  store::WorkWords w(5000);  // four blocks of 1024 words and a part of one
  expect_words(w, {});
  // Words in the first block, alone in a middle block, at a block's last
  // word and the next block's first, and the very last word.
  const std::map<size_t, int32_t> set = {{0, 1}, {1500, -7}, {3071, 5}, {3072, 6}, {4999, 9}};
  for (const auto& [i, v] : set) w[i] = v;
  ASSERT_TRUE(w.resize(8000));
  EXPECT_EQ(w.size(), 8000u);
  expect_words(w, set);
  ASSERT_TRUE(w.resize(3072));  // cuts just after word 3071
  expect_words(w, {{0, 1}, {1500, -7}, {3071, 5}});
  ASSERT_TRUE(w.resize(10000));  // the words cut off come back as zeros
  expect_words(w, {{0, 1}, {1500, -7}, {3071, 5}});
  ASSERT_TRUE(w.resize(1));
  expect_words(w, {{0, 1}});
}

// Under the request for huge pages a room of 1 MB and more is a mapping of
// its own, a smaller one still comes from the heap: the words must survive
// the switch at the same size and every move across the 1 MB line, and
// each kind of memory must go back the way it came (the sanitizer build
// catches a mapping handed to free).
TEST(WorkWords, HugePagesKeepTheWordsAcrossEveryChange) {
  store::WorkWords w(300000);  // 1.2 MB from the heap
  const std::map<size_t, int32_t> set = {{0, 3}, {262143, -1}, {262144, 2}, {299999, 8}};
  for (const auto& [i, v] : set) w[i] = v;
  store::prefer_huge_work_pages();
  ASSERT_TRUE(w.resize(300000));  // the same room, now mapped
  expect_words(w, set);
  w[100] = 4;
  ASSERT_TRUE(w.resize(200000));  // below 1 MB: the heap again
  expect_words(w, {{0, 3}, {100, 4}});
  ASSERT_TRUE(w.resize(1100000));  // mapped, over two 2 MB pages
  expect_words(w, {{0, 3}, {100, 4}});
  w[1099999] = 7;
  ASSERT_TRUE(w.resize(1100001));
  expect_words(w, {{0, 3}, {100, 4}, {1099999, 7}});
}

}  // namespace
