// A fresh scratch folder under /tmp for each test of the report program, with
// the layout engine's units reset and its fatal report thrown instead of
// ending the process; the folder goes when the test ends. The report program
// runs in the test's own process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "layout/layout.h"
#include "store/store.h"

namespace fixture {

class ReportScratch : public ::testing::Test {
 protected:
  // The folder's name starts /tmp/scalerep-<tag>-.
  explicit ReportScratch(std::string tag) : tag_(std::move(tag)) {}

  void SetUp() override {
    std::string tmpl = "/tmp/scalerep-" + tag_ + "-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    layout::reset_units();
    layout::set_fatal_mode(layout::FatalMode::Throw);
  }
  void TearDown() override {
    layout::reset_units();
    std::filesystem::remove_all(dir);
  }

  // Writes `bytes` as the file `name` of the folder.
  void write_bytes(const std::string& name, const std::vector<unsigned char>& bytes) const {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Runs the report program in this process on `script` as its standard
  // input, with a store of the default size: the listing and the run log.
  void run_report(const std::string& script) {
    store::mxtclr(500000);
    listing.clear();
    log.clear();
    layout::feed(layout::kStdin, script);
    layout::capture(layout::kStdout, &listing);
    layout::capture(7, &log);
    driver::exout2();
    layout::flush_all();
  }

  std::filesystem::path dir;
  std::string listing, log;

 private:
  std::string tag_;
};

}  // namespace fixture
