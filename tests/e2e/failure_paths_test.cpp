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

// Lays out the case's files, runs it and checks what the case expects.
void check(const Case& c) {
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

TEST(FailurePaths, EndInTheRightNumbersOrInAMessageAndAFailedStatus) {
  for (const Case& c : cases()) check(c);
}

// ---- files that do not fit, files in use, command lines

const std::string kUnclosed = logged(
    "ERROR: A QUOTED WORD HAS NO CLOSING APOSTROPHE; THE COMMAND IS NOT CARRIED OUT. CLOSE THE QUOTE AND GIVE THE "
    "COMMAND AGAIN.");
const std::string kCmdanaUnclosed = " ERROR IN CMDANA :STRING WITHOUT END\n";

// The line that refuses a file about to be written (and the abort).
std::string refused_write(const std::string& name, const std::string& role) {
  return logged("ERROR: " + name + " IS OPEN AS " + role + "; NAME ANOTHER FILE TO WRITE. NOTHING WAS WRITTEN.") +
         kAborted;
}
// The line that refuses a file about to be read.
std::string refused_read(const std::string& name, const std::string& role) {
  return logged("ERROR: " + name + " IS OPEN FOR WRITING AS " + role + "; NAME ANOTHER FILE TO READ. NOTHING WAS READ.");
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The basic fixture's raw data with every line changed.
std::string raw_lines(const std::function<std::string(const std::string&)>& change) {
  std::istringstream in(fixture::basic_raw_data());
  std::string out, line;
  while (std::getline(in, line)) out += change(line) + "\n";
  return out;
}

std::vector<Case> trust_cases() {
  const std::string res = bytes(fixture::build({"basic"}));
  const std::string raw = fixture::basic_raw_data();
  const std::string head = "INFILE res.dat\nPCADIM 2\n";
  std::vector<Case> c;
  const auto no_scores_listed = [](const fs::path&, const RunResult& r) {
    EXPECT_EQ(r.out.find("SAMPLE SCORE"), std::string::npos) << "scores of a file that does not fit were listed";
  };

  // The raw data file must fit the result file: four values a record (the
  // fixture has four items), six records.
  c.push_back({"one more value on every raw data line",
               {{kRes, res}, {"extra.dat", raw_lines([](const std::string& l) { return l + " 1"; })}},
               head + "RAWDATA extra.dat\nDSCR s.txt\nLSCR\n", {}, 1, failed(4, "DSCR s.txt", kWentOn),
               logged("DSSSCR: RECORD OF SAMPLE 1 LEAVES 1 VALUE OVER ON LINE 1: A RECORD HOLDS THE 4 VALUES OF THE "
                      "ITEMS AND ENDS AT THE END OF A LINE") +
                   kNoScores,
               {"s.txt"}, no_scores_listed});
  std::string fifty_more = raw;
  for (int k = 0; k < 50; ++k) fifty_more += "1 1 10 1\n";
  c.push_back({"fifty more records than samples", {{kRes, res}, {"more.dat", fifty_more}},
               head + "RAWDATA more.dat\nDSCR s.txt\nLSCR\n", {}, 1, failed(4, "DSCR s.txt", kWentOn),
               logged("DSSSCR: THE RAW DATA FILE HOLDS MORE RECORDS THAN THE N SAMPLES OF THE RESULT FILE") + kNoScores,
               {"s.txt"}, no_scores_listed});
  c.push_back({"blank lines after the last record", {{kRes, res}, {"raw.dat", raw + "\n  \n"}},
               head + "RAWDATA raw.dat\nDSCR s.txt\n", {}, 0, "", "", {},
               [](const fs::path& dir, const RunResult&) {
                 expect_computed_rows(read_file(dir / "s.txt"), 6, 2, "s.txt");
               }});
  // GSCR colours the held scores by the categories of the file they were
  // made from, whatever raw data file is named later: the picture equals
  // the one of a run that named only that file.
  std::string reversed;
  {
    std::istringstream in(raw);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) reversed += *it + "\n";
  }
  c.push_back({"GSCR colours by the file the held scores were made from",
               {{kRes, res}, {"raw.dat", raw}, {"other.dat", reversed}},
               head + "RAWDATA raw.dat\nLSCR\nRAWDATA other.dat\nGSCR 1 2 held.svg 1\n", {}, 0, "", "", {},
               [head](const fs::path& dir, const RunResult&) {
                 const RunResult once = run_in(dir, head + "RAWDATA raw.dat\nGSCR 1 2 once.svg 1\n", {});
                 EXPECT_EQ(once.status, 0);
                 const RunResult other = run_in(dir, head + "RAWDATA raw.dat\nLSCR\nGSCR 1 2 other.svg 1\n", {});
                 EXPECT_EQ(other.status, 0);
                 EXPECT_FALSE(read_file(dir / "held.svg").empty());
                 EXPECT_EQ(read_file(dir / "held.svg"), read_file(dir / "once.svg"));
                 EXPECT_EQ(read_file(dir / "held.svg"), read_file(dir / "other.svg"));
               }});

  // The picture and page commands refuse a file the run has open, as the
  // D-commands do; the file stays as it was.
  const auto unchanged = [](const std::string& name, const std::string& content) {
    return [name, content](const fs::path& dir, const RunResult&) { EXPECT_EQ(read_file(dir / name), content); };
  };
  c.push_back({"HTML onto the loaded result file", {{kRes, res}}, head + "HTML res.dat\n", {}, 1,
               failed(3, "HTML res.dat", kThere), refused_write("res.dat", "THE LOADED RESULT FILE"), {},
               unchanged(kRes, res)});
  c.push_back({"HTML onto the raw data file", {{kRes, res}, {"raw.dat", raw}}, head + "RAWDATA raw.dat\nHTML raw.dat\n",
               {}, 1, failed(4, "HTML raw.dat", kThere), refused_write("raw.dat", "THE RAW DATA FILE"), {},
               unchanged("raw.dat", raw)});
  c.push_back({"HTML onto the command input", {{kRes, res}}, head + "HTML .script\nLCOV\n", {}, 1,
               failed(3, "HTML .script", kThere), refused_write(".script", "THE COMMAND INPUT"), {},
               [](const fs::path&, const RunResult& r) {
                 EXPECT_EQ(r.log.find("UNKOWN COMMAND"), std::string::npos) << "the page was read as commands";
                 EXPECT_EQ(r.out.find("CORRELATIONS"), std::string::npos) << "the run went on after the abort";
               }});
  c.push_back({"HTML onto the run log", {{kRes, res}}, head + "HTML fort.7\n", {}, 1, failed(3, "HTML fort.7", kThere),
               refused_write("fort.7", "THE RUN LOG"), {}, [](const fs::path&, const RunResult& r) {
                 EXPECT_EQ(r.log.find("<html"), std::string::npos);
               }});
  c.push_back({"GCAT onto the raw data file", {{kRes, res}, {"raw.svg", raw}},
               head + "RAWDATA raw.svg\nGCAT 1 2 raw.svg\n", {}, 1, failed(4, "GCAT 1 2 raw.svg", kThere),
               refused_write("raw.svg", "THE RAW DATA FILE"), {}, unchanged("raw.svg", raw)});
  c.push_back({"GEIV onto the loaded result file", {{"res.svg", res}}, "INFILE res.svg\nPCADIM 2\nGEIV res.svg\n", {},
               1, failed(3, "GEIV res.svg", kThere), refused_write("res.svg", "THE LOADED RESULT FILE"), {},
               unchanged("res.svg", res)});
  c.push_back({"DSCA onto the file the held scores were made from", {{kRes, res}, {"raw.dat", raw}, {"b.dat", raw}},
               head + "RAWDATA raw.dat\nLSCR\nRAWDATA b.dat\nDSCA raw.dat\n", {}, 1, failed(6, "DSCA raw.dat", kThere),
               refused_write("raw.dat", "THE RAW DATA FILE OF THE SAMPLE SCORES"), {}, unchanged("raw.dat", raw)});

  // A file the run holds open for writing is not read: one line, a failed
  // command, and the run goes on with the files it had.
  c.push_back({"RAWDATA of the file a D-command writes", {{kRes, res}, {"raw.dat", raw}},
               head + "RAWDATA raw.dat\nDSCA d.txt\nRAWDATA d.txt\nDSCR s.txt\n", {}, 1,
               failed(5, "RAWDATA d.txt", kWentOn), refused_read("d.txt", "THE OUTPUT FILE"), {},
               [head](const fs::path& dir, const RunResult&) {
                 // The scores come from the raw data file named before.
                 const RunResult clean = run_in(dir, head + "RAWDATA raw.dat\nDSCR s2.txt\n", {});
                 EXPECT_EQ(clean.status, 0);
                 expect_computed_rows(read_file(dir / "s.txt"), 6, 2, "s.txt");
                 EXPECT_EQ(read_file(dir / "s.txt"), read_file(dir / "s2.txt"));
               }});
  c.push_back({"fort.8 written by a D-command, then LSCR", {{kRes, res}}, head + "DSCA fort.8\nLSCR\nLCOV\n", {}, 1,
               failed(4, "LSCR", kWentOn), refused_read("fort.8", "THE OUTPUT FILE"), {},
               [](const fs::path&, const RunResult& r) {
                 EXPECT_EQ(r.out.find("SAMPLE SCORE"), std::string::npos);
                 EXPECT_NE(r.out.find("CORRELATIONS"), std::string::npos) << "the run did not go on";
               }});
  c.push_back({"INFILE of the file a D-command writes", {{kRes, res}}, "INFILE res.dat\nDSCA d.txt\nINFILE d.txt\n", {},
               1, failed(3, "INFILE d.txt", kWentOn), refused_read("d.txt", "THE OUTPUT FILE"), {},
               [](const fs::path&, const RunResult& r) { EXPECT_EQ(count_of(r.out, "MXRSTR: INPUT"), 1u); }});
  c.push_back({"RAWDATA of the run log", {{kRes, res}}, head + "RAWDATA fort.7\n", {}, 1,
               failed(3, "RAWDATA fort.7", kWentOn), refused_read("fort.7", "THE RUN LOG"), {}, nullptr});
  c.push_back({"USERAW of the file a D-command writes", {{kRes, res}}, head + "DSCA raw.dat\nUSERAW\n", {}, 1,
               failed(4, "USERAW", kWentOn), refused_read("raw.dat", "THE OUTPUT FILE"), {}, nullptr});

  // An unclosed quote among the words a command takes: the splitter's line
  // on the listing, and the command is not carried out.
  c.push_back({"DSCA of an unclosed quoted name", {{kRes, res}}, "INFILE res.dat\nDSCA 'my file.txt\nLCOV\n", {}, 1,
               failed(2, "DSCA 'my file.txt", kWentOn), kUnclosed, {"my file.txt", "my file.txt "},
               [](const fs::path&, const RunResult& r) {
                 EXPECT_EQ(count_of(r.out, kCmdanaUnclosed), 1u);
                 EXPECT_NE(r.out.find("CORRELATIONS"), std::string::npos) << "the run did not go on";
               }});
  c.push_back({"OUTFMT of an unclosed quoted layout", {{kRes, res}}, head + "OUTFMT '(3F9.2)\nDITM i.txt\n", {}, 1,
               failed(3, "OUTFMT '(3F9.2)", kWentOn), kUnclosed, {},
               [](const fs::path& dir, const RunResult& r) {
                 EXPECT_EQ(count_of(r.out, kCmdanaUnclosed), 1u);
                 // The layout stays (10F12.5): four items on two dimensions.
                 expect_computed_rows(read_file(dir / "i.txt"), 4, 2, "i.txt");
               }});
  c.push_back({"an unclosed quoted command word", {{kRes, res}}, "INFILE res.dat\n'LCOV\n", {}, 1,
               failed(2, "'LCOV", kWentOn), kUnclosed, {}, [](const fs::path&, const RunResult& r) {
                 EXPECT_EQ(count_of(r.out, kCmdanaUnclosed), 1u);
                 EXPECT_EQ(r.out.find("CORRELATIONS"), std::string::npos) << "LCOV was carried out";
               }});
  c.push_back({"GSCR with an unclosed quoted item", {{kRes, res}, {"raw.dat", raw}},
               head + "RAWDATA raw.dat\nGSCR 1 2 p.svg '1\n", {}, 1, failed(4, "GSCR 1 2 p.svg '1", kWentOn), kUnclosed,
               {"p.svg"}, nullptr});
  c.push_back({"an unclosed quote among words the command does not take", {{kRes, res}}, "INFILE res.dat\nLCOV 'x\n",
               {}, 0, "", "", {}, [](const fs::path&, const RunResult& r) {
                 EXPECT_NE(r.out.find("CORRELATIONS"), std::string::npos);
                 EXPECT_EQ(count_of(r.out, kCmdanaUnclosed), 0u);
               }});

  // A blank line is no command but no failure; a mixed-case word is both.
  c.push_back({"blank command lines", {{kRes, res}}, "INFILE res.dat\n\n" + std::string(5, ' ') + "\nLCOV\n", {}, 0,
               "", logged("----- ERROR : UNKOWN COMMAND ----------") + " " + std::string(80, ' ') + "\n" +
                       logged("----- ERROR : UNKOWN COMMAND ----------"),
               {}, nullptr});
  c.push_back({"a mixed-case command word", {{kRes, res}}, "INFILE res.dat\nLcov\n", {}, 1,
               failed(2, "Lcov", kWentOn), logged("----- ERROR : UNKOWN COMMAND ----------"), {}, nullptr});
  c.push_back({"a line of commas", {{kRes, res}}, "INFILE res.dat\n,,\n", {}, 1, failed(2, ",,", kWentOn),
               logged("----- ERROR : UNKOWN COMMAND ----------"), {}, nullptr});

  // Messages that quote input show a carriage return as ^M.
  c.push_back({"a carriage return inside a file name", {{kRes, res}}, head + "RAWDATA no\rsuch.txt\n", {}, 1,
               failed(3, "RAWDATA no^Msuch.txt", kThere),
               logged("ERROR: CANNOT OPEN FILE no^Msuch.txt (No such file or directory)") + kAborted, {}, nullptr});
  c.push_back({"a carriage return after a --work value", {}, "", {"--work", "60000\r"}, 2,
               "scalerep: bad --work value '60000^M': --work takes a whole number of words from 50000 to 2147483646 "
               "(without the option the work area holds 500000 words)\n",
               "", {"fort.7"}, nullptr});
  return c;
}

TEST(FailurePaths, FilesThatDoNotFitOrAreInUseAndBadCommandLines) {
  for (const Case& c : trust_cases()) check(c);
}

// A file is the same file under another name: a symbolic link to the file a
// D-command writes is refused as the file itself.
TEST(FailurePaths, ALinkToAWrittenFileIsNotRead) {
  TempDir dir;
  write_file(dir.path() / kRes, bytes(fixture::build({"basic"})));
  fs::create_symlink("d.txt", dir.path() / "link.txt");
  const RunResult r = run_in(dir.path(), "INFILE res.dat\nPCADIM 2\nDSCA d.txt\nRAWDATA link.txt\n", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, failed(4, "RAWDATA link.txt", kWentOn));
  EXPECT_NE(r.log.find(refused_read("link.txt", "THE OUTPUT FILE")), std::string::npos) << r.log;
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
