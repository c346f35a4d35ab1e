// Inputs at the extremes of the fixed limits (a work area of 500000 words,
// a directory of 1279 names, command lines of 80 characters): each ends in
// a message of the store or the driver and the run goes on or ends in
// order, never in an overflow or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "tests/robustness/robustness_fixture.h"

namespace {

using namespace robust;

const std::string kRuler =
    " ----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8\n";

std::string echo(std::string_view line) {
  std::string s = " " + std::string(line.substr(0, 80));
  s.resize(81, ' ');
  return s + "\n";
}

// A store error line: "(1H ,'** MX-ERROR :',I6,' : ',A50)".
std::string mx_error(int code, std::string_view message) {
  std::string num = std::to_string(code);
  std::string s = " ** MX-ERROR :" + std::string(6 - num.size(), ' ') + num + " : " + std::string(message);
  s.resize(1 + 13 + 6 + 3 + 50, ' ');
  return s + "\n";
}

// Right-aligns a count in `width` columns (I9, I10).
std::string right(long long v, size_t width) {
  std::string s = std::to_string(v);
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

// The restore's count line: "(1H ,'MXRSTR: INPUT ',I9,' OBJECTS')".
std::string restored(size_t n) { return " MXRSTR: INPUT " + right(static_cast<long long>(n), 9) + " OBJECTS\n"; }

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ReportLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = make_result(dir_.path());
    ASSERT_FALSE(base_.empty());
  }
  int report(std::string_view script) {
    write_file(dir_ / "report.in", script);
    return run(SCALEREP_PATH, dir_.path(), "report.in", "listing.txt", "err.txt");
  }
  // The fixture's result file with changes, written as `name`.
  template <typename Edit>
  void edited(const std::string& name, Edit edit) {
    std::vector<Object> objects = parse(base_);
    edit(objects);
    write_file(dir_ / name, serialize(objects));
  }
  std::string text(std::string_view name) const { return read_file(dir_ / name); }

  TempDir dir_;
  std::string base_;
};

// NCAT in the thousands: B would need NCAT x NCAT words (9000000 for 3000,
// past 2^31 for 50000), far more than any work area; a file whose B is
// shorter is refused by LCROSS with the driver's message, and the run goes
// on with the next command.
TEST_F(ReportLimits, CrossFrequenciesOfThousandsOfCategories) {
  for (const int32_t ncat : {3000, 50000, INT32_MAX}) {
    SCOPED_TRACE(ncat);
    edited("big.tvx", [&](std::vector<Object>& o) { replace(o, int_scalar("NCAT", ncat)); });
    EXPECT_EQ(report("INFILE big.tvx\nLCROSS\nLCOV\n"), 1);
    EXPECT_EQ(text("err.txt"), failed_run(2, "LCROSS", kWentOn));
    const std::string log = text("fort.7");
    EXPECT_NE(log.find(echo("LCROSS") + " ERROR: RESULT OBJECT B IS MISSING OR INVALID.\n" + echo("LCOV") + kRuler),
              std::string::npos)
        << log;
    // I10 of the count after the 39-column label.
    EXPECT_NE(text("listing.txt").find(" NUMBER OF CATEGORIES                   " + right(ncat, 10) + "\n"),
              std::string::npos);
  }
}

