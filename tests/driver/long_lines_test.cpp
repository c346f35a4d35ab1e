// Command lines longer than the reader's 80 columns: a line whose text runs
// past the width is refused before its command runs (its words could name a
// file that was never written), while a line that is long only by blanks
// runs as its first 80 columns.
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

class LongLines : public fixture::ReportScratch {
 protected:
  LongLines() : ReportScratch("long") {}
  void SetUp() override {
    ReportScratch::SetUp();
    write_bytes("res.dat", fixture::image(fixture::basic()));
  }

  // Runs exout2 on the script; the lines of the log after the banner and
  // the first ruler.
  std::vector<std::string> run(const std::string& script) {
    run_report(script);
    std::vector<std::string> lines;
    for (size_t start = 0; start < log.size();) {
      size_t nl = log.find('\n', start);
      if (nl == std::string::npos) nl = log.size();
      lines.push_back(log.substr(start, nl - start));
      start = nl + 1;
    }
    if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

};

const std::string kRuler = " ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8";
const std::string kAborted = " ----- ERROR : THE PROGRAM IS ABORTED --";

// The echo of a line on the log: a blank and its first 80 columns.
std::string echo(const std::string& line) {
  std::string e = " " + line;
  e.resize(81, ' ');
  return e;
}

TEST_F(LongLines, TextPastTheWidthIsRefusedBlanksPastItAreNot) {
  // DCOV with a file name that ends exactly in column 80.
  const std::string infile = "INFILE " + (dir / "res.dat").string();
  const std::string prefix = "DCOV " + dir.string() + "/";
  ASSERT_LT(prefix.size(), 70u);
  const std::string name(80 - prefix.size(), 'n');
  const std::string width = prefix + name;
  ASSERT_EQ(width.size(), 80u);

  struct Case {
    std::string what;
    std::string tail;  // after column 80
    bool carried_out;
  };
  const std::vector<Case> cases = {
      {"a line of exactly the width", "", true},
      {"the file name one character longer", "x", false},
      {"the file name much longer", "/" + std::string(60, 'm') + ".txt", false},
      {"another word past the width", " OTHER", false},
      {"blanks past the width", std::string(30, ' '), true},
      {"blanks and a carriage return past the width", "   \r", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / name);
    // Line 3, after a comment line that is itself long.
    const std::string script = "* " + std::string(100, '*') + "\n" + infile + "\n" + width + c.tail + "\nLCOV\n";
    const std::vector<std::string> log = run(script);
    const bool lcov_ran = listing.find("NOTE: CORRELATIONS ARE NOT REVERSED BY") != std::string::npos;
    if (c.carried_out) {
      EXPECT_EQ(log, (std::vector<std::string>{echo(infile), echo(width), echo("LCOV"), kRuler}));
      EXPECT_EQ(files(), (std::vector<std::string>{name, "res.dat"}));
      EXPECT_TRUE(lcov_ran);
    } else {
      EXPECT_EQ(log, (std::vector<std::string>{
                         echo(infile), echo(width),
                         " ERROR: LINE 3 IS TOO LONG: TEXT BEYOND COLUMN 80. USE A SHORTER PATH OR A SYMBOLIC LINK.",
                         kAborted, kRuler}));
      // Neither the cut name nor the name as written was created, and the
      // run read no further.
      EXPECT_EQ(files(), (std::vector<std::string>{"res.dat"}));
      EXPECT_FALSE(lcov_ran);
    }
  }
}

TEST_F(LongLines, ALongLineIsRefusedWhateverItsCommand) {
  // An unknown word or a line blank in its first 80 columns would otherwise
  // only be reported, and the run would go on.
  for (const std::string& line : {"FROB " + std::string(80, 'z'), std::string(80, ' ') + "LCOV"}) {
    SCOPED_TRACE(line);
    const std::vector<std::string> log = run("AXIS 2 1\n" + line + "\nIRAND 5\n");
    EXPECT_EQ(log, (std::vector<std::string>{
                       echo("AXIS 2 1"), echo(line),
                       " ERROR: LINE 2 IS TOO LONG: TEXT BEYOND COLUMN 80. USE A SHORTER PATH OR A SYMBOLIC LINK.",
                       kAborted, kRuler}));
  }
}

}  // namespace
