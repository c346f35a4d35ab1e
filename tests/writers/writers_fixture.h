// Shared set-up of the writer tests: a cleared store holding PRCOL = 79, the
// listing (unit 6) captured in a string, fatal conditions thrown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store.h"
#include "store/view.h"
#include "layout/layout.h"
#include "writers/writers.h"

class WritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout::reset_units();
    layout::set_fatal_mode(layout::FatalMode::Throw);
    layout::capture(layout::kStdout, &out);
    store::mxtclr(500000);
    store::mxalis("PRCOL", 79);
  }
  void TearDown() override { layout::reset_units(); }

  // Text captured from a unit so far, split into lines (a final line feed
  // ends the last line), and cleared.
  static std::vector<std::string> lines_of(std::string& text) {
    layout::flush_all();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      if (nl == std::string::npos) nl = text.size();
      lines.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    text.clear();
    return lines;
  }
  std::vector<std::string> take_lines() { return lines_of(out); }

  // A title field of 72 characters.
  static std::string field72(const std::string& text) {
    std::string f = text;
    f.resize(72, ' ');
    return f;
  }

  std::string out;
};

// Expected lines are compared whole, with a readable report of the first
// difference.
inline void expect_lines(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  EXPECT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
    EXPECT_EQ("[" + actual[i] + "]", "[" + expected[i] + "]") << "line " << i + 1;
  }
}
