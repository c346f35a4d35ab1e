// Report runs inside the test program: a result file built by the fixture,
// a command script fed to the command unit, and the listing and run log
// captured. These cases check what the driver does with result files that
// lack or truncate an object, or hold an index out of range: the command
// says so on the run log, writes nothing else, and the run goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "store/store.h"
#include "tests/e2e/report_scratch.h"
#include "tests/e2e/result_fixture.h"
#include "layout/layout.h"

namespace fs = std::filesystem;

namespace {

class ReportRun : public fixture::ReportScratch {
 protected:
  ReportRun() : ReportScratch("drv") {}

  void write(const std::string& name, const std::vector<std::string>& recipe) {
    write_bytes(name, fixture::build(recipe));
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }

  // Runs exout2 on the script (lines joined with line feeds).
  void run(const std::vector<std::string>& lines) {
    std::string script;
    echoes.clear();
    for (const auto& l : lines) {
      script += l + "\n";
      std::string echo = " " + l;
      echo.resize(81, ' ');
      echoes.push_back(echo);
    }
    run_report(script);
  }

  // The lines of the log after the banner and the first ruler, without the
  // echo of the commands.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    size_t start = 0;
    int line = 0;
    while (start < log.size()) {
      size_t nl = log.find('\n', start);
      if (nl == std::string::npos) nl = log.size();
      const std::string l = log.substr(start, nl - start);
      const bool echo = std::find(echoes.begin(), echoes.end(), l) != echoes.end();
      if (++line > 2 && !echo) out.push_back(l);
      start = nl + 1;
    }
    return out;
  }

  std::vector<std::string> echoes;
};

const std::string kRuler = " ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8";

std::string invalid(const std::string& name) { return " ERROR: RESULT OBJECT " + name + " IS MISSING OR INVALID."; }

TEST_F(ReportRun, BadResultObjectsAreReportedAndTheRunGoesOn) {
  struct Case {
    std::vector<std::string> file;      // fixture recipe
    std::vector<std::string> commands;  // after INFILE
    std::string object;                 // the object the log names
  };
  const std::vector<Case> cases = {
      {{"basic", "short=V:11"}, {"LCOV"}, "V"},
      {{"basic", "short=V:11"}, {"DCOV out.txt"}, "V"},
      {{"basic", "int=NVAR:5"}, {"LCOV"}, "V"},
      {{"basic", "omit=B"}, {"LCROSS"}, "B"},
      {{"basic", "short=B:63"}, {"LCROSS"}, "B"},
      {{"basic", "short=C:7"}, {"LCROSS"}, "C"},
      {{"basic", "ints=IDX2:3:9"}, {"LSCA"}, "IDX2"},
      {{"basic", "ints=IDX2:3:0"}, {"ITEM"}, "IDX2"},
      {{"basic", "int=NITEM:-1"}, {"ITEM"}, "NITEM"},
      {{"basic", "omit=S"}, {"DSCA out.txt"}, "S"},
      {{"basic", "omit=RMX"}, {"ITEM"}, "RMX"},
      {{"basic", "ints=IDVA:2:4"}, {"PCADIM 2"}, "IDVA"},
      {{"basic", "ints=IDVA:2:0"}, {"PCADIM 2"}, "IDVA"},
      {{"basic", "short=V:8"}, {"PCADIM 2"}, "V"},
      {{"basic", "ints=ITEM:4:5"}, {"PCADIM 2", "LCAT"}, "ITEM"},
      {{"basic", "ints=IDX2:1:9"}, {"PCADIM 2", "DCAT out.txt"}, "IDX2"},
      {{"basic", "ints=IDI:2:9"}, {"PCADIM 2", "LSCR"}, "IDI"},
      {{"basic", "ints=IDI:2:2"}, {"PCADIM 2", "LSCR"}, "IDI"},
      {{"basic", "ints=IDJ:3:2"}, {"PCADIM 2", "LSCR"}, "IDJ"},
      {{"basic", "omit=FORMAT"}, {"PCADIM 2", "DSCR out.txt"}, "FORMAT"},
      {{"basic", "short=S:7"}, {"PCADIM 2", "RVITEM 1"}, "S"},
      {{"basic", "ints=IDI:1:9"}, {"PCADIM 2", "RVITEM 1"}, "IDI"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const auto& s : c.file) what += s + " ";
    for (const auto& s : c.commands) what += "| " + s;
    write("res.dat", c.file);
    std::vector<std::string> script = {"INFILE " + path("res.dat")};
    for (const auto& s : c.commands) script.push_back(s);
    run(script);
    const std::vector<std::string> want = {invalid(c.object), kRuler};
    EXPECT_EQ(messages(), want) << what;
    // Nothing was written by a D-command: its file was not even opened.
    EXPECT_FALSE(fs::exists("out.txt")) << what;
    // No table follows the summary of INFILE.
    EXPECT_EQ(listing.find("PAGE"), std::string::npos) << what;
    EXPECT_EQ(listing.find("NO."), std::string::npos) << what;
  }
}

