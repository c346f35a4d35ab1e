// How a report run ends when something goes wrong: every path that once
// printed uncomputed numbers or ended with status 0 after a failure, run as
// a whole program. Each case lays out its files, runs scalerep (with its
// arguments) on a script, and checks the exit status, the line on standard
// error, a line of the run log, which files exist afterwards, and that no
// output file holds a value that was not computed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "result_fixture.h"

namespace fs = std::filesystem;

namespace {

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

std::string bytes(const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); }

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  std::string log;
};

// Runs `program` in dir with the script on standard input and the arguments.
RunResult run_in(const fs::path& dir, const std::string& script, const std::vector<std::string>& args,
                 const char* program = SCALEREP_PATH) {
  write_file(dir / ".script", script);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen(".script", "r", stdin)) _exit(127);
    if (!freopen(".listing", "w", stdout)) _exit(127);
    if (!freopen(".stderr", "w", stderr)) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  RunResult r;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_file(dir / ".listing");
  r.err = read_file(dir / ".stderr");
  r.log = read_file(dir / "fort.7");
  for (const char* f : {".script", ".listing", ".stderr"}) fs::remove(dir / f);
  return r;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/scalerep-fail-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The line on standard error of a run in which a command failed.
std::string failed(int line, const std::string& text, const std::string& how) {
  return "scalerep: command line " + std::to_string(line) + " \"" + text + "\" failed; " + how +
         "; the run log fort.7 tells what went wrong\n";
}
const std::string kWentOn = "the run went on to the end of its input";
const std::string kThere = "the run was aborted there";

// A log line as the list-directed write gives it: a blank, then the text.
std::string logged(const std::string& text) { return " " + text + "\n"; }

const std::string kAborted = logged("----- ERROR : THE PROGRAM IS ABORTED --");
const std::string kNoScores =
    logged("ERROR: NO SAMPLE SCORES ARE KEPT OR SHOWN; CORRECT THE RAW DATA FILE, GIVE RAWDATA OR USERAW AND THE "
           "COMMAND AGAIN.");

// The basic fixture's raw data with one change.
std::string raw_with(const std::string& first_line, int replace_line = 0, const std::string& by = "") {
  std::istringstream in(fixture::basic_raw_data());
  std::string out = first_line, line;
  for (int k = 1; std::getline(in, line); ++k) out += (k == replace_line ? by : line) + "\n";
  return out;
}

// An output file of sample scores: every field a number the run computed
// (no asterisks, no NaN), `rows` lines of `dims` F12.5 fields.
void expect_computed_rows(const std::string& text, size_t rows, size_t dims, const std::string& what) {
  std::istringstream in(text);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) {
    ++n;
    ASSERT_EQ(line.size(), 12 * dims) << what << " row " << n;
    for (size_t d = 0; d < dims; ++d) {
      const std::string field = line.substr(12 * d, 12);
      EXPECT_EQ(field.find_first_not_of(" -0123456789."), std::string::npos) << what << ": " << field;
      EXPECT_EQ(field[6], '.') << what << ": " << field;
    }
  }
  EXPECT_EQ(n, rows) << what;
}

// A result file like the basic fixture whose nine items share seven
// variables (items 2 to 4 are one variable) and whose correlation matrix
// has the eigenvalues 2, 1.5, 1, 0.8, 0.7, 0.6 and 0.4 (trace 7).
std::string grouped_result() {
  fixture::ResultFile f = fixture::basic();
  f.set_int("NITEM", 9);
  f.set_int("NVAR", 7);
  f.set_int("NR", 3);
  const float diag[7] = {2.0f, 1.5f, 1.0f, 0.8f, 0.7f, 0.6f, 0.4f};
  std::vector<float> v(9 * 7, 0.0f);
  for (int k = 0; k < 7; ++k) v[static_cast<size_t>(k * 9 + k)] = diag[k];
  f.at("V").reals = v;
  f.at("IDVA").ints = {1, 2, 2, 2, 3, 4, 5, 6, 7};
  return bytes(fixture::image(f));
}

struct Case {
  std::string name;
  std::map<std::string, std::string> files;  // laid out before the run
  std::string script;
  std::vector<std::string> args;
  int status;
  std::string err;                 // standard error, exactly
  std::string log_has;             // a run of log lines that must appear
  std::vector<std::string> absent;  // files that must not exist afterwards
  std::function<void(const fs::path&, const RunResult&)> more;  // further checks
};

