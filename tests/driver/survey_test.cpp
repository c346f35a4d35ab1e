// Survey objects of a result file in the report: header lines and missing
// codes in the score step, and the names table; objects in a shape the
// command cannot use are refused on the run log and nothing is computed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "layout/layout.h"
#include "store/store.h"
#include "tests/e2e/report_scratch.h"
#include "tests/e2e/result_fixture.h"

namespace fs = std::filesystem;

namespace {

using fixture::Object;
using Kind = fixture::Object::Kind;

// These helpers fill Object by position: name, kind, text, integer, real, integer list, real list.
// Each sets the one value slot that matches its kind, so reordering the members of Object would
// break all five.
Object ints(const std::string& name, std::vector<int32_t> v) { return Object{name, Kind::Ints, "", 0, 0, v, {}}; }
Object reals(const std::string& name, std::vector<float> v) { return Object{name, Kind::Reals, "", 0, 0, {}, v}; }
Object text(const std::string& name, const std::string& t) { return Object{name, Kind::Chars, t, 0, 0, {}, {}}; }
Object integer(const std::string& name, int32_t v) { return Object{name, Kind::Int, "", v, 0, {}, {}}; }
Object real(const std::string& name, float v) { return Object{name, Kind::Real, "", 0, v, {}, {}}; }

// The missing-code objects of the basic fixture: code 9 PASSIVE for item 4.
std::vector<Object> codes() {
  // MISK holds running totals over the items, each one an end position in MISC: {0, 0, 0, 1} gives
  // items 1 to 3 no codes and item 4 the single entry MISC(1) = 9. MIST and MISN hold one entry
  // per item.
  return {ints("MIST", {0, 0, 0, 1}), ints("MISK", {0, 0, 0, 1}), reals("MISC", {9}), ints("MISN", {0, 0, 0, 1})};
}

class SurveyReport : public fixture::ReportScratch {
 protected:
  SurveyReport() : ReportScratch("survey") {}
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // Starts from a fresh basic fixture on each call, so objects added for one case don't carry over
  // into the next. Names in omit are erased before the extra objects are appended, so an object
  // can be replaced by naming it in both.
  void write_result(const std::vector<Object>& extra, const std::vector<std::string>& omit = {}) {
    fixture::ResultFile f = fixture::basic();
    for (const auto& name : omit) f.erase(name);
    for (const auto& o : extra) f.objects.push_back(o);
    write_bytes("res.dat", fixture::image(f));
  }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before a run reads it.
  void write_text(const std::string& name, const std::string& t) { std::ofstream(dir / name) << t; }
  std::string read_text(const std::string& name) {
    std::ifstream in(dir / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void run(const std::vector<std::string>& lines) {
    std::string script;
    for (const auto& l : lines) script += l + "\n";
    run_report(script);
  }
};

std::string invalid(const std::string& name) { return " ERROR: RESULT OBJECT " + name + " IS MISSING OR INVALID."; }

TEST_F(SurveyReport, ObjectsThatCannotServeAreRefused) {
  struct Case {
    const char* name;
    std::vector<Object> extra;
    std::string command;
    std::string object;
  };
  // Apart from its defect, each row is meant to be acceptable, so the refusal must name that one
  // object. For example, four items need 4 * 16 = 64 characters of INAME and the row gives 63;
  // MISK ending in 2 points past the single code in MISC.
  const std::vector<Case> cases = {
      {"treatment code 3", {ints("MIST", {0, 0, 0, 3}), ints("MISK", {0, 0, 0, 1}), reals("MISC", {9})}, "LSCR", "MIST"},
      {"treatment short", {ints("MIST", {0, 0, 0}), ints("MISK", {0, 0, 0, 1}), reals("MISC", {9})}, "LSCR", "MIST"},
      {"counts decrease", {ints("MIST", {1, 0, 0, 1}), ints("MISK", {1, 0, 0, 1}), reals("MISC", {9})}, "LSCR", "MISK"},
      {"codes beyond MISC", {ints("MIST", {0, 0, 0, 1}), ints("MISK", {0, 0, 0, 2}), reals("MISC", {9})}, "LSCR", "MISK"},
      {"codes missing", {ints("MIST", {0, 0, 0, 1}), ints("MISK", {0, 0, 0, 1})}, "LSCR", "MISC"},
      {"codes of another type", {ints("MIST", {0, 0, 0, 1}), ints("MISK", {0, 0, 0, 1}), ints("MISC", {9})},
       "DSCR out.txt", "MISC"},
      {"negative header count", {integer("NHEAD", -1)}, "LSCR", "NHEAD"},
      {"header count of another type", {real("NHEAD", 1)}, "PSCR 1 2", "NHEAD"},
      {"names too short", {text("INAME", std::string(63, 'a'))}, "LNAM", "INAME"},
      {"names of another type", {ints("INAME", std::vector<int32_t>(16, 0))}, "LNAM", "INAME"},
      {"labels too short", {text("CLAB", std::string(24 * 7, ' '))}, "LNAM", "CLAB"},
      {"counts missing short", {ints("MISN", {0, 0, 0})}, "LNAM", "MISN"},
  };
  write_text("raw.txt", fixture::basic_raw_data());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_result(c.extra);
    run({"INFILE " + path("res.dat"), "PCADIM 2", "RAWDATA " + path("raw.txt"), c.command});
    EXPECT_NE(log.find(invalid(c.object) + "\n"), std::string::npos) << log;
    // Messages of the score step start with DSSSCR, so finding none shows that the refusal came
    // before any sample was reported on.
    EXPECT_EQ(log.find("DSSSCR"), std::string::npos) << log;
    EXPECT_EQ(listing.find("SAMPLE SCORE"), std::string::npos);
    EXPECT_EQ(listing.find("ITEMS: NAMES"), std::string::npos);
    EXPECT_FALSE(fs::exists("out.txt"));
  }
}

TEST_F(SurveyReport, HeaderLineSkippedAndPassiveCodeAddsNothing) {
  // The same six samples: first plain, then behind a header line with item
  // 4 of sample 2 (value 2, category 7) replaced by the code 9.
  std::string raw = fixture::basic_raw_data();
  write_text("raw.txt", raw);
  write_result({});
  // Nine decimals in E format keep the rounding of the written scores and weights well below the
  // 1e-6 tolerance used at the end. OUTFMT has to precede DITM and DSCR to apply to them.
  const std::vector<std::string> script = {"INFILE " + path("res.dat"), "PCADIM 2", "OUTFMT (2E17.9)",
                                           "DITM " + path("w.txt"), "RAWDATA " + path("raw.txt"),
                                           "DSCR " + path("s.txt"), "LNAM"};
  run(script);
  // Read now because the second run uses the same script and writes s.txt and w.txt again.
  const std::string base = read_text("s.txt");
  const std::string weights = read_text("w.txt");
  // No names, labels or counts in the file: item numbers and 0 missing.
  EXPECT_NE(listing.find("\n    4  ITEM4             ORDINAL          1         0\n"), std::string::npos) << listing;

  const size_t line2 = raw.find('\n') + 1;
  const size_t end2 = raw.find('\n', line2);
  const std::string sample2 = raw.substr(line2, end2 - line2);
  // Guards the expected loss below: it is computed from category 7, which holds only while item 4
  // of sample 2 has the value 2.
  ASSERT_EQ(sample2.substr(sample2.rfind(' ') + 1), "2");
  raw.replace(line2, end2 - line2, sample2.substr(0, sample2.rfind(' ') + 1) + "9");
  // The header goes in after the edit; added earlier, it would shift the lines and the code would
  // land in sample 1.
  write_text("raw.txt", "popul age x y\n" + raw);
  std::vector<Object> extra = codes();
  // Must equal the number of lines put before the samples, here one.
  extra.push_back(integer("NHEAD", 1));
  // Names are fixed fields of 16 characters without separators: 3 + 13, 3 + 13, 5 + 11 and 4 + 12,
  // 64 in all.
  extra.push_back(text("INAME", std::string("one") + std::string(13, ' ') + "two" + std::string(13, ' ') + "three" +
                                    std::string(11, ' ') + "four" + std::string(12, ' ')));
  write_result(extra);
  run(script);
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_NE(listing.find("\n    4  four              ORDINAL          1         1\n"), std::string::npos) << listing;
  std::istringstream a(base), b(read_text("s.txt")), w(weights);
  double w4[2] = {0, 0}, x = 0, y = 0;
  // Each pass overwrites x and y, so after four rows they hold the two weights of item 4.
  for (int j = 1; j <= 4; ++j) ASSERT_TRUE(w >> x >> y);
  w4[0] = x;
  w4[1] = y;
  // Index 6 counts from zero and is S(7), the value of category 7.
  const float s7 = fixture::basic().at("S").reals.at(6);
  for (int t = 1; t <= 6; ++t) {
    double a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    ASSERT_TRUE(a >> a1 >> a2);
    ASSERT_TRUE(b >> b1 >> b2);
    // Only sample 2 loses item 4's term w(4, d) S(7).
    const double d1 = t == 2 ? w4[0] * s7 : 0.0, d2 = t == 2 ? w4[1] * s7 : 0.0;
    // The passive code just drops its term, with no rescaling of the remaining items. The other
    // five samples must match the first run, which also shows that the header line did not shift
    // the records.
    EXPECT_NEAR(b1, a1 - d1, 1e-6) << t;
    EXPECT_NEAR(b2, a2 - d2, 1e-6) << t;
  }
}

}  // namespace
