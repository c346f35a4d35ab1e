// Commands that connect the run to its files: INFILE loads a result file
// and prints its summary; OUTFILE, OUTFMT, RAWDATA and USERAW choose the
// output file, the output layout and the raw data file; and the output-file
// step that every D-command takes before it writes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "command/command.h"
#include "driver/commands.h"
#include "store/store.h"
#include "layout/layout.h"

namespace driver {

namespace {

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// NN - NDH without overflow: the 32-bit difference, wrapping as the
// counts of the file do.
int32_t difference(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void write_summary(RunState& st, std::string_view file_name, std::string_view date, std::string_view title) {
  using layout::A;
  using layout::I;
  layout::write_list(kLpdd, {A("=== TAVEX OUTPUT REPORT (FILE DATE "), A(date), A("): ")});
  layout::write_list(kLpdd, {A("FILE NAME     : "), A(file_name)});

  // The length of the first word of the raw data name, kept for USERAW. The
  // splitter reports a blank or unclosed name on the listing, so this comes
  // between the file-name line and the line that shows the name.
  std::array<command::Word, 1> word{};
  std::array<int32_t, 1> len{0};
  command::cmdana(std::string_view(st.rawdt.data(), st.rawdt.size()), word, len, 1);
  st.rawdt_len = std::clamp(len[0], 0, kNameLen);

  layout::write_list(kLpdd, {A("ORIGINAL DATA : "),
                             A(std::string_view(st.rawdt.data(), static_cast<size_t>(st.rawdt_len)))});
  static const layout::Format kTitle("(1H ,'TITLE: ',A72)");
  layout::write(kLpdd, kTitle, {A(title)});
  static const layout::Format kCounts(
      "(1H ,'NUMBER OF SAMPLES                      ',I10,/,"
      "1H ,'NUMBER OF ITEMS                        ',I10,/,"
      "1H ,'NUMBER OF CATEGORIES                   ',I10,/,"
      "1H ,'OPTIMIZATION CRITERION                 ',7X,A4,/,"
      "1H ,'DIMENSION OF ANALYSIS                  ',I10,/,"
      "1H ,'DIMENSION OF SIMULTANEOUS POWER METHOD ',I10,/,"
      "1H ,'FREE PARAMETERS IN SCALE OPTIMIZATION  ',I10,/,"
      "1H ,'ACTIVE CONSTRAINTS                     ',I10)");
  const int32_t active = difference(st.nn, st.ndh);
  layout::write(kLpdd, kCounts,
                {I(st.n), I(st.nitem), I(st.ncat), A(st.criterion()), I(st.nr), I(st.nvec), I(st.nn),
                 I(active)});
}

}  // namespace

Outcome cmd_infile(RunState& st) {
  st.split(2);
  const std::string name = st.file_name(2);
  // A file the run is writing is no result file yet: refused, the loaded
  // results stay as they are.
  if (!check_not_written(kIndd, name)) {
    command_failed(st);
    return Outcome::Done;
  }
  if (!open_input_or_report(kIndd, name, layout::Access::Binary)) return Outcome::Abort;
  // A file whose first record cannot begin a saved-object file (a text
  // file, a picture, another program's file) is refused before anything of
  // it reaches the store.
  if (!store::starts_saved_object_file(kIndd)) {
    layout::close(kIndd);
    log_line("ERROR: " + store::visible_text(name) + " IS NOT A RESULT FILE");
    return Outcome::Abort;
  }
  layout::rewind(kIndd);
  store::mxrstr(kIndd);
  // The store reports the stop on the listing; the log says where the file
  // stops being a result file and that what follows it was not loaded.
  if (const int64_t record = store::restore_damaged_record()) {
    log_line("ERROR: RESULT FILE " + store::visible_text(name) + " IS DAMAGED FROM RECORD " + std::to_string(record) +
             "; THE OBJECTS BEFORE IT ARE LOADED, NONE AFTER IT. SAVE THE RESULTS AGAIN WITH tavex3.");
  }

  // A file without VERSION reads as blanks.
  std::array<char, 8> version;
  version.fill(' ');
  store::mxgtch("VERSION", version);
  if (std::string_view(version.data(), version.size()) != st.versn0) {
    log_line(kMsgVersion);
    layout::write_list(kLpdd, {layout::A(kMsgVersion)});
  }

  std::array<char, 8> date;
  date.fill(' ');
  store::mxgtch("DATE", date);
  std::array<char, kTitleLen> title;
  title.fill(' ');
  store::mxgtch("TITLE", title);
  read_count("N", st.n);
  read_count("NITEM", st.nitem);
  read_count("NCAT", st.ncat);
  read_count("KFUNC", st.kfunc);
  read_count("NR", st.nr);
  read_count("NVEC", st.nvec);
  read_count("NN", st.nn);
  read_count("NDH", st.ndh);

  // Every item keeps its normal direction when the file has no flags.
  if (store::mxtgad("RVFL") == 0) {
    int32_t iadr = 0;
    store::mxalsa("RVFL", st.nitem, iadr);
    if (iadr != 0) {
      const store::RealView rvfl = store::real_view(iadr, st.nitem);
      for (int32_t i = 1; i <= rvfl.size(); ++i) rvfl.set(i, 1.0f);
    }
  }
  int32_t item_adr = 0;
  store::mxgtad("ITEM", item_adr);
  store::mxgtch("INFILE", st.rawdt);

  write_summary(st, st.word(2), std::string_view(date.data(), date.size()),
                std::string_view(title.data(), title.size()));
  return Outcome::Done;
}

bool output_file_step(RunState& st) {
  st.split(2);
  layout::close(kOutdd);
  st.outfl = padded(st.word(2), kNameLen);
  const std::string name = trimmed(st.outfl);
  return check_not_in_use(kOutdd, name) && open_or_report(kOutdd, name, layout::Access::Text);
}

Outcome cmd_outfile(RunState& st) {
  st.split(2);
  layout::close(kOutdd);
  const std::string name = st.file_name(2);
  if (!check_not_in_use(kOutdd, name) || !open_or_report(kOutdd, name, layout::Access::Text))
    return Outcome::Abort;
  return Outcome::Done;
}

Outcome cmd_outfmt(RunState& st) {
  st.split(2);
  // The word CSV switches the D-commands to CSV files; a layout switches
  // them back.
  if (is_csv_word(st.word(2))) {
    st.csv = true;
    return Outcome::Done;
  }
  // Every writer of the layout writes 32-bit reals: a layout is taken only
  // when it parses and its data descriptors are all F, E, D or G (there
  // must be one). Anything else is refused here, before a D-command opens
  // its file, and the setting in force (a layout or CSV) stays.
  const std::string text = padded(st.word(2), kTitleLen);
  const std::string shown = st.file_name(2);
  const layout::DataDescriptors dd = layout::data_descriptors(text);
  const std::string give = "GIVE F, E, D OR G DESCRIPTORS, FOR EXAMPLE (10F12.5)";
  std::string why;
  if (shown.empty())
    why = "OUTFMT NEEDS A LAYOUT OR CSV: " + give;
  else if (!dd.parsed)
    why = "OUTFMT " + shown + " IS NO LAYOUT: " + give;
  else if (!dd.any)
    why = "OUTFMT " + shown + " HOLDS NO DATA DESCRIPTOR: " + give;
  else if (!dd.other.empty())
    why = "OUTFMT " + shown + " HOLDS " + dd.other + ", WHICH CANNOT WRITE A REAL: " + give;
  if (!why.empty()) {
    log_line("ERROR: " + why + "; THE PREVIOUS OUTFMT STAYS IN FORCE.");
    command_failed(st);
    return Outcome::Done;
  }
  st.csv = false;
  st.outfm.set(text);
  return Outcome::Done;
}

// A raw data file that the run holds open for writing is refused before
// the raw data unit is touched: the file open on it stays the raw data file.
Outcome cmd_rawdata(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  st.split(2);
  const std::string name = st.file_name(2);
  if (!check_not_written(kRawdd, name)) {
    command_failed(st);
    return Outcome::Done;
  }
  layout::close(kRawdd);
  if (!open_input_or_report(kRawdd, name, layout::Access::Text)) return Outcome::Abort;
  return Outcome::Done;
}

Outcome cmd_useraw(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  const std::string name = trimmed(std::string_view(st.rawdt.data(), static_cast<size_t>(st.rawdt_len)));
  if (!check_not_written(kRawdd, name)) {
    command_failed(st);
    return Outcome::Done;
  }
  layout::close(kRawdd);
  if (!open_input_or_report(kRawdd, name, layout::Access::Text)) return Outcome::Abort;
  return Outcome::Done;
}

}  // namespace driver