const std::string kRes = "res.dat";

std::vector<Case> cases() {
  const std::string res = bytes(fixture::build({"basic"}));
  const std::string raw = fixture::basic_raw_data();
  std::vector<Case> c;

  // 1. A failed score step keeps nothing and writes nothing; a corrected
  // raw data file then gives the scores of a clean run.
  c.push_back({"header line in the raw data",
               {{kRes, res}, {"bad.dat", raw_with("ITEM1 ITEM2 ITEM3 ITEM4\n")}, {"raw.dat", raw}},
               "INFILE res.dat\nPCADIM 0\nRAWDATA bad.dat\nDSCR s.txt\nLSCR\nRAWDATA raw.dat\nDSCR s2.txt\n",
               {},
               1,
               failed(4, "DSCR s.txt", kWentOn),
               logged("DSSSCR: READ ERROR SAMPLE= 1") + kNoScores + " LSCR" + std::string(76, ' ') + "\n" +
                   logged("DSSSCR: READ ERROR SAMPLE= 1") + kNoScores,
               {"s.txt"},
               [](const fs::path& dir, const RunResult& r) {
                 EXPECT_EQ(r.out.find("SAMPLE SCORE"), std::string::npos) << "LSCR listed uncomputed scores";
                 expect_computed_rows(read_file(dir / "s2.txt"), 6, 2, "s2.txt");
                 // The scores equal those of a run that had the right file at once.
                 const RunResult clean = run_in(dir, "INFILE res.dat\nPCADIM 0\nRAWDATA raw.dat\nDSCR s3.txt\n", {});
                 EXPECT_EQ(clean.status, 0);
                 EXPECT_EQ(read_file(dir / "s2.txt"), read_file(dir / "s3.txt"));
               }});
  c.push_back({"value that is no category",
               {{kRes, res}, {"bad.dat", raw_with("", 3, "9 1 10 2")}},
               "INFILE res.dat\nPCADIM 2\nRAWDATA bad.dat\nDSCR s.txt\nPSCR 1 2\n",
               {},
               1,
               failed(4, "DSCR s.txt", kWentOn),
               logged("DSSSCR: CATEGORY DEFINITION ERROR SAMPLE= 3 ITEM= 1 VALUE=  9.") + kNoScores,
               {"s.txt"},
               [](const fs::path&, const RunResult& r) {
                 EXPECT_EQ(r.out.find("SAMPLE SCORE"), std::string::npos) << "PSCR plotted uncomputed scores";
               }});

  // 2. Exit status and the line on standard error.
  c.push_back({"unknown command", {{kRes, res}}, "* comment\nINFILE res.dat\nLCOVX\nLCOV\n", {}, 1,
               failed(3, "LCOVX", kWentOn), logged("----- ERROR : UNKOWN COMMAND ----------"), {}, nullptr});
  c.push_back({"unreadable argument", {{kRes, res}}, "INFILE res.dat\nPCADIM 2\nPITM 1 x\nLITM\n", {}, 1,
               failed(3, "PITM 1 x", kThere), kAborted, {}, nullptr});
  c.push_back({"precondition", {}, "PCADIM 2\n", {}, 1, failed(1, "PCADIM 2", kThere),
               logged("ERROR: INFILE SHOULD BE SET BEFORE THIS.") + kAborted, {}, nullptr});
  c.push_back({"first failure, then an abort", {{kRes, res}},
               "INFILE res.dat\nPCADIM 2\nPITM 1 3\nRVITEM 3\nLITM\n", {}, 1,
               failed(3, "PITM 1 3", "the run was aborted at line 4"),
               logged("ERROR: AXIS NUMBER OUT OF RANGE."), {}, nullptr});
  c.push_back({"result object refused", {{kRes, bytes(fixture::build({"basic", "omit=B"}))}},
               "INFILE res.dat\nLCROSS\n", {}, 1, failed(2, "LCROSS", kWentOn),
               logged("ERROR: RESULT OBJECT B IS MISSING OR INVALID."), {}, nullptr});
  c.push_back({"store error of a command", {{kRes, bytes(fixture::build({"basic", "omit=VERSION"}))}},
               "INFILE res.dat\nLCOV\n", {}, 1, failed(1, "INFILE res.dat", kWentOn),
               logged("WARNING: VERSION INCOMPATIBLE"), {}, nullptr});
  c.push_back({"clean run", {{kRes, res}, {"raw.dat", raw}},
               "INFILE res.dat\nPCADIM 2\nRAWDATA raw.dat\nDSCR s.txt\nLEIV\n", {}, 0, "", "", {},
               [](const fs::path& dir, const RunResult&) {
                 expect_computed_rows(read_file(dir / "s.txt"), 6, 2, "s.txt");
               }});

  // 3. Files that are read are never created.
  c.push_back({"missing result file", {}, "INFILE nosuch.tvx\nLCOV\n", {}, 1, failed(1, "INFILE nosuch.tvx", kThere),
               logged("ERROR: CANNOT OPEN FILE nosuch.tvx (No such file or directory)") + kAborted, {"nosuch.tvx"},
               nullptr});
  c.push_back({"missing raw data file", {{kRes, res}}, "INFILE res.dat\nPCADIM 2\nRAWDATA nosuch.txt\nLSCR\n", {},
               1, failed(3, "RAWDATA nosuch.txt", kThere),
               logged("ERROR: CANNOT OPEN FILE nosuch.txt (No such file or directory)") + kAborted, {"nosuch.txt"},
               nullptr});
  c.push_back({"missing recorded raw data file", {{kRes, res}}, "INFILE res.dat\nPCADIM 2\nUSERAW\nLSCR\n", {}, 1,
               failed(3, "USERAW", kThere),
               logged("ERROR: CANNOT OPEN FILE raw.dat (No such file or directory)") + kAborted, {"raw.dat"},
               nullptr});
  c.push_back({"no raw data file at score time", {{kRes, res}}, "INFILE res.dat\nPCADIM 2\nDSCR s.txt\n", {}, 1,
               failed(3, "DSCR s.txt", kThere),
               logged("ERROR: CANNOT OPEN FILE fort.8 (No such file or directory)") + kAborted, {"fort.8", "s.txt"},
               nullptr});

  // 4. Files that are no result files.
  for (const auto& [what, content] : std::vector<std::pair<std::string, std::string>>{
           {"text file", "1 2 3 4\n2 1 3 4\n"},
           {"picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
           {"short binary file", std::string("\x10\0\0\0", 4)},
           {"first record of another framing", bytes(fixture::record(std::vector<unsigned char>(16, 0)))},
       }) {
    c.push_back({"not a result file: " + what, {{"other.dat", content}}, "INFILE other.dat\nDUMPALL\n", {}, 1,
                 failed(1, "INFILE other.dat", kThere), logged("ERROR: other.dat IS NOT A RESULT FILE") + kAborted, {},
                 [](const fs::path&, const RunResult& r) {
                   EXPECT_EQ(r.out, "") << "nothing is loaded or listed";
                 }});
  }

  // 7. A result file cut inside its last data record is the end-of-file
  // report, whether the trailing length word or payload bytes are missing.
  for (const int cut : {1, 4, 6}) {
    c.push_back({"result file cut by " + std::to_string(cut) + " bytes",
                 {{kRes, bytes(fixture::build({"basic", "cut=" + std::to_string(cut)}))}}, "INFILE res.dat\nLCOV\n",
                 {}, 2, "do_us: end of file\napparent state: unit 1 named res.dat\n"
                        "lately reading sequential unformatted external IO\n",
                 "", {}, nullptr});
  }
  // A file open on another unit is never written over.
  c.push_back({"DCOV onto the run log", {{kRes, res}}, "INFILE res.dat\nDCOV fort.7\nLCOV\n", {}, 1,
               failed(2, "DCOV fort.7", kThere),
               logged("ERROR: fort.7 IS OPEN AS THE RUN LOG; NAME ANOTHER FILE TO WRITE. NOTHING WAS WRITTEN.") +
                   kAborted,
               {}, nullptr});
  c.push_back({"DCOV onto the loaded result file", {{kRes, res}}, "INFILE res.dat\nDCOV res.dat\n", {}, 1,
               failed(2, "DCOV res.dat", kThere),
               logged("ERROR: res.dat IS OPEN AS THE LOADED RESULT FILE; NAME ANOTHER FILE TO WRITE. NOTHING WAS "
                      "WRITTEN.") +
                   kAborted,
               {}, [res](const fs::path& dir, const RunResult&) { EXPECT_EQ(read_file(dir / kRes), res); }});
  c.push_back({"OUTFILE onto the raw data file", {{kRes, res}, {"raw.dat", raw}},
               "INFILE res.dat\nPCADIM 2\nRAWDATA raw.dat\nOUTFILE raw.dat\n", {}, 1,
               failed(4, "OUTFILE raw.dat", kThere),
               logged("ERROR: raw.dat IS OPEN AS THE RAW DATA FILE; NAME ANOTHER FILE TO WRITE. NOTHING WAS "
                      "WRITTEN.") +
                   kAborted,
               {}, [raw](const fs::path& dir, const RunResult&) { EXPECT_EQ(read_file(dir / "raw.dat"), raw); }});
  // The runner redirects standard output to .listing and reads the script
  // from .script: neither may be written over.
  c.push_back({"DCOV onto the redirected listing", {{kRes, res}}, "INFILE res.dat\nDCOV .listing\n", {}, 1,
               failed(2, "DCOV .listing", kThere),
               logged("ERROR: .listing IS OPEN AS THE LISTING; NAME ANOTHER FILE TO WRITE. NOTHING WAS WRITTEN.") +
                   kAborted,
               {}, [](const fs::path&, const RunResult& r) {
                 EXPECT_NE(r.out.find("NUMBER OF SAMPLES"), std::string::npos) << "the listing was cut";
               }});
  c.push_back({"OUTFILE onto the command input", {{kRes, res}}, "INFILE res.dat\nOUTFILE .script\nLCOV\n", {}, 1,
               failed(2, "OUTFILE .script", kThere),
               logged("ERROR: .script IS OPEN AS THE COMMAND INPUT; NAME ANOTHER FILE TO WRITE. NOTHING WAS "
                      "WRITTEN.") +
                   kAborted,
               {}, nullptr});
  // A script with CRLF line ends runs as with LF line ends.
  c.push_back({"CRLF script", {{kRes, res}}, "INFILE res.dat\r\nLCOV\r\nDCOV cov.txt\r\n", {}, 0, "",
               " LCOV" + std::string(76, ' ') + "\n DCOV cov.txt" + std::string(68, ' ') + "\n", {"cov.txt\r"},
               [](const fs::path& dir, const RunResult& r) {
                 EXPECT_TRUE(fs::exists(dir / "cov.txt"));
                 EXPECT_EQ(r.log.find('\r'), std::string::npos);
               }});

  // 5. The contribution ratio is taken of NVAR: items 2 to 4 share a
  // variable, so 9 items have 7 variables; the leading three eigenvalues
  // 2 + 1.5 + 1 = 4.5 of the trace 7 give 4.5 / 7 = 0.642857 (not
  // 4.5 / 9 = 0.5).
  c.push_back({"grouped variables", {{kRes, grouped_result()}}, "INFILE res.dat\nPCADIM 3\nLEIV\n", {}, 0, "", "", {},
               [](const fs::path&, const RunResult& r) {
                 EXPECT_NE(r.out.find(" CONTRIBUTION RATIO          =      0.64286\n"), std::string::npos) << r.out;
               }});

  // 6. Options: a bad --work value stops the program before the run with
  // a message that says what is accepted.
  const std::string accepted =
      "--work takes a whole number of words from 50000 to 2147483646 (without the option the work area holds "
      "500000 words)\n";
  for (const char* bad : {"abc", "49999", "2147483647", "-5", "1e6", ""}) {
    c.push_back({"--work " + std::string(bad), {}, "", {"--work", bad}, 2,
                 "scalerep: bad --work value '" + std::string(bad) + "': " + accepted,
                 "", {"fort.7"}, nullptr});
  }
  c.push_back({"--work without its value", {}, "", {"--work"}, 2, "scalerep: --work needs a value: " + accepted, "",
               {"fort.7"}, nullptr});
  c.push_back({"unknown argument", {}, "", {"-v"}, 2,
               "scalerep: unknown argument '-v'; the only option is --work WORDS, and scalerep reads its commands "
               "from standard input\n",
               "", {"fort.7"}, nullptr});
  c.push_back({"--work=WORDS form", {{kRes, res}}, "INFILE res.dat\nLCOV\n", {"--work=60000"}, 0, "", "", {}, nullptr});
  return c;
}

TEST(FailurePaths, EndInTheRightNumbersOrInAMessageAndAFailedStatus) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, content] : c.files) write_file(dir.path() / name, content);
    const RunResult r = run_in(dir.path(), c.script, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (!c.log_has.empty()) {
      EXPECT_NE(r.log.find(c.log_has), std::string::npos) << r.log;
    }
    // A run that started ends its log with the ruler, aborted or not.
    if (c.status != 2 && !r.log.empty()) {
      EXPECT_TRUE(r.log.ends_with("----+----8\n")) << r.log;
    }
    for (const auto& f : c.absent) EXPECT_FALSE(fs::exists(dir.path() / f)) << f;
    if (c.more) c.more(dir.path(), r);
  }
}

