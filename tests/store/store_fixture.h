// Shared set-up of the store tests: a cleared store and the listing
// captured in a string.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store.h"
#include "layout/layout.h"

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout::reset_units();
    layout::set_fatal_mode(layout::FatalMode::Throw);
    layout::capture(layout::kStdout, &out);
    store::mxtclr(500000);
  }
  void TearDown() override { layout::reset_units(); }

  // The listing so far, split into lines, and cleared.
  std::vector<std::string> take_lines() {
    layout::flush_all();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
      size_t nl = out.find('\n', start);
      if (nl == std::string::npos) nl = out.size();
      lines.push_back(out.substr(start, nl - start));
      start = nl + 1;
    }
    out.clear();
    return lines;
  }

  // The error line of a code and its message, as the listing shows it.
  static std::string error_line(const std::string& code6, const std::string& msg) {
    std::string m = msg;
    m.resize(50, ' ');
    return " ** MX-ERROR :" + code6 + " : " + m;
  }

  static std::vector<std::string> dump(std::initializer_list<std::string> entries) {
    std::vector<std::string> lines{" ** MX-SYSTEM STACK DUMP ** ", "  DEPTH   CONTENT"};
    lines.insert(lines.end(), entries.begin(), entries.end());
    return lines;
  }

  std::string out;
};
