// exout2: the report routine of scalerep. It creates the run objects,
// writes the banner and the ruler on the run log, then reads, echoes and
// runs one command line after another until the input ends or a command
// aborts the run.
#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>

#include "command/command.h"
#include "driver/commands.h"
#include "driver/driver.h"
#include "driver/run_state.h"
#include "store/store.h"
#include "layout/layout.h"

namespace driver {

// ------------------------------------------------------------ run state

std::string padded(std::string_view text, size_t n) {
  std::string s(text.substr(0, std::min(text.size(), n)));
  s.resize(n, ' ');
  return s;
}

RunState::RunState() : outfl(padded(kDefaultOutFile, kNameLen)), outfm(padded(kDefaultOutFmt, kTitleLen)) {
  line.fill(' ');
  for (auto& w : words) w.fill(' ');
  lens.fill(0);
  const std::string raw = padded(kDefaultRawData, kNameLen);
  std::copy(raw.begin(), raw.end(), rawdt.begin());
  title.fill(' ');
}

void RunState::split(int32_t nw) {
  nw = std::clamp(nw, 1, kMaxWords);
  command::cmdana(std::string_view(line.data(), line.size()), std::span<command::Word>(words.data(), nw),
                  std::span<int32_t>(lens.data(), nw), nw);
}

std::string_view RunState::word(int32_t k) const {
  if (k < 1 || k > kMaxWords) return {};
  return command::word_text(words[k - 1], lens[k - 1]);
}

std::string RunState::file_name(int32_t k) const {
  std::string s(word(k));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void RunState::set_title(std::string_view text) {
  const std::string t = padded(text, kTitleLen);
  std::copy(t.begin(), t.end(), title.begin());
}

std::string_view RunState::criterion() const {
  // Only criteria 1 and 2 have a name; any other value shows blanks
  // instead of reading beside the two-entry table.
  if (kfunc == 1 || kfunc == 2) return ctnam[kfunc - 1];
  return "    ";
}

std::string format_date(int day, int month, int year) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string s;
  s += day < 10 ? ' ' : static_cast<char>('0' + (day / 10) % 10);
  s += static_cast<char>('0' + day % 10);
  s += '-';
  s += (month >= 1 && month <= 12) ? kMonths[month - 1] : "???";
  s += '-';
  const int yy = ((year % 100) + 100) % 100;
  s += static_cast<char>('0' + yy / 10);
  s += static_cast<char>('0' + yy % 10);
  return s;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return format_date(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
}

// ------------------------------------------------------------ command table

namespace {

using Handler = Outcome (*)(RunState&);

struct Command {
  std::string_view upper;
  Handler run;
  int32_t words;  // the words the handler splits at most, the command word included
};

// The commands in the order they are tested.
constexpr auto kCommands = std::to_array<Command>({
    {"INFILE", cmd_infile, 2},   {"OUTFILE", cmd_outfile, 2}, {"PCADIM", cmd_pcadim, 2},
    {"AXIS", cmd_axis, 3},       {"IRNG", cmd_irng, 5},       {"LCROSS", cmd_lcross, 1},
    {"ITEM", cmd_item, 1},       {"LCOV", cmd_lcov, 1},       {"DCOV", cmd_dcov, 2},
    {"OUTFMT", cmd_outfmt, 2},   {"LSCA", cmd_lsca, 1},       {"DSCA", cmd_dsca, 2},
    {"LITM", cmd_litm, 1},       {"DITM", cmd_ditm, 2},       {"PITM", cmd_pitm, 3},
    {"LCAT", cmd_lcat, 1},       {"DCAT", cmd_dcat, 2},       {"PCAT", cmd_pcat, 3},
    {"DEIV", cmd_deiv, 2},       {"LEIV", cmd_leiv, 1},       {"RAWDATA", cmd_rawdata, 2},
    {"USERAW", cmd_useraw, 1},   {"LSCR", cmd_lscr, 1},       {"DSCR", cmd_dscr, 2},
    {"PSCR", cmd_pscr, 3},       {"RVITEM", cmd_rvitem, 2},   {"DUMPALL", cmd_dumpall, 1},
    {"IRAND", cmd_irand, 2},     {"LNAM", cmd_lnam, 1},       {"LSUP", cmd_lsup, 1},
    {"LBOOT", cmd_lboot, 1},
    // Loadings and fit.
    {"LLOD", cmd_llod, 1},       {"DLOD", cmd_dlod, 2},       {"LFIT", cmd_lfit, 1},
    {"DFIT", cmd_dfit, 2},       {"LCEN", cmd_lcen, 1},       {"DCEN", cmd_dcen, 2},
    // Pictures and the HTML report.
    {"GCAT", cmd_gcat, 4},       {"GITM", cmd_gitm, 4},       {"GSCR", cmd_gscr, 5},
    {"GBIP", cmd_gbip, 4},       {"GTRN", cmd_gtrn, 3},       {"GEIV", cmd_geiv, 2},
    {"HTML", cmd_html, 2},       {"GLOD", cmd_glod, 4},
    // The names of the items as a CSV file.
    {"DNAM", cmd_dnam, 2},
    // Rotation of the loadings and the rotated sample scores.
    {"ROTATE", cmd_rotate, 3},   {"LRSC", cmd_lrsc, 1},       {"DRSC", cmd_drsc, 2},
    // The permutation test.
    {"LPERM", cmd_lperm, 1},     {"DPERM", cmd_dperm, 2},
    // New samples: unseen answers and the scores of another data file.
    {"UNSEEN", cmd_unseen, 2},
    {"DNEW", cmd_dnew, 3},
});

constexpr std::string_view kMsgUnclosedQuote =
    "ERROR: A QUOTED WORD HAS NO CLOSING APOSTROPHE; THE COMMAND IS NOT CARRIED OUT. CLOSE THE QUOTE AND GIVE "
    "THE COMMAND AGAIN.";

// Ruler of the run log: 80 columns with the digits 1 to 8 in every tenth.
void write_ruler() {
  static const layout::Format kRuler("(1H ,8('----+----',I1))");
  static constexpr std::array<int32_t, 8> kDigits = {1, 2, 3, 4, 5, 6, 7, 8};
  layout::write(kErdd, kRuler, {layout::Ints(reinterpret_cast<const unsigned char*>(kDigits.data()), 8)});
}

void create_start_objects(const RunState& st) {
  store::mxalis("PRCOL", 79);
  int32_t iadr = 0;
  store::mxalia("AXIS", 2, iadr);
  store::mxptie("AXIS", 1, 1);
  store::mxptie("AXIS", 2, 2);
  store::mxalia("IRNG", 4, iadr);
  for (int32_t k = 1; k <= 4; ++k) store::mxptie("IRNG", k, 0);
  store::mxalch("OUTFMT", kTitleLen, st.outfm.text());
  store::mxalch("OUTFL", kNameLen, st.outfl);
}

}  // namespace

int32_t unclosed_word(std::string_view line, int32_t nw) {
  std::string_view rest = line;
  command::Word w;
  for (int32_t k = 1; k <= nw; ++k) {
    int32_t lw = 0, lused = 0, istat = 0;
    command::cmdpwd(rest, std::span<char>(w.data(), w.size()), lw, lused, istat);
    if (istat == 2) return k;
    if (istat == 1 || lused < 1 || static_cast<size_t>(lused - 1) >= rest.size()) return 0;
    rest.remove_prefix(static_cast<size_t>(lused - 1));
  }
  return 0;
}

int32_t word_count(const RunState& st) {
  std::string_view rest(st.line.data(), st.line.size());
  int32_t count = 0;
  command::Word w;
  for (;;) {
    int32_t lw = 0, lused = 0, istat = 0;
    command::cmdpwd(rest, std::span<char>(w.data(), w.size()), lw, lused, istat);
    if (istat != 0) break;
    ++count;
    if (lused < 1 || static_cast<size_t>(lused - 1) >= rest.size()) break;
    rest.remove_prefix(static_cast<size_t>(lused - 1));
  }
  return count;
}

std::string long_line_message(int64_t line_number) {
  return "ERROR: LINE " + std::to_string(line_number) + " IS TOO LONG: TEXT BEYOND COLUMN " +
         std::to_string(kLineLen) + ". USE A SHORTER PATH OR A SYMBOLIC LINK.";
}

// Compares the blank-padded 128-character forms column by column, without
// building them: the table is searched for every command line.
bool is_command(std::string_view word_field, std::string_view upper) {
  const auto at = [](std::string_view s, size_t i) { return i < s.size() ? s[i] : ' '; };
  bool as_upper = true, as_lower = true;
  for (size_t i = 0; i < static_cast<size_t>(command::kWordLen) && (as_upper || as_lower); ++i) {
    const char f = at(word_field, i), u = at(upper, i);
    as_upper = as_upper && f == u;
    as_lower = as_lower && f == static_cast<char>(std::tolower(static_cast<unsigned char>(u)));
  }
  return as_upper || as_lower;
}

int exout2() {
  RunState st;
  st.date = today();
  create_start_objects(st);
  st.dim = 0;
  st.n = 0;

  layout::write_list(kErdd, {layout::A("TAVEX3 "), layout::A(st.versn0),
                             layout::A(": PRINT OUT CONTROL PARAMETERS "), layout::A(st.date)});
  write_ruler();

  static const layout::Format kEcho("(1H ,A80)");
  for (;;) {
    int32_t iend = 0, over = 0;
    command::cmdgtl(kInpdd, std::span<char>(st.line.data(), st.line.size()), iend, st.line_number, over);
    if (iend == 1) break;
    layout::write(kErdd, kEcho, {layout::A(std::string_view(st.line.data(), st.line.size()))});
    if (over == 1) {
      // The words may run past the cut: carrying the line out could act on
      // a file of another name.
      log_line(long_line_message(st.line_number));
      log_line(kMsgAborted);
      command_aborted(st);
      break;
    }
    st.split(1);
    const std::string_view first(st.words[0].data(), st.words[0].size());
    const auto it = std::find_if(kCommands.begin(), kCommands.end(),
                                 [&](const Command& c) { return is_command(first, c.upper); });
    if (it == kCommands.end()) {
      log_line(kMsgUnknown);
      // A blank line is no command, but no mistake either.
      if (std::any_of(st.line.begin(), st.line.end(), [](char c) { return c != ' '; })) command_failed(st);
      continue;
    }
    // A quoted word without its closing apostrophe among the words the
    // command takes: the splitter's line on the listing (the split of the
    // command word has written it for word 1), and the command is not
    // carried out on the rest of its line.
    if (const int32_t open = unclosed_word(std::string_view(st.line.data(), st.line.size()), it->words)) {
      if (open > 1) st.split(open);
      log_line(kMsgUnclosedQuote);
      command_failed(st);
      continue;
    }
    // A store error met while the command runs makes it a failed command.
    const int64_t reports = store::error_reports();
    store::reset_room_needed();
    const Outcome outcome = it->run(st);
    if (store::error_reports() != reports) command_failed(st);
    report_room_needed();
    if (outcome == Outcome::Abort) {
      log_line(kMsgAborted);
      command_aborted(st);
      break;
    }
  }
  write_ruler();
  // A write failure of the listing, the log or an output file is the fatal
  // report, with its own status, before the run's own status line.
  layout::flush_all();
  return run_status(st);
}

}  // namespace driver
