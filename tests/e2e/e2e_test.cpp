// End-to-end cases of scalerep: every directory under cases/ holds a
// command script, the files to lay out before the run, and the expected
// listing, run log and output files. Each case runs the program in a fresh
// temporary directory and compares the results byte for byte; the date in
// the banner of the run log is masked.
//
// A case directory holds:
//   script     standard input of the run
//   listing    expected standard output
//   log        expected fort.7, its banner date written as #########
//   files      optional: lines "NAME RECIPE..." (result_fixture.h, build)
//   in/        optional: files copied into the run directory as they are
//   out/       optional: expected files of the run directory after the run
//   stderr     optional: expected standard error (otherwise it must be empty)
//   status     optional: expected exit status (otherwise 0)
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "result_fixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCases = fs::path(TEST_SOURCE_DIR) / "e2e" / "cases";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out << data;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  if (!fs::exists(kCases)) return names;
  for (const auto& e : fs::directory_iterator(kCases))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Replaces the date of the banner line (columns 48 to 56 of the first line
// of the log) by #########, after checking that it has the form dd-Mon-yy.
std::string mask_date(std::string log) {
  static const std::string kBanner = " TAVEX3 TAVEX3-2: PRINT OUT CONTROL PARAMETERS ";
  if (log.compare(0, kBanner.size(), kBanner) != 0) return log;
  const size_t at = kBanner.size();
  if (log.size() < at + 10 || log[at + 9] != '\n') return log;
  static const std::regex kDate("[ 123][0-9]-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-[0-9][0-9]");
  if (!std::regex_match(log.substr(at, 9), kDate)) return log;
  log.replace(at, 9, "#########");
  return log;
}

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs scalerep in dir with the script on standard input.
RunResult run_program(const fs::path& dir, const fs::path& script) {
  const fs::path out = dir / ".listing";
  const fs::path err = dir / ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen(script.c_str(), "r", stdin)) _exit(127);
    if (!freopen(out.c_str(), "w", stdout)) _exit(127);
    if (!freopen(err.c_str(), "w", stderr)) _exit(127);
    execl(SCALEREP_PATH, "scalerep", static_cast<char*>(nullptr));
    _exit(127);
  }
  RunResult r;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_file(out);
  r.err = read_file(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, MatchesExpectedFiles) {
  const fs::path src = kCases / GetParam();
  char tmpl[] = "/tmp/scalerep-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir(tmpl);

  if (fs::exists(src / "in"))
    for (const auto& e : fs::directory_iterator(src / "in")) fs::copy(e.path(), dir / e.path().filename());
  if (fs::exists(src / "files")) {
    std::istringstream lines(read_file(src / "files"));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string name;
      std::vector<std::string> recipe;
      if (!(words >> name)) continue;
      for (std::string w; words >> w;) recipe.push_back(w);
      const std::vector<unsigned char> bytes = fixture::build(recipe);
      write_file(dir / name, std::string(bytes.begin(), bytes.end()));
    }
  }

  const RunResult r = run_program(dir, src / "script");
  const int want_status = fs::exists(src / "status") ? std::stoi(read_file(src / "status")) : 0;
  EXPECT_EQ(r.status, want_status);
  EXPECT_EQ(r.out, read_file(src / "listing")) << "listing of " << GetParam();
  EXPECT_EQ(mask_date(read_file(dir / "fort.7")), read_file(src / "log")) << "run log of " << GetParam();
  const std::string want_err = fs::exists(src / "stderr") ? read_file(src / "stderr") : "";
  EXPECT_EQ(r.err, want_err) << "standard error of " << GetParam();
  if (fs::exists(src / "out")) {
    for (const auto& e : fs::directory_iterator(src / "out")) {
      const fs::path got = dir / e.path().filename();
      EXPECT_TRUE(fs::exists(got)) << got;
      EXPECT_EQ(read_file(got), read_file(e.path())) << "file " << e.path().filename() << " of " << GetParam();
    }
  }
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(EndToEndRunner, MasksOnlyADateOfTheBannerForm) {
  const std::string banner = " TAVEX3 TAVEX3-2: PRINT OUT CONTROL PARAMETERS ";
  EXPECT_EQ(mask_date(banner + " 6-Dec-26\nX\n"), banner + "#########\nX\n");
  EXPECT_EQ(mask_date(banner + "16-Jan-05\n"), banner + "#########\n");
  // Not a date of the banner's form: left as it is, so the comparison fails.
  EXPECT_EQ(mask_date(banner + "06-Dec-26\n"), banner + "06-Dec-26\n");
  EXPECT_EQ(mask_date(banner + " 6-Dec-2026\n"), banner + " 6-Dec-2026\n");
  EXPECT_EQ(mask_date(banner + " 6-dec-26\n"), banner + " 6-dec-26\n");
}

}  // namespace