// The sample scores of 300000 samples need a work area larger than the
// default: the run without --work says so and names the --work value; with
// that value the scores are made (each row the score of its sample, the six
// samples of the fixture repeated), and one word less is too little.
TEST(FailurePaths, WorkAreaForThreeHundredThousandSamples) {
  constexpr int kSamples = 300000;
  TempDir dir;
  fixture::ResultFile f = fixture::basic();
  f.set_int("N", kSamples);
  write_file(dir.path() / kRes, bytes(fixture::image(f)));
  std::string raw;
  const std::string six = fixture::basic_raw_data();
  for (int k = 0; k < kSamples / 6; ++k) raw += six;
  write_file(dir.path() / "raw.dat", raw);
  const std::string script = "INFILE res.dat\nPCADIM 2\nRAWDATA raw.dat\nDSCR s.txt\n";

  const RunResult small = run_in(dir.path(), script, {});
  EXPECT_EQ(small.status, 1);
  EXPECT_EQ(small.err, failed(4, "DSCR s.txt", kWentOn));
  EXPECT_FALSE(fs::exists(dir.path() / "s.txt"));
  const std::string pre = " ERROR: RESULT OBJECT SCOR IS MISSING OR INVALID.\n ERROR: THE WORK AREA OF 500000 WORDS IS "
                          "TOO SMALL FOR THIS COMMAND; RUN WITH --work ";
  const size_t at = small.log.find(pre);
  ASSERT_NE(at, std::string::npos) << small.log;
  const long long need = std::stoll(small.log.substr(at + pre.size()));
  // SCOR alone is 600000 words and its header.
  EXPECT_GT(need, 2LL * kSamples + 5);

  const RunResult fits = run_in(dir.path(), script, {"--work", std::to_string(need)});
  EXPECT_EQ(fits.status, 0) << fits.log;
  EXPECT_EQ(fits.err, "");
  const std::string scores = read_file(dir.path() / "s.txt");
  expect_computed_rows(scores, kSamples, 2, "s.txt");
  // Rows repeat with the samples: row t + 6 equals row t.
  const size_t row = 25;
  EXPECT_EQ(scores.substr(0, 6 * row), scores.substr(6 * row, 6 * row));
  EXPECT_EQ(scores.substr(0, 6 * row), scores.substr(scores.size() - 6 * row));
  fs::remove(dir.path() / "s.txt");

  const RunResult short_by_one = run_in(dir.path(), script, {"--work", std::to_string(need - 1)});
  EXPECT_EQ(short_by_one.status, 1);
  EXPECT_FALSE(fs::exists(dir.path() / "s.txt"));
}

// tavex3 takes the same option and refuses a bad value before it reads.
TEST(FailurePaths, AnalysisProgramTakesTheSameOption) {
  TempDir dir;
  RunResult r = run_in(dir.path(), "", {"--work", "12"}, TAVEX3_PATH);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "tavex3: bad --work value '12': --work takes a whole number of words from 50000 to 2147483646 (without "
            "the option the work area holds 500000 words)\n");
  r = run_in(dir.path(), "", {"--work", "600000"}, TAVEX3_PATH);
  EXPECT_EQ(r.err, "");
}

}  // namespace