TEST_F(ReportRun, AFailedPcadimLeavesTheRunWithoutComponents) {
  write("res.dat", {"basic", "ints=IDVA:4:7"});
  run({"INFILE " + path("res.dat"), "PCADIM 2", "LITM", "LEIV"});
  const std::vector<std::string> want = {invalid("IDVA"), " ERROR: PCADIM SHOULD BE SET BEFORE THIS.",
                                         " ----- ERROR : THE PROGRAM IS ABORTED --", kRuler};
  EXPECT_EQ(messages(), want);
}

TEST_F(ReportRun, RvitemOutsideTheItemsIsTheStoresSubscriptErrorOnly) {
  write("res.dat", {"basic"});
  run({"INFILE " + path("res.dat"), "PCADIM 2", "LITM", "RVITEM 5", "RVITEM 0", "RVITEM -3", "LITM"});
  const std::vector<std::string> want = {kRuler};
  EXPECT_EQ(messages(), want);
  // Three subscript errors of the element read, each with its dump.
  const std::string err19 = " ** MX-ERROR :    19 : THE SUBSCRIPT IS OUT OF RANGE";
  size_t count = 0;
  for (size_t at = listing.find(err19); at != std::string::npos; at = listing.find(err19, at + 1)) ++count;
  EXPECT_EQ(count, 3u);
  // Nothing was reversed: both item score listings are the same.
  const size_t first = listing.find("  PAGE");
  const size_t err = listing.find(err19);
  const size_t last = listing.rfind("  PAGE");
  ASSERT_NE(first, std::string::npos);
  ASSERT_LT(first, err);
  ASSERT_LT(err, last);
  const std::string before = listing.substr(first, err - first);
  const std::string after = listing.substr(last);
  EXPECT_EQ(before.substr(0, after.size()), after);
}

TEST_F(ReportRun, CatxAndScorMadeForASmallerDimensionAreMadeAgain) {
  write("res.dat", {"basic"});
  write("raw.dat", {"raw-basic"});
  // Components of dimension 3; then dimension 1 makes CATX and SCOR of one
  // column; dimension 2 needs them larger.
  run({"INFILE " + path("res.dat"), "PCADIM 3", "PCADIM 1", "RAWDATA " + path("raw.dat"), "LCAT",
       "DSCR " + path("one.out"), "PCADIM 2", "DCAT " + path("cat.out"), "DSCR " + path("two.out")});
  const std::vector<std::string> want = {" WARNING: PCADIM IS GREATER THAN MTV DIMENSION.", kRuler};
  EXPECT_EQ(messages(), want);
  // The configuration has two dimensions now: heading V01 and V02.
  std::ifstream cat(dir / "cat.out");
  std::string heading;
  std::getline(cat, heading);
  EXPECT_EQ(heading, "  no  item   value       V01         V02  ");
  // The scores were computed again for two dimensions from the raw data.
  std::ifstream two(dir / "two.out");
  std::string row;
  std::getline(two, row);
  EXPECT_EQ(row.size(), 24u);
}

}  // namespace
