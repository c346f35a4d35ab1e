// Output that cannot be written: a file that cannot be opened gets the
// report program's open-failure message and the abort; a write that fails
// later (a full device) gets the fatal report and a non-zero exit status;
// the other files of the run are still flushed and closed.
#include <gtest/gtest.h>

#include <string>

#include "tests/robustness/robustness_fixture.h"

namespace {

using namespace robust;

const std::string kRuler =
    " ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8\n";

// The echo of a command line on the run log: a blank and the line in 80
// columns.
std::string echo(std::string_view line) {
  std::string s = " " + std::string(line);
  s.resize(81, ' ');
  return s + "\n";
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ReportWriteFailures : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(make_result(dir_.path()).empty()); }
  // Runs scalerep on the script; standard output to `out`.
  int report(std::string_view script, const std::string& out = "listing.txt") {
    write_file(dir_ / "report.in", script);
    return run(SCALEREP_PATH, dir_.path(), "report.in", out, "err.txt");
  }
  std::string text(std::string_view name) const { return read_file(dir_ / name); }

  TempDir dir_;
};

// A file that cannot be opened by OUTFILE or a D-command: the message with
// the system's reason, the abort, and no later command is run.
TEST_F(ReportWriteFailures, UnopenableOutputFileAbortsTheRun) {
  struct Case {
    std::string command;
    std::string message;
  };
  fs::create_directory(dir_ / "adir");
  const Case cases[] = {
      {"OUTFILE adir", " ERROR: CANNOT OPEN FILE adir (Is a directory)\n"},
      {"DCOV adir", " ERROR: CANNOT OPEN FILE adir (Is a directory)\n"},
      {"DCOV nodir/cov.txt", " ERROR: CANNOT OPEN FILE nodir/cov.txt (No such file or directory)\n"},
      {"OUTFILE nodir/out.txt", " ERROR: CANNOT OPEN FILE nodir/out.txt (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(report("INFILE result.tvx\n" + c.command + "\nLCOV\n"), 1);
    EXPECT_EQ(text("err.txt"), failed_run(2, c.command, kAbortedThere));
    const std::string log = text("fort.7");
    EXPECT_TRUE(ends_with(log, echo(c.command) + c.message + " ----- ERROR : THE PROGRAM IS ABORTED --\n" + kRuler))
        << log;
    EXPECT_EQ(log.find(echo("LCOV")), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "nodir"));
    EXPECT_TRUE(fs::is_directory(dir_ / "adir"));
  }
}

// DCOV onto a full device: the rows cannot be written, which is found when
// the output is flushed at the end; the fatal report names the unit and the
// file, the status is 2, and the run log is complete.
TEST_F(ReportWriteFailures, FullDeviceForTheOutputFileIsFatal) {
  EXPECT_EQ(report("INFILE result.tvx\nDCOV /dev/full\nLCOV\n"), 2);
  EXPECT_EQ(text("err.txt"),
            "sfe: write error: No space left on device\n"
            "apparent state: unit 12 named /dev/full\n"
            "lately writing sequential formatted external IO\n");
  const std::string log = text("fort.7");
  EXPECT_TRUE(ends_with(log, echo("DCOV /dev/full") + echo("LCOV") + kRuler)) << log;
  // The listing of LCOV was written before the end.
  EXPECT_NE(text("listing.txt").find("MXRSTR: INPUT"), std::string::npos);
}

// The listing on a full device: the listing is flushed before the next
// command line is read, so the failure is found after the first command
// that writes on it; the fatal report for unit 6 ends the run there with
// status 2, and the run log holds every line up to that command.
TEST_F(ReportWriteFailures, FullDeviceForTheListingIsFatal) {
  EXPECT_EQ(report("IRAND 5\nINFILE result.tvx\nLCOV\nITEM\n", "/dev/full"), 2);
  EXPECT_EQ(text("err.txt"),
            "sfe: write error: No space left on device\n"
            "apparent state: unit 6 (unnamed)\n"
            "lately writing sequential formatted external IO\n");
  const std::string log = text("fort.7");
  EXPECT_TRUE(ends_with(log, kRuler + echo("IRAND 5") + echo("INFILE result.tvx"))) << log;
}

