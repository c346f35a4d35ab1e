// The permutation test through both programs as a user runs them: PERMUTE
// in the tavex3 script, its summary lines and result objects, LPERM in
// scalerep on the file; a script without it writes none of them; a count
// that cannot reach 0.05 is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace analysis_test;
namespace fs = std::filesystem;

class PermutePrograms : public ProgramRun {
 protected:
  PermutePrograms() : ProgramRun("perm") {}
  void SetUp() override {
    ProgramRun::SetUp();
    fs::copy_file(anes_path(), dir_ / "anes96.txt");
  }
  int tavex(const std::string& script) {
    write_file(dir_ / "a.in", script);
    return run(TAVEX3_PATH, "a.in", "analysis.log");
  }
  int scalerep(const std::string& script) {
    write_file(dir_ / "r.in", script);
    return run(SCALEREP_PATH, "r.in", "listing.txt");
  }
  std::map<std::string, SavedObject> saved(const std::string& name) const {
    std::string error;
    auto objects = parse_saved((dir_ / name).string(), &error);
    EXPECT_EQ(error, "");
    return objects;
  }
};

const std::string kAnes = "DATA anes96.txt\nITEMS 10\nLEVEL 1 1 NUMERIC\nLEVEL 7 7 NUMERIC\nLEVEL 10 10 NOMINAL\n";

TEST_F(PermutePrograms, SavedListedAndLeftOutWithoutTheCommand) {
  ASSERT_EQ(tavex(kAnes + "SAVE plain.tvx\nPERMUTE 19 3\nSAVE perm.tvx\n"), 0) << text("analysis.log");
  const std::string log = text("analysis.log");
  const auto plain = saved("plain.tvx");
  const auto perm = saved("perm.tvx");
  for (const char* name : {"NPERM", "PSEED", "PFAIL", "PEVO", "PEVP", "PEVQ", "PVVO", "PVVP"}) {
    EXPECT_EQ(plain.count(name), 0u) << name;
    EXPECT_EQ(perm.count(name), 1u) << name;
  }
  // The analysis is that of the run without the test.
  EXPECT_EQ(plain.at("S").data, perm.at("S").data);
  EXPECT_EQ(plain.at("E").data, perm.at("E").data);
  EXPECT_EQ(perm.at("NPERM").i(0), 19);
  EXPECT_EQ(perm.at("PSEED").i(0), 3);
  EXPECT_EQ(perm.at("PFAIL").data, std::vector<uint32_t>(11, 0));
  EXPECT_EQ(perm.at("PEVO").data, perm.at("E").data);
  // The first two eigenvalues (2.888, 1.735) stand out from every permuted
  // data set: p = 1/20. The 95th percentiles fall with the dimension.
  EXPECT_EQ(perm.at("PEVP").f(0), 0.05f);
  EXPECT_EQ(perm.at("PEVP").f(1), 0.05f);
  for (size_t k = 1; k < 10; ++k) EXPECT_LE(perm.at("PEVQ").f(k), perm.at("PEVQ").f(k - 1)) << k;
  // Each variable's variance accounted for is its squared loadings summed.
  const SavedObject& x = perm.at("X");
  for (size_t v = 0; v < 10; ++v) {
    const double sum = double{x.f(v)} * x.f(v) + double{x.f(10 + v)} * x.f(10 + v);
    EXPECT_NEAR(perm.at("PVVO").f(v), sum, 1e-5) << v;
  }
  EXPECT_NE(log.find("\n PERMUTATION TEST       19 PERMUTED DATA SETS A TEST, SEED          3\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("\n          1     2.88822     0.05000"), std::string::npos) << log;
  EXPECT_EQ(log.find("PERMUTATION TEST"), log.rfind("PERMUTATION TEST")) << "only the second SAVE";

  ASSERT_EQ(scalerep("INFILE perm.tvx\nLPERM\n"), 0) << text("listing.txt.err");
  const std::string listing = text("listing.txt");
  EXPECT_NE(listing.find("\n PERMUTATION TEST:      19 PERMUTED DATA SETS A TEST, SEED          3\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("\n         1     2.88822     0.05000"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n        1  ITEM1   "), std::string::npos) << listing;
}

TEST_F(PermutePrograms, TooFewDataSetsAreRefused) {
  EXPECT_EQ(tavex(kAnes + "PERMUTE 18\nSAVE r.tvx\n"), 1);
  EXPECT_NE(text("analysis.log")
                .find(" *** ERROR: BAD VALUE FOR PERMUTE: 18 PERMUTED DATA SETS CANNOT GIVE A P-VALUE OF 0.05 OR LESS "
                      "(THE SMALLEST IS 1/19): GIVE 19 OR MORE (999 IS USUAL), OR PERMUTE 0 TO SWITCH IT OFF\n"),
            std::string::npos)
      << text("analysis.log");
  EXPECT_FALSE(fs::exists(dir_ / "r.tvx"));
  // Switched off again, the run is that of no test.
  ASSERT_EQ(tavex(kAnes + "PERMUTE 19\nPERMUTE 0\nSAVE r.tvx\n"), 0) << text("analysis.log");
  EXPECT_EQ(saved("r.tvx").count("NPERM"), 0u);
}

}  // namespace
