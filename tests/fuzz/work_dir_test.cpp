// The working directory of the fuzz targets. Runs write files under fuzzed
// names; kept from one run to the next they filled the in-memory directory
// until the machine ran out of memory. Each run must start in the same,
// emptied directory and write its fixed files again.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fuzz/harness.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

TEST(FuzzWorkDir, EveryRunStartsEmptyInTheSameDirectory) {
  fuzz::enter_work_dir();
  const fs::path dir = fs::current_path();
  EXPECT_EQ(dir, fs::path(fuzz::work_dir));
  fuzz::make_result_files();
  EXPECT_EQ(entries(dir), (std::set<std::string>{"raw.txt", "result.dat"}));
  EXPECT_GT(fs::file_size("result.dat"), 0u);

  // What a run may leave: results and listings under fuzzed names, a file of
  // no name but blanks, and (from any future command) a folder with content.
  fuzz::write_file("r\xdf\xdf.CROSS.dat", std::string(79504, 'x'));
  fuzz::write_file("dscr.txPSCR", "1 2\n");
  fuzz::write_file("   ", "");
  fs::create_directory("sub");
  fuzz::write_file("sub/inner", "x");

  fuzz::enter_work_dir();
  EXPECT_EQ(fs::current_path(), dir);
  EXPECT_TRUE(entries(dir).empty());

  fuzz::make_result_files();
  EXPECT_EQ(entries(dir), (std::set<std::string>{"raw.txt", "result.dat"}));
}