// The sample scores N x dim near and past the work area: past its 500000
// words (or past 2^31) the driver refuses SCOR itself; just below, the
// store cannot find the room, reports WORK AREA OVERFLOW on the listing,
// and the driver says SCOR could not be made, followed by the --work value
// the command needs (SCOR's N x dim words and its header above the objects
// already made, so a little more than N x dim + 5), or, past what --work
// allows, that no work area holds it. The run goes on (LEIV) and fails.
TEST_F(ReportLimits, SampleScoresLargerThanTheWorkArea) {
  struct Case {
    int32_t n;
    bool store_reports;
  };
  const Case cases[] = {{249900, true}, {250001, false}, {INT32_MAX, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    edited("big.tvx", [&](std::vector<Object>& o) { replace(o, int_scalar("N", c.n)); });
    EXPECT_EQ(report("INFILE big.tvx\nPCADIM 2\nRAWDATA raw.txt\nLSCR\nLEIV\n"), 1);
    EXPECT_EQ(text("err.txt"), failed_run(4, "LSCR", kWentOn));
    const std::string log = text("fort.7");
    const std::string head = echo("LSCR") + " ERROR: RESULT OBJECT SCOR IS MISSING OR INVALID.\n";
    const size_t at = log.find(head);
    ASSERT_NE(at, std::string::npos) << log;
    const size_t room = at + head.size();
    const size_t end = log.find('\n', room);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(log.substr(end + 1), echo("LEIV") + kRuler);
    const std::string line = log.substr(room, end - room);
    const long long scor = 2LL * c.n + 5;
    if (scor < 2147483646LL) {
      const std::string pre = " ERROR: THE WORK AREA OF 500000 WORDS IS TOO SMALL FOR THIS COMMAND; RUN WITH --work ";
      ASSERT_EQ(line.substr(0, pre.size()), pre) << line;
      const long long need = std::stoll(line.substr(pre.size()));
      EXPECT_GT(need, scor);
      EXPECT_LT(need, scor + 1000);
      EXPECT_TRUE(line.ends_with(" OR MORE.")) << line;
    } else {
      const std::string pre = " ERROR: THIS COMMAND NEEDS A WORK AREA OF ";
      ASSERT_EQ(line.substr(0, pre.size()), pre) << line;
      EXPECT_GT(std::stoll(line.substr(pre.size())), scor);
      EXPECT_TRUE(line.ends_with(" WORDS, MORE THAN --work ALLOWS (2147483646).")) << line;
    }
    const std::string listing = text("listing.txt");
    EXPECT_EQ(count(listing, mx_error(16, "WORK AREA OVERFLOW")), c.store_reports ? 1u : 0u) << listing;
    EXPECT_NE(listing.find("EIGENVALUE"), std::string::npos);  // LEIV ran
  }
}

// A file of 1279 objects fills the directory (the run made five objects of
// its own first): the last five objects of the file are refused with NAME
// TABLE OVERFLOW, all are counted, ITEM still runs, PCADIM cannot make its
// eigenvalue array (a sixth refusal) and says so, and the run goes on until
// a command that needs the components refuses.
TEST_F(ReportLimits, ResultFileOfAsManyObjectsAsTheDirectoryHasNames) {
  size_t base_count = 0;
  edited("many.tvx", [&](std::vector<Object>& o) {
    base_count = o.size();
    for (size_t k = 1; o.size() < 1279; ++k) o.push_back(int_scalar("F" + std::to_string(k), 0));
  });
  ASSERT_LT(base_count, 1279u);
  EXPECT_EQ(report("INFILE many.tvx\nITEM\nPCADIM 2\nDUMPALL\nLITM\nLCOV\n"), 1);
  EXPECT_EQ(text("err.txt"), failed_run(1, "INFILE many.tvx", "the run was aborted at line 5"));
  const std::string listing = text("listing.txt");
  const size_t count_line = listing.find(restored(1279));
  ASSERT_NE(count_line, std::string::npos);
  EXPECT_EQ(count(listing.substr(0, count_line), mx_error(12, "NAME TABLE OVERFLOW")), 5u);
  EXPECT_EQ(count(listing, mx_error(12, "NAME TABLE OVERFLOW")), 6u);
  EXPECT_NE(listing.find("=== OVERVIEW OF INPUT DATA ==="), std::string::npos);
  EXPECT_TRUE(text("fort.7").ends_with(echo("PCADIM 2") + " ERROR: RESULT OBJECT GVE IS MISSING OR INVALID.\n" +
                                       echo("DUMPALL") + echo("LITM") + " ERROR: PCADIM SHOULD BE SET BEFORE THIS.\n" +
                                       " ----- ERROR : THE PROGRAM IS ABORTED --\n" + kRuler))
      << text("fort.7");
}

// Objects larger than the work area and a header longer than 256 words:
// WORK AREA OVERFLOW; the object is skipped (the oversized header stops
// the reading), what fits stays, and the run goes on.
TEST_F(ReportLimits, ObjectsLargerThanTheWorkArea) {
  edited("huge.tvx", [&](std::vector<Object>& o) {
    o.insert(o.begin(), real_array("HUGE", std::vector<float>(500000, 1.0f)));
  });
  EXPECT_EQ(report("INFILE huge.tvx\nLCOV\n"), 1);
  EXPECT_EQ(text("err.txt"), failed_run(1, "INFILE huge.tvx", kWentOn));
  // The log names the room the whole file needs: HUGE and every object
  // loaded after it, so more than its 500005 words.
  const std::string pre = " ERROR: THE WORK AREA OF 500000 WORDS IS TOO SMALL FOR THIS COMMAND; RUN WITH --work ";
  const std::string log = text("fort.7");
  const size_t at = log.find(echo("INFILE huge.tvx") + pre);
  ASSERT_NE(at, std::string::npos) << log;
  // Each object of the file takes 40 bytes of framing and its words.
  const long long file_words = static_cast<long long>(base_.size() - 40 * parse(base_).size()) / 4;
  EXPECT_GT(std::stoll(log.substr(at + 81 + pre.size())), 500005 + file_words);
  std::string listing = text("listing.txt");
  EXPECT_EQ(count(listing, mx_error(16, "WORK AREA OVERFLOW")), 1u);
  EXPECT_NE(listing.find(restored(parse(base_).size() + 1)),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find(" NUMBER OF SAMPLES                      " + right(12, 10) + "\n"), std::string::npos);

  edited("wide.tvx", [&](std::vector<Object>& o) {
    Object wide = int_scalar("WIDE", 1);
    wide.header.resize(300, 0);
    wide.header[2] = 300;
    o.push_back(wide);
  });
  EXPECT_EQ(report("INFILE wide.tvx\nLCOV\n"), 1);
  EXPECT_EQ(text("err.txt"), failed_run(1, "INFILE wide.tvx", kWentOn));
  listing = text("listing.txt");
  const size_t count_line = listing.find(restored(parse(base_).size()));
  ASSERT_NE(count_line, std::string::npos) << listing;
  EXPECT_EQ(listing.find(mx_error(16, "WORK AREA OVERFLOW")), listing.find('\n', count_line) + 1);
}

// Command lines of 100000 characters: a comment line of any length is
// skipped, a line long only by blanks runs as its first 80 columns, and the
// next line is read after the long one.
TEST_F(ReportLimits, CommandLinesOfAHundredThousandCharacters) {
  const std::string comment = "*" + std::string(99999, 'Q');
  const std::string item = "ITEM" + std::string(99996, ' ');
  EXPECT_EQ(report("INFILE result.tvx\n" + comment + "\n" + item + "\nLSCA\n"), 0);
  EXPECT_EQ(text("err.txt"), "");
  const std::string log = text("fort.7");
  EXPECT_NE(log.find(echo("INFILE result.tvx") + echo("ITEM") + echo("LSCA") + kRuler), std::string::npos) << log;
  const std::string listing = text("listing.txt");
  EXPECT_NE(listing.find("SCALE"), std::string::npos);
}

// A command line of 100000 characters with text beyond column 80, however
// far, is refused with its number, whatever its command; the run ends
// before it, however far the text stands.
TEST_F(ReportLimits, CommandLinesWithTextFarBeyondColumn80AreRefused) {
  const std::string cases[] = {
      "LCOV " + std::string(99995, 'X'),
      std::string(100000, 'Q'),
      "OUTFMT '(" + std::string(99990, ' ') + "F9.2)'",
      "LCOV" + std::string(99995, ' ') + "X",
  };
  for (const std::string& line : cases) {
    SCOPED_TRACE(line.substr(0, 10) + "..." + line.substr(line.size() - 10));
    EXPECT_EQ(report("INFILE result.tvx\n* a comment\n" + line + "\nLSCA\n"), 1);
    std::string shown = line.substr(0, 80);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(text("err.txt"), failed_run(3, shown, kAbortedThere));
    const std::string log = text("fort.7");
    EXPECT_NE(log.find(echo("INFILE result.tvx") + echo(line) +
                       " ERROR: LINE 3 IS TOO LONG: TEXT BEYOND COLUMN 80. USE A SHORTER PATH OR A SYMBOLIC LINK.\n"
                       " ----- ERROR : THE PROGRAM IS ABORTED --\n" + kRuler),
              std::string::npos)
        << log;
    // Neither the long line nor the next one ran.
    const std::string listing = text("listing.txt");
    EXPECT_NE(listing.find("NUMBER OF SAMPLES"), std::string::npos);  // INFILE ran
    EXPECT_EQ(listing.find("ESTIMATED SCORES FOR CATEGORIES"), std::string::npos);
    EXPECT_EQ(listing.find("CORRELATIONS"), std::string::npos);
  }
}

// The analysis refuses a result whose B cannot fit the work area.
TEST(AnalysisLimits, ThousandsOfCategoriesAreRefused) {
  TempDir dir;
  std::string data;
  for (int t = 0; t < 3000; ++t) data += std::to_string(t) + " " + std::to_string(t % 7) + "\n";
  write_file(dir / "wide.txt", data);
  write_file(dir / "a.in", "DATA wide.txt\nITEMS 2\nLEVEL 1 1 NOMINAL\nLEVEL 2 2 ORDINAL\nSAVE r.tvx\n");
  EXPECT_EQ(run(TAVEX3_PATH, dir.path(), "a.in", "out.txt", "err.txt"), 1);
  const std::string out = read_file(dir / "out.txt");
  const std::string head = " *** ERROR: TOO MANY CATEGORIES FOR THE WORK AREA: 3007 CATEGORIES NEED ";
  const size_t at = out.find(head);
  ASSERT_NE(at, std::string::npos) << out;
  const long long need = std::stoll(out.substr(at + head.size()));
  EXPECT_GT(need, 3007LL * 3007LL);  // B alone
  EXPECT_NE(out.find(" WORDS, THE WORK AREA HOLDS 499999\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "r.tvx"));
}

// An item count whose result objects alone pass the work area is refused
// at once, before anything is made for it: every item takes at least seven
// words (IDVA, IDVB, IDI, IDJ, RVFL, PRD and a row of V), and the fixed
// objects of a result take 265 words, so 71390 items fit into 499999 words
// and 71391 need 500002.
TEST(AnalysisLimits, ItemCountsPastTheWorkAreaAreRefused) {
  TempDir dir;
  struct Case {
    const char* items;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"71390", 0, nullptr},
      {"71391", 1, " *** ERROR: TOO MANY ITEMS FOR THE WORK AREA: 71391 ITEMS NEED 500002 WORDS, THE WORK AREA HOLDS 499999: CHECK ITEMS, OR RUN TAVEX3 AND SCALEREP WITH A --work OF AT LEAST 500003\n"},
      {"99999999", 1, " *** ERROR: TOO MANY ITEMS FOR THE WORK AREA: 99999999 ITEMS NEED 700000258 WORDS, THE WORK AREA HOLDS 499999: CHECK ITEMS, OR RUN TAVEX3 AND SCALEREP WITH A --work OF AT LEAST 700000259\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    write_file(dir / "a.in", std::string("ITEMS ") + c.items + "\n");
    EXPECT_EQ(run(TAVEX3_PATH, dir.path(), "a.in", "out.txt", "err.txt"), c.status);
    const std::string out = read_file(dir / "out.txt");
    if (c.message) {
      EXPECT_TRUE(out.ends_with(c.message)) << out;
    } else {
      EXPECT_EQ(out.find("*** ERROR"), std::string::npos) << out;
    }
  }
}

}  // namespace