// An empty run writes nothing on the listing, so a full device there is no
// failure.
TEST_F(ReportWriteFailures, NothingWrittenOnAFullListingIsNoFailure) {
  EXPECT_EQ(report("", "/dev/full"), 0);
  EXPECT_EQ(text("err.txt"), "");
}

// The run log cannot be opened (fort.7 is a directory) or cannot be
// written: the run cannot report anything, so it stops at its first log
// line with the fatal report on standard error and status 2, before any
// command is read.
TEST_F(ReportWriteFailures, RunLogThatCannotBeWrittenStopsTheRun) {
  fs::create_directory(dir_ / "fort.7");
  EXPECT_EQ(report("INFILE result.tvx\nLCOV\n"), 2);
  EXPECT_EQ(text("err.txt"),
            "lio: can't open file fort.7: Is a directory\n"
            "apparent state: unit 7 (unnamed)\n"
            "lately writing sequential formatted external IO\n");
  EXPECT_EQ(text("listing.txt"), "");
  EXPECT_TRUE(fs::is_directory(dir_ / "fort.7"));

  fs::remove(dir_ / "fort.7");
  fs::create_symlink("/dev/full", dir_ / "fort.7");
  EXPECT_EQ(report("INFILE result.tvx\nLCOV\n"), 2);
  EXPECT_EQ(text("err.txt"),
            "sfe: write error: No space left on device\n"
            "apparent state: unit 7 named fort.7\n"
            "lately writing sequential formatted external IO\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "fort.7"));
}

class AnalysisWriteFailures : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir_ / "raw.txt", kRawData); }
  int analysis(std::string_view save_line, const std::string& out = "out.txt") {
    std::string script(kAnalysis);
    script.replace(script.find("SAVE result.tvx\n"), 16, std::string(save_line) + "\n");
    write_file(dir_ / "analysis.in", script);
    return run(TAVEX3_PATH, dir_.path(), "analysis.in", out, "err.txt");
  }
  std::string text(std::string_view name) const { return read_file(dir_ / name); }

  TempDir dir_;
};

// A result file that cannot be written: the message with the system's
// reason, status 1, and nothing left behind. A name that is a link to a
// device is written through the link: the link (and the device) stay.
TEST_F(AnalysisWriteFailures, ResultFileThatCannotBeWritten) {
  fs::create_directory(dir_ / "adir");
  fs::create_symlink("/dev/full", dir_ / "full");
  struct Case {
    std::string save;
    std::string message;
  };
  const Case cases[] = {
      {"SAVE nodir/r.tvx", " *** ERROR: CANNOT WRITE RESULT FILE nodir/r.tvx: No such file or directory\n"},
      {"SAVE adir", " *** ERROR: CANNOT WRITE RESULT FILE adir: Is a directory\n"},
      {"SAVE full", " *** ERROR: CANNOT WRITE RESULT FILE full: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    EXPECT_EQ(analysis(c.save), 1);
    const std::string out = text("out.txt");
    EXPECT_TRUE(ends_with(out, c.message)) << out;
    EXPECT_EQ(text("err.txt"), "");
    EXPECT_FALSE(fs::exists(dir_ / "nodir"));
    EXPECT_TRUE(fs::is_directory(dir_ / "adir"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "full"));
    for (const auto& e : fs::directory_iterator(dir_.path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// A link to a plain file: the file it points to receives the result, the
// link stays a link.
TEST_F(AnalysisWriteFailures, ResultFileThroughALinkKeepsTheLink) {
  write_file(dir_ / "target.tvx", "old contents");
  fs::create_symlink("target.tvx", dir_ / "link.tvx");
  EXPECT_EQ(analysis("SAVE link.tvx"), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.tvx"));
  const std::string saved = text("target.tvx");
  // The first record is the name record of the first object: length 16.
  ASSERT_GE(saved.size(), 24u);
  EXPECT_EQ(get32(saved, 0), 16);
  EXPECT_EQ(get32(saved, 20), 16);
}

// The analysis listing on a full device: the fatal report and status 2.
TEST_F(AnalysisWriteFailures, FullDeviceForTheListingIsFatal) {
  EXPECT_EQ(analysis("SAVE r.tvx", "/dev/full"), 2);
  const std::string err = text("err.txt");
  EXPECT_EQ(err.substr(err.find(':')), ": write error: No space left on device\n"
                                       "apparent state: unit 6 (unnamed)\n"
                                       "lately writing sequential formatted external IO\n");
}

}  // namespace
