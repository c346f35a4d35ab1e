// The fixture of the tests that run analysis scripts: a directory of their
// own, a cleared store and the listing captured; run() gives the error text
// of a script, or "" when it succeeded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "analysis/analysis.h"
#include "layout/layout.h"
#include "store/store.h"
#include "tests/analysis/analysis_fixture.h"

namespace analysis_test {

class ScriptFixture : public ::testing::Test {
 protected:
  explicit ScriptFixture(std::string tag) : tag_(std::move(tag)) {}
  void SetUp() override {
    dir_ = temp_dir(tag_);
    ASSERT_FALSE(dir_.empty());
    store::mxtclr(500000);
    layout::capture(layout::kStdout, &out_);
  }
  void TearDown() override {
    layout::reset_units();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Runs the script; the error text, or "" when it succeeded.
  std::string run(const std::string& text) {
    try {
      analysis::run_script(text);
      layout::flush_all();
      return "";
    } catch (const analysis::Error& e) {
      layout::flush_all();
      return e.what();
    }
  }

  std::string tag_;
  std::filesystem::path dir_;
  std::string out_;
};

}  // namespace analysis_test
