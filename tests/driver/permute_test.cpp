// The permutation test of a result file in the report: LPERM's listing,
// DPERM's plain and CSV files, the refusal of objects that cannot serve, the
// page's section and the scree plot's second line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "graphics/figure.h"
#include "graphics/plots.h"
#include "tests/e2e/report_scratch.h"
#include "tests/e2e/result_fixture.h"

namespace fs = std::filesystem;

namespace {

using fixture::Object;
using Kind = fixture::Object::Kind;

// These four builders fill the one payload slot that belongs to their Kind and leave the others
// zero or empty. The kind travels with the value, so real("NPERM", 99) carries the right number
// under the wrong type, which the refusal cases rely on.
Object ints(const std::string& name, std::vector<int32_t> v) { return Object{name, Kind::Ints, "", 0, 0, v, {}}; }
Object reals(const std::string& name, std::vector<float> v) { return Object{name, Kind::Reals, "", 0, 0, {}, v}; }
Object integer(const std::string& name, int32_t v) { return Object{name, Kind::Int, "", v, 0, {}, {}}; }
Object real(const std::string& name, float v) { return Object{name, Kind::Real, "", 0, v, {}, {}}; }

// Stands for a figure that no data set produced. It reaches the outputs in three forms: n/a in the
// listing, NaN in the plain file and an empty field in the CSV file.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The permutation objects for the basic fixture (NVAR 3, NR 2; variable 1
// holds items 1 and 4): 99 data sets a test, two of variable 1's and one of
// variable 3's failed; dimension 3 without figures.
std::vector<Object> permutation() {
  // PFAIL has NVAR + 1 entries, the eigenvalue test first and then one for each variable, while
  // the PEV and PVV arrays have NVAR. With 99 data sets, {0, 2, 0, 1} gives 99, 97, 99 and 98
  // analysed. The p-values are reported as stored, not worked out again from these counts:
  // variable 1 keeps 0.01 although (1 + 0) / (1 + 97) would be 0.0102.
  return {integer("NPERM", 99),
          integer("PSEED", 7),
          ints("PFAIL", {0, 2, 0, 1}),
          reals("PEVO", {1.9f, 0.7f, 0.4f}),
          reals("PEVP", {0.01f, 0.5f, kNaN}),
          reals("PEVQ", {1.3f, 1.0f, kNaN}),
          reals("PVVO", {0.8f, 0.3f, 0.1f}),
          reals("PVVP", {0.01f, 0.2f, 0.9f})};
}

// A test calls write_result first, then run with a script that names res.dat, and after that looks
// at the inherited listing and log or reads the written files from dir.
class PermuteReport : public fixture::ReportScratch {
 protected:
  PermuteReport() : ReportScratch("perm") {}
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // Starts from a new basic fixture on each call, so objects added for one case do not carry over
  // into the next.
  void write_result(const std::vector<Object>& extra, const std::vector<std::string>& omit = {}) {
    fixture::ResultFile f = fixture::basic();
    for (const auto& o : extra) f.objects.push_back(o);
    for (const auto& name : omit) f.erase(name);
    write_bytes("res.dat", fixture::image(f));
  }
  // Binary mode keeps the CSV file's CR LF line ends as they are on disk. A file that cannot be
  // opened reads as an empty string, so a comparison with expected text still fails.
  std::string read_text(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every command gets its own newline, the last one included.
  void run(const std::vector<std::string>& lines) {
    std::string script;
    for (const auto& l : lines) script += l + "\n";
    run_report(script);
  }
};

TEST_F(PermuteReport, ListingAndFiles) {
  write_result(permutation());
  // OUTFMT holds for the DPERM commands that follow it, so the order matters: (3F8.3) shapes p.txt
  // and CSV shapes p.csv. Three fields of width 8 fit an eigenvalue row exactly, and a variable
  // row fills two of them.
  run({"INFILE " + path("res.dat"), "LPERM", "OUTFMT (3F8.3)", "DPERM " + path("p.txt"), "OUTFMT CSV",
       "DPERM " + path("p.csv")});
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  // All NVAR = 3 eigenvalues are listed, but the accounted sums stop at dimension NR = 2. The
  // ANALYSED column is 99 less the variable's own PFAIL entry, as in 99 - 2 = 97.
  const std::string expected =
      "  \n"
      " PERMUTATION TEST:      99 PERMUTED DATA SETS A TEST, SEED          7\n"
      " P-VALUE = (1 + PERMUTED VALUES AT LEAST THE OBSERVED) / (1 + DATA SETS ANALYSED)\n"
      "  \n"
      " EIGENVALUES, EVERY ITEM PERMUTED:      99 DATA SETS ANALYSED\n"
      " DIMENSION  EIGENVALUE     P-VALUE  PERMUTED 95%\n"
      "         1     1.90000     0.01000     1.30000\n"
      "         2     0.70000     0.50000     1.00000\n"
      "         3     0.40000         n/a         n/a\n"
      "  \n"
      " VARIABLES, EACH WITH ITS OWN ITEMS PERMUTED\n"
      " ACCOUNTED: SQUARED LOADINGS SUMMED OVER DIMENSIONS 1 TO   2\n"
      " VARIABLE  ITEMS                 ACCOUNTED     P-VALUE  ANALYSED\n"
      "        1  ITEM1 ITEM4             0.80000     0.01000        97\n"
      "        2  ITEM2                   0.30000     0.20000        99\n"
      "        3  ITEM3                   0.10000     0.90000        98\n";
  // Only the end of the listing is compared, since other output may stand before the table.
  // Without this check the unsigned subtraction on the next line could wrap, and substr would
  // throw instead of giving a readable failure.
  ASSERT_GE(listing.size(), expected.size());
  EXPECT_EQ(listing.substr(listing.size() - expected.size()), expected) << listing;
  // NVAR rows of the eigenvalue test, then NVAR rows of the variables; a
  // figure no data set produced is no number.
  EXPECT_EQ(read_text("p.txt"),
            "   1.900   0.010   1.300\n"
            "   0.700   0.500   1.000\n"
            "   0.400     NaN     NaN\n"
            "   0.800   0.010\n"
            "   0.300   0.200\n"
            "   0.100   0.900\n");
  // Both tests share one header, so columns that do not apply stay empty: items for an eigenvalue,
  // permuted_95 for a variable. Numbers drop their trailing zeros, 1.0 being written as 1.
  EXPECT_EQ(read_text("p.csv"),
            "test,number,items,observed,p_value,permuted_95,analysed\r\n"
            "eigenvalue,1,,1.9,0.01,1.3,99\r\n"
            "eigenvalue,2,,0.7,0.5,1,99\r\n"
            "eigenvalue,3,,0.4,,,99\r\n"
            "variable,1,ITEM1 ITEM4,0.8,0.01,,97\r\n"
            "variable,2,ITEM2,0.3,0.2,,99\r\n"
            "variable,3,ITEM3,0.1,0.9,,98\r\n");
}

TEST_F(PermuteReport, WithoutTheTestNothingIsWritten) {
  write_result({});
  run({"INFILE " + path("res.dat"), "LPERM", "DPERM " + path("p.txt")});
  // The newline at the front of the pattern makes the message start a line of its own.
  EXPECT_NE(listing.find("\n THE RESULT FILE HOLDS NO PERMUTATION TEST RESULTS\n"), std::string::npos) << listing;
  EXPECT_NE(log.find("\n THE RESULT FILE HOLDS NO PERMUTATION TEST RESULTS\n"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(dir / "p.txt"));
}

TEST_F(PermuteReport, ObjectsThatCannotServeAreRefused) {
  struct Case {
    // The objects named in omit are taken out of the good set and those in extra put in; object is
    // the name the error message must give.
    const char* what;
    std::vector<Object> extra;
    std::vector<std::string> omit;
    std::string object;
  };
  // Each case breaks one rule and leaves the other objects good. PFAIL needs 4 entries from 0 to
  // NPERM, so 100 failures in 99 data sets are refused; the PEV and PVV arrays need exactly 3
  // reals.
  const std::vector<Case> cases = {
      {"count of another type", {real("NPERM", 99)}, {"NPERM"}, "NPERM"},
      {"no data sets", {integer("NPERM", 0)}, {"NPERM"}, "NPERM"},
      {"no seed", {}, {"PSEED"}, "PSEED"},
      {"failures short", {ints("PFAIL", {0, 0, 0})}, {"PFAIL"}, "PFAIL"},
      {"more failures than data sets", {ints("PFAIL", {0, 100, 0, 0})}, {"PFAIL"}, "PFAIL"},
      {"negative failures", {ints("PFAIL", {-1, 0, 0, 0})}, {"PFAIL"}, "PFAIL"},
      {"p-values short", {reals("PEVP", {0.01f, 0.5f})}, {"PEVP"}, "PEVP"},
      {"percentiles of another type", {ints("PEVQ", {1, 1, 1})}, {"PEVQ"}, "PEVQ"},
      {"variable p-values long", {reals("PVVP", {0.1f, 0.1f, 0.1f, 0.1f})}, {"PVVP"}, "PVVP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Object> objects = permutation();
    // The good object goes before its bad replacement is added; otherwise the file would hold two
    // objects of the same name.
    std::erase_if(objects, [&](const Object& o) {
      return std::find(c.omit.begin(), c.omit.end(), o.name) != c.omit.end();
    });
    for (const Object& o : c.extra) objects.push_back(o);
    write_result(objects);
    run({"INFILE " + path("res.dat"), "LPERM", "DPERM " + path("p.txt")});
    const std::string message = " ERROR: RESULT OBJECT " + c.object + " IS MISSING OR INVALID.\n";
    EXPECT_NE(log.find(message), std::string::npos) << log;
    // The refusal has to come before any output: not even the table's heading is printed, and
    // DPERM leaves no file.
    EXPECT_EQ(listing.find("PERMUTATION TEST"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "p.txt"));
  }
}

TEST(PermuteScree, PercentilesDrawnBesideTheEigenvalues) {
  const std::vector<double> ev = {2.5, 1.2, 0.3};
  const graphics::Figure plain = graphics::scree_figure(ev, 1);
  const graphics::Figure with = graphics::scree_figure(ev, 1, {}, {1.4, 1.1, 0.9});
  // Stops the test here if the second line is absent, because lines[1] is read next.
  ASSERT_EQ(with.lines.size(), 2u);
  EXPECT_EQ(with.lines[1].ys, (std::vector<double>{1.4, 1.1, 0.9}));
  EXPECT_NE(with.lines[1].colour, with.lines[0].colour);
  ASSERT_EQ(with.legend.size(), 2u);
  EXPECT_EQ(with.legend[1].text, "permutation 95th percentile");
  // One mark for each of the 3 eigenvalues and each of the 3 percentiles.
  EXPECT_EQ(with.marks.size(), 6u);
  // Another count than the eigenvalues': drawn exactly as without.
  const graphics::Figure other = graphics::scree_figure(ev, 1, {}, {1.4, 1.1});
  // Two percentiles for three eigenvalues cannot be paired by dimension, so neither line, marks
  // nor legend may appear.
  EXPECT_EQ(other.lines.size(), plain.lines.size());
  EXPECT_EQ(other.marks.size(), plain.marks.size());
  EXPECT_TRUE(other.legend.empty());
}

}  // namespace
