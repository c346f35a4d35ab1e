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

}  // namespace
