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
};

// The commands in the order they are tested.
constexpr std::array<Command, 38> kCommands = {{
    {"INFILE", cmd_infile},   {"OUTFILE", cmd_outfile}, {"PCADIM", cmd_pcadim},   {"AXIS", cmd_axis},
    {"IRNG", cmd_irng},       {"LCROSS", cmd_lcross},   {"ITEM", cmd_item},       {"LCOV", cmd_lcov},
    {"DCOV", cmd_dcov},       {"OUTFMT", cmd_outfmt},   {"LSCA", cmd_lsca},       {"DSCA", cmd_dsca},
    {"LITM", cmd_litm},       {"DITM", cmd_ditm},       {"PITM", cmd_pitm},       {"LCAT", cmd_lcat},
    {"DCAT", cmd_dcat},       {"PCAT", cmd_pcat},       {"DEIV", cmd_deiv},       {"LEIV", cmd_leiv},
    {"RAWDATA", cmd_rawdata}, {"USERAW", cmd_useraw},   {"LSCR", cmd_lscr},       {"DSCR", cmd_dscr},
    {"PSCR", cmd_pscr},       {"RVITEM", cmd_rvitem},   {"DUMPALL", cmd_dumpall}, {"IRAND", cmd_irand},
    {"LNAM", cmd_lnam},       {"LSUP", cmd_lsup},       {"LBOOT", cmd_lboot},
    // Pictures and the HTML report.
    {"GCAT", cmd_gcat},       {"GITM", cmd_gitm},       {"GSCR", cmd_gscr},       {"GBIP", cmd_gbip},
    {"GTRN", cmd_gtrn},       {"GEIV", cmd_geiv},       {"HTML", cmd_html},
}};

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
