// The analysis and the report as functions of one process (see entry.h):
// each run clears the object store for its work area, sends the units the
// program writes to strings (the listing, the run log, standard error),
// turns the fatal report into an exception, and puts the units back when it
// ends. Files the commands name live in a private temporary directory (mode
// 0700) that the run removes.
#include "python/src/entry.h"

#include <stdlib.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>

#include "driver/driver.h"
#include "layout/layout.h"
#include "store/store.h"

namespace tavex_python {

namespace {

namespace fs = std::filesystem;

// A directory only this process's user can enter, removed with everything
// in it when the run ends.
class PrivateDir {
 public:
  PrivateDir() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string templ = (base / "tavex-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr)
      throw RunError("CANNOT MAKE A TEMPORARY DIRECTORY IN " + base.string() +
                     ": SET TMPDIR TO A DIRECTORY THAT CAN BE WRITTEN");
    path_ = templ;
  }
  ~PrivateDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw RunError("CANNOT WRITE THE TEMPORARY FILE " + path + ": FREE SPACE IN THE TEMPORARY DIRECTORY");
}

bool read_file(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// One run in the process's store and units: the store cleared for `work`
// words, standard output and standard error into strings, the fatal report
// thrown; on leaving, every unit closed and put back as at program start,
// and no data held in memory.
class Session {
 public:
  Session(int32_t work, std::string& out, std::string& err) {
    // The room of the work area is the run's, as --work makes it for the
    // programs: without it the store would keep to the room it has.
    if (!store::set_work_room(work))
      throw RunError("CANNOT SET ASIDE A WORK AREA OF " + std::to_string(work) + " WORDS: GIVE work FROM " +
                     std::to_string(store::kMinWorkWords) + " TO " + std::to_string(store::kMaxWorkWords) +
                     " WORDS, AS THE MEMORY ALLOWS");
    layout::set_fatal_mode(layout::FatalMode::Throw);
    layout::reset_units();
    store::mxtclr(work);
    layout::capture(layout::kStdout, &out);
    layout::capture(layout::kStderr, &err);
  }
  ~Session() {
    analysis::clear_memory_data();
    try {
      layout::close_all();
    } catch (...) {
      // A unit that cannot be flushed any more has nothing left to say.
    }
    layout::reset_units();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

// A word of a script line: between apostrophes, two standing for one.
std::string quoted(const std::string& word) {
  std::string q = "'";
  for (const char c : word) {
    q += c;
    if (c == '\'') q += '\'';
  }
  return q + "'";
}

// Runs the lines of a script through the analysis' interpreter (feed
// gives them to it) and ends the script: a result file without all it was
// asked for is refused with the listing's note; the analysis' failures
// become RunError with their message.
template <class Feed>
void run_lines(analysis::Script& sc, const std::string& listing, Feed feed) {
  try {
    feed();
    sc.finish();
    if (sc.incomplete()) {
      // The note of the listing says what the result file lacks.
      const size_t at = listing.rfind("NOTE: ");
      throw RunError(at == std::string::npos ? std::string("THE RESULT FILE LACKS WHAT WAS ASKED FOR")
                                             : listing.substr(at + 6, listing.find('\n', at) - at - 6));
    }
    layout::flush_all();
  } catch (const analysis::Error& e) {
    throw RunError(e.what());
  } catch (const layout::FatalError& e) {
    throw RunError(e.what());
  } catch (const std::bad_alloc&) {
    throw RunError("NOT ENOUGH MEMORY FOR THE DATA");
  }
}

}  // namespace

AnalysisRun run_analysis(const std::string& script, const std::string& data_name, std::string csv, int32_t work) {
  PrivateDir dir;
  const std::string file = dir.path() + "/result.tvx";
  AnalysisRun run;
  std::string err;
  {
    Session session(work, run.listing, err);
    analysis::set_memory_data(data_name, std::move(csv));
    analysis::Script sc;
    run_lines(sc, run.listing, [&] {
      std::istringstream lines(script);
      std::string line;
      while (std::getline(lines, line)) sc.input(line);
      sc.input("SAVE " + quoted(file));
    });
    if (sc.saves() != 1) throw RunError("NO RESULT FILE WAS WRITTEN");
    run.result = sc.last();
  }
  if (!read_file(file, run.result_file)) throw RunError("THE RESULT FILE WAS NOT WRITTEN");
  return run;
}

ScriptRun run_script(const std::string& script, const std::map<std::string, std::string>& inputs,
                     const std::vector<std::string>& outputs, const std::string& data_name, std::string csv,
                     int32_t work) {
  PrivateDir dir;
  for (const auto& [name, bytes] : inputs) write_file(dir.path() + "/" + name, bytes);
  std::string in_quotes;
  for (const char c : dir.path()) {
    in_quotes += c;
    if (c == '\'') in_quotes += '\'';
  }
  ScriptRun run;
  std::string err;
  {
    Session session(work, run.listing, err);
    if (!data_name.empty()) analysis::set_memory_data(data_name, std::move(csv));
    analysis::Script sc;
    run_lines(sc, run.listing, [&] {
      std::istringstream lines(script);
      std::string line;
      while (std::getline(lines, line)) {
        for (size_t at = line.find("%D"); at != std::string::npos; at = line.find("%D", at + in_quotes.size()))
          line.replace(at, 2, in_quotes);
        sc.input(line);
      }
    });
    run.saved = sc.saves() > 0;
    if (run.saved) run.result = sc.last();
  }
  for (const std::string& name : outputs) {
    std::string bytes;
    if (read_file(dir.path() + "/" + name, bytes)) run.files.emplace(name, std::move(bytes));
  }
  return run;
}

ReportRun run_report(const std::string& result_file, const std::map<std::string, std::string>& inputs,
                     const std::vector<std::string>& commands, const std::vector<std::string>& outputs,
                     int32_t work) {
  PrivateDir dir;
  write_file(dir.path() + "/r.tvx", result_file);
  for (const auto& [name, bytes] : inputs) write_file(dir.path() + "/" + name, bytes);
  std::string text;
  for (std::string line : commands) {
    for (size_t at = line.find("%D"); at != std::string::npos; at = line.find("%D", at + dir.path().size()))
      line.replace(at, 2, dir.path());
    if (line.size() > 80)
      throw RunError("THE COMMAND LINE " + line + " IS LONGER THAN 80 CHARACTERS: SET TMPDIR TO A SHORTER DIRECTORY");
    text += line + "\n";
  }
  ReportRun run;
  std::string err;
  {
    Session session(work, run.listing, err);
    layout::capture(7, &run.log);
    layout::feed(5, text);
    try {
      run.status = driver::exout2();
      layout::close_all();
    } catch (const layout::FatalError& e) {
      throw RunError(e.what());
    } catch (const std::bad_alloc&) {
      throw RunError("NOT ENOUGH MEMORY FOR THE REPORT");
    }
  }
  for (const std::string& name : outputs) {
    std::string bytes;
    if (read_file(dir.path() + "/" + name, bytes)) run.files.emplace(name, std::move(bytes));
  }
  return run;
}

namespace {

// The lines of the run log that are neither the banner, a ruler nor the echo
// of one of the commands (a line opening with a command's word): the
// messages of the run.
std::string messages(const std::string& log, const std::vector<std::string>& commands) {
  std::string out;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::string t = line;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\r')) t.pop_back();
    const size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos) continue;
    t = t.substr(b);
    if (t.rfind("TAVEX3 ", 0) == 0 || t.rfind("----+----1", 0) == 0) continue;
    bool echo = false;
    for (const std::string& c : commands) echo = echo || t.substr(0, t.find(' ')) == c.substr(0, c.find(' '));
    if (echo) continue;
    if (!out.empty()) out += "\n";
    out += t;
  }
  return out;
}

}  // namespace

Scores score_csv(const std::string& result_file, std::string csv, int32_t dim, bool unseen_passive, int32_t work) {
  std::vector<std::string> commands = {"INFILE %D/r.tvx", "PCADIM " + std::to_string(dim), "OUTFMT CSV"};
  if (unseen_passive) commands.emplace_back("UNSEEN PASSIVE");
  commands.emplace_back("DNEW %D/new.csv %D/scores.csv");
  const ReportRun run = run_report(result_file, {{"new.csv", std::move(csv)}}, commands, {"scores.csv"}, work);
  const auto found = run.files.find("scores.csv");
  if (run.status != 0 || found == run.files.end()) {
    const std::string said = messages(run.log, commands);
    throw RunError(said.empty() ? std::string("THE SAMPLE SCORES COULD NOT BE MADE") : said);
  }
  Scores out;
  out.dim = dim;
  out.log = run.log;
  // The CSV file of DNEW: a header row, then per record its number and its
  // dim scores, each the shortest text that reads back to the 32-bit real.
  const std::string& text = found->second;
  size_t pos = text.find('\n');
  while (pos != std::string::npos && pos + 1 < text.size()) {
    const size_t start = pos + 1;
    pos = text.find('\n', start);
    std::string line = text.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    size_t f = line.find(',');
    for (int32_t d = 0; d < dim; ++d) {
      if (f == std::string::npos) throw RunError("THE SCORES OF DNEW HAVE TOO FEW COLUMNS: " + line);
      const size_t e = line.find(',', f + 1);
      const std::string field = line.substr(f + 1, e == std::string::npos ? std::string::npos : e - f - 1);
      float v = 0.0f;
      const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
      if (r.ec != std::errc() || r.ptr != field.data() + field.size())
        throw RunError("THE SCORES OF DNEW HOLD A FIELD THAT IS NO NUMBER: " + line);
      out.values.push_back(v);
      f = e;
    }
    ++out.n;
  }
  return out;
}

}  // namespace tavex_python
