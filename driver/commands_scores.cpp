// Sample scores (LSCR, DSCR, PSCR), computed once from the raw data file
// and the results, and the reversal of a categorical item (RVITEM).
#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/commands.h"
#include "driver/csv.h"
#include "driver/csv_data.h"
#include "readers/stat.h"
#include "store/store.h"
#include "layout/layout.h"
#include "writers/writers.h"

namespace driver {

namespace {

constexpr std::string_view kScoreTitle = "SAMPLE SCORE";
constexpr int64_t kArrayHeader = 5;  // header words of an array object

// Words of a work array of `need` elements that the score step would still
// have to make (none when it exists with room enough).
int64_t words_to_make(std::string_view name, int64_t need) {
  const store::ObjectInfo info = store::object_info(name);
  if (info.found && element_count(info) >= need) return 0;
  return need + kArrayHeader;
}

// A work array of the score step: made when absent, and made again when it
// is too small for the counts of the loaded results. The flag tells whether
// it was made now.
std::optional<int32_t> work_array(std::string_view name, int64_t need, bool integer, bool& made) {
  made = false;
  store::ObjectInfo info = store::object_info(name);
  const std::string_view type = integer ? store::kIary : store::kSary;
  if (info.found && (info.type != type || element_count(info) < need)) {
    store::mxtdel(name);
    info.found = false;
  }
  if (info.found) {
    int32_t iadr = 0;
    store::mxgtad(name, iadr);
    return info.data;
  }
  if (need > store::mxcwrk.capacity) {
    store::note_refused(store::mxcwrk.top, need + kArrayHeader);
    return std::nullopt;
  }
  int32_t iadr = 0;
  if (integer) {
    store::mxalia(name, static_cast<int32_t>(need), iadr);
  } else {
    store::mxalsa(name, static_cast<int32_t>(need), iadr);
  }
  if (iadr == 0) return std::nullopt;
  made = true;
  return iadr;
}

enum class RawReady { Ready, Refused, Missing };

// The raw data unit at score time: when neither RAWDATA nor USERAW opened
// a file, the file fort.8 of the working directory, which must exist and
// must not be a file the run is writing.
RawReady raw_data_ready() {
  if (layout::is_open(kRawdd)) return RawReady::Ready;
  const std::string name = "fort." + std::to_string(kRawdd);
  if (!check_not_written(kRawdd, name)) return RawReady::Refused;
  return open_input_or_report(kRawdd, name, layout::Access::Text) ? RawReady::Ready : RawReady::Missing;
}

// Keeps the file the scores were just made from open on its own unit, so
// that what is shown with the held scores (the categories GSCR colours by)
// comes from that file, whatever raw data file is named later. The file is
// opened again by name and kept only when it is the very file of the raw
// data unit.
void keep_scores_file() {
  layout::close(kScoredd);
  const std::string name = layout::unit_name(kRawdd);
  if (name.empty()) return;
  std::string reason;
  if (!layout::open_existing(kScoredd, name, layout::Access::Text, &reason)) return;
  if (layout::unit_holding(name, kScoredd) != kRawdd) layout::close(kScoredd);
}

// What every score step reads of the loaded results: the raw data layout,
// the category values and scores, the item weights, the means and
// variances, and the header lines, missing codes and CSV layout of the raw
// data file.
struct ScoreInputs {
  std::array<char, kTitleLen> format{};
  store::RealView values, score, x, mean, vr, w;
  store::IntView last, lev, numx;
  std::vector<char> out;  // the items that add nothing (weight, supplementary)
  writers::RawCodes codes;
  std::optional<writers::CsvLayout> csv;  // a CSV or statistics-package raw data file
};

// Reads the counts and looks up the objects of the score step, checking
// each against the counts. `held` adds the check that the work area can
// hold the held scores SCOR (N by dim). False after the object's line.
bool score_inputs(RunState& st, ScoreInputs& in, bool held) {
  read_count("N", st.n);
  read_count("NITEM", st.nitem);
  read_count("NR", st.nr);
  read_count("NCAT", st.ncat);
  read_count("NITMP", st.nitmp);
  in.format.fill(' ');
  store::mxgtch("FORMAT", in.format);
  const Found val = look_up("VAL");
  look_up("E");
  const Found s = look_up("S");
  look_up("X");
  const Found prd = look_up("PRD");
  look_up("RDV");
  const Found idi = look_up("IDI");
  look_up("IDVA");
  const Found idvb = look_up("IDVB");
  const Found idj = look_up("IDJ");
  const Found rmx = look_up("RMX");
  const Found rsx = look_up("RSX");
  const Found gvxw = look_up_quiet("GVXW");

  Checks chk;
  chk.count("N", st.n);
  chk.count("NITEM", st.nitem);
  chk.count("NCAT", st.ncat);
  chk.count("NITMP", st.nitmp);
  const store::ObjectInfo fmt = store::object_info("FORMAT");
  chk.require(fmt.found && fmt.type == store::kChar, "FORMAT");
  in.values = chk.reals(val, st.ncat);
  in.score = chk.reals(s, st.ncat);
  in.x = chk.reals(prd, st.nitem);
  in.last = chk.ints(idi, st.nitem);
  chk.last_categories(in.last, st.nitem, st.ncat, "IDI");
  in.lev = chk.ints(idvb, st.nitem);
  in.numx = chk.ints(idj, st.nitem);
  in.mean = chk.reals(rmx, st.nitmp);
  in.vr = chk.reals(rsx, st.nitmp);
  in.w = chk.reals(gvxw, times(st.nitem, st.dim));
  // ICOL (multiple nominal items): the data column each item reads.
  const Found icol = look_up_quiet("ICOL");
  std::vector<int32_t> columns;
  if (icol.info.found) {
    const auto cols = chk.ints(icol, st.nitem);
    chk.in_range(cols, st.nitem, 1, st.nitem, "ICOL");
    for (int32_t j = 1; chk.ok() && j <= st.nitem; ++j) columns.push_back(cols.get(j));
  }
  // The weight and supplementary items are read with each record but add nothing.
  std::string bad;
  if (chk.ok() && !excluded_items(st.nitem, in.out, bad)) chk.fail(bad);
  const auto outside = [&](int32_t j) {
    return static_cast<size_t>(j - 1) < in.out.size() && in.out[static_cast<size_t>(j - 1)];
  };
  // A numerical item indexes the mean and variance by its number.
  for (int32_t j = 1; chk.ok() && j <= st.nitem; ++j) {
    if (in.lev.get(j) > 1 && !outside(j)) chk.require(in.numx.get(j) >= 1 && in.numx.get(j) <= st.nitmp, "IDJ");
  }
  const int64_t need = times(st.n, st.dim);
  if (held && chk.ok() && need > store::mxcwrk.capacity) {
    store::note_refused(store::mxcwrk.top,
                        words_to_make("IPRD", st.nitem) + words_to_make("RSSX", st.nitmp) + need + kArrayHeader);
    chk.fail("SCOR");
  }
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return false;
  }

  if (!raw_codes(st, in.codes, st.nitem)) return false;
  in.codes.skip = in.out;
  in.codes.column = std::move(columns);
  // A CSV raw data file is read as the result file records it; its header
  // is the reader's, never lines to skip.
  if (is_csv_format(std::string_view(in.format.data(), in.format.size()))) {
    if (!csv_layout(st, st.nitem, in.codes, in.csv.emplace())) return false;
    in.codes.nhead = 0;
  }
  return true;
}

// Under UNSEEN PASSIVE, one line on the run log for each item with answers
// that are no category of the item, telling how many added nothing.
void log_unseen(const std::vector<int64_t>& unseen, const writers::RawCodes& codes) {
  for (size_t i = 0; i < unseen.size(); ++i) {
    if (unseen[i] == 0) continue;
    std::string item = "ITEM " + std::to_string(i + 1);
    if (i < codes.names.size() && !codes.names[i].empty()) item += " '" + codes.names[i] + "'";
    log_line("NOTE: UNSEEN PASSIVE: " + item + ": " + std::to_string(unseen[i]) +
             (unseen[i] == 1 ? " ANSWER THAT IS NO CATEGORY ADDS" : " ANSWERS THAT ARE NO CATEGORY ADD") +
             " NOTHING TO THE SCORES.");
  }
}

// The score step shared by LSCR, DSCR and PSCR: the sample scores SCOR,
// N by dim, computed from the raw data file when they do not exist yet.
// Scores are kept only when every one of them was computed; a step that
// stops early (a record that cannot be read, a value that is no category)
// keeps nothing, so that the next score command computes them again.
// `abort` is set when the raw data file cannot be opened.
std::optional<store::RealView> sample_scores(RunState& st, bool& abort) {
  abort = false;
  ScoreInputs in;
  if (!score_inputs(st, in, true)) return std::nullopt;
  const int64_t need = times(st.n, st.dim);
  writers::RawCodes& codes = in.codes;
  std::optional<writers::CsvRecords> csv;
  if (in.csv) codes.csv = &csv.emplace(std::move(*in.csv));
  std::vector<int64_t> unseen;
  if (st.unseen_passive) codes.unseen = &unseen;

  bool made = false;
  const auto iprd = work_array("IPRD", st.nitem, true, made);
  if (!iprd) {
    store::note_room_needed(words_to_make("RSSX", st.nitmp) + words_to_make("SCOR", need));
    report_invalid(st, "IPRD");
    return std::nullopt;
  }
  const auto rssx = work_array("RSSX", st.nitmp, false, made);
  if (!rssx) {
    store::note_room_needed(words_to_make("SCOR", need));
    report_invalid(st, "RSSX");
    return std::nullopt;
  }
  bool fresh = false;
  const auto scor = work_array("SCOR", need, false, fresh);
  if (!scor) {
    report_invalid(st, "SCOR");
    return std::nullopt;
  }
  const store::RealView sc = store::real_view(*scor, static_cast<int32_t>(need));
  if (fresh) {
    st.score_ids.clear();
    st.score_id_name.clear();
    st.score_weights.clear();
    // The raw data file must be there before anything is read from it.
    layout::close(kScoredd);
    const RawReady ready = raw_data_ready();
    if (ready != RawReady::Ready) {
      store::mxtdel("SCOR");
      if (ready == RawReady::Missing) abort = true;
      if (ready == RawReady::Refused) command_failed(st);
      return std::nullopt;
    }
    st.raw_format.set(std::string_view(in.format.data(), in.format.size()));
    if (!writers::dssscr(kRawdd, kErdd, st.raw_format, st.n, st.nitem, st.ncat, st.nitmp, st.dim, in.lev, in.last,
                         in.numx, in.values, in.score, in.w, in.x, store::int_view(*iprd, st.nitem), in.mean, in.vr,
                         store::real_view(*rssx, st.nitmp), sc, codes)) {
      store::mxtdel("SCOR");
      log_line(kMsgNoScores);
      command_failed(st);
      return std::nullopt;
    }
    // The IDs of the samples, for the outputs that carry them.
    if (csv && !csv->ids().empty()) {
      st.score_ids = csv->ids();
      st.score_id_name = csv->id_name();
    }
    log_unseen(unseen, codes);
    keep_scores_file();
  }
  st.set_title(kScoreTitle);
  return sc;
}

}  // namespace

Outcome cmd_lscr(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  bool abort = false;
  const auto sc = sample_scores(st, abort);
  if (abort) return Outcome::Abort;
  if (!sc) return Outcome::Done;
  writers::wrtabx(kLpdd, st.n, st.n, st.dim, *sc, st.title_text(), 3);
  return Outcome::Done;
}

Outcome cmd_dscr(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  bool abort = false;
  const auto sc = sample_scores(st, abort);
  if (abort) return Outcome::Abort;
  if (!sc) return Outcome::Done;
  if (!output_file_step(st)) return Outcome::Abort;
  // A file named .sav or .dta gets the scores as an SPSS or Stata file.
  if (const std::optional<readers::StatKind> kind = readers::stat_kind_of_name(layout::unit_name(kOutdd));
      kind == readers::StatKind::Sav || kind == readers::StatKind::Dta) {
    stat_dscr(st, *sc, *kind);
    return Outcome::Done;
  }
  if (st.csv) {
    csv_dscr(st, *sc);
    return Outcome::Done;
  }
  writers::dsdout(kErdd, kOutdd, st.outfm, st.n, st.n, st.dim, *sc, 1);
  return Outcome::Done;
}

Outcome cmd_pscr(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  bool abort = false;
  const auto sc = sample_scores(st, abort);
  if (abort) return Outcome::Abort;
  st.split(3);
  // The command's own two numbers must be readable; the plot shows the
  // dimensions set by AXIS.
  if (!read_int(st, 2, st.xaxis) || !read_int(st, 3, st.yaxis)) return Outcome::Abort;
  if (!sc) return Outcome::Done;
  const Found irng = look_up("IRNG");
  const Found axis = look_up_quiet("AXIS");
  Checks chk;
  const auto flags = chk.ints(irng, 4);
  const auto axes = chk.ints(axis, 2);
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return Outcome::Done;
  }
  st.xaxis = axes.get(1);
  st.yaxis = axes.get(2);
  st.set_title(kScoreTitle);
  plot_call(st, st.n, *sc, flags);
  return Outcome::Done;
}

Outcome cmd_rvitem(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  st.split(2);
  int32_t item = 0;
  if (!read_item(st, 2, item)) return Outcome::Abort;

  // The store reports a missing IDVB and an item outside its elements.
  int32_t level = 0;
  store::mxgtie("IDVB", item, level);
  const store::ObjectInfo levels = store::object_info("IDVB");
  if (!levels.found || levels.type != store::kIary) {
    report_invalid(st, "IDVB");
    return Outcome::Done;
  }
  if (item < 1 || item > element_count(levels)) return Outcome::Done;
  if (level > 1) return refuse(kMsgRvitemLevel);

  read_count("NITEM", st.nitem);
  read_count("NCAT", st.ncat);
  read_count("NVAR", st.nvar);
  read_count("NR", st.nr);
  const Found idva = look_up("IDVA");
  const Found idi = look_up("IDI");
  const Found ti = look_up("TI");
  look_up("X");
  const Found s = look_up("S");
  const Found rvfl = look_up("RVFL");
  const Found gvx = look_up_quiet("GVX");
  const Found gvxw = look_up_quiet("GVXW");

  Checks chk;
  chk.count("NITEM", st.nitem);
  chk.count("NCAT", st.ncat);
  chk.count("NVAR", st.nvar);
  chk.require(item <= st.nitem, "IDVB");
  const auto var = chk.ints(idva, st.nitem);
  std::vector<char> out;
  std::string bad;
  if (chk.ok() && !excluded_items(st.nitem, out, bad)) chk.fail(bad);
  chk.variables(var, st.nitem, st.nvar, out);
  const auto last = chk.ints(idi, st.nitem);
  chk.last_categories(last, st.nitem, st.ncat, "IDI");
  const auto t = chk.reals(ti, st.ncat);
  const auto score = chk.reals(s, st.ncat);
  const auto rev = chk.reals(rvfl, st.nitem);
  const auto g = chk.reals(gvx, times(st.nvar, st.dim));
  const auto w = chk.reals(gvxw, times(st.nitem, st.dim));
  if (!chk.ok()) {
    report_invalid(st, chk.failed());
    return Outcome::Done;
  }

  // An exact change of sign of the item's flag.
  rev.set(item, -rev.get(item));
  writers::dsrvti(item, st.nitem, st.ncat, last, t);
  writers::dsrvss(item, st.nitem, st.ncat, last, score);
  writers::dssetx(st.nvar, st.dim, st.nitem, var, g, w, rev);
  clear_excluded_rows(w, st.nitem, st.dim, out);
  return Outcome::Done;
}

Outcome cmd_unseen(RunState& st) {
  st.split(2);
  std::string word(st.file_name(2));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (word == "PASSIVE" || word == "ERROR") {
    st.unseen_passive = word == "PASSIVE";
    return Outcome::Done;
  }
  log_line("ERROR: UNSEEN TAKES PASSIVE OR ERROR, NOT '" + store::visible_text(st.file_name(2)) +
           "'; THE PREVIOUS UNSEEN STAYS IN FORCE.");
  command_failed(st);
  return Outcome::Done;
}

// DNEW file out: the scores of every record of another data file of the
// form of the raw data file (the result file's FORMAT), in buffers of the
// command's own; the held scores, the raw data unit and the store's work
// arrays stay as they are. Nothing is written unless every record scored.
Outcome cmd_dnew(RunState& st) {
  if (st.dim == 0) return refuse(kMsgNeedPcadim);
  st.split(3);
  const std::string data = st.file_name(2);
  const std::string target = st.file_name(3);
  if (data.empty() || target.empty()) {
    log_line("ERROR: DNEW NEEDS A DATA FILE AND AN OUTPUT FILE: DNEW file out. NOTHING WAS WRITTEN.");
    return Outcome::Abort;
  }
  ScoreInputs in;
  if (!score_inputs(st, in, false)) return Outcome::Done;
  writers::RawCodes& codes = in.codes;
  std::vector<int64_t> unseen;
  if (st.unseen_passive) codes.unseen = &unseen;

  if (!check_not_written(kNewdd, data)) {
    command_failed(st);
    return Outcome::Done;
  }
  // A data file that cannot be opened aborts, as for RAWDATA.
  if (!open_input_or_report(kNewdd, data, layout::Access::Text)) return Outcome::Abort;
  const layout::UserFormat format(std::string_view(in.format.data(), in.format.size()));
  // The records of the file: counted through once, then scored.
  int64_t records = 0;
  std::optional<writers::CsvRecords> csv;
  const auto numerical = [&] {
    std::vector<uint8_t> flags(static_cast<size_t>(st.nitem));
    for (int32_t j = 1; j <= st.nitem; ++j) flags[static_cast<size_t>(j - 1)] = in.lev.get(j) > 1 && !codes.skipped(j);
    return flags;
  };
  bool counted = true;
  if (in.csv) {
    writers::CsvRecords count(*in.csv);
    counted = count.start(kNewdd, kErdd, -1, numerical());
    records = count.records();
    layout::rewind(kNewdd);
    codes.csv = &csv.emplace(std::move(*in.csv));
  } else {
    // A record holds the values of the items, or with ICOL (the copies of a
    // multiple nominal item) the data columns they read.
    const int32_t width =
        codes.column.empty() ? st.nitem : *std::max_element(codes.column.begin(), codes.column.end());
    const writers::RecordCount count = writers::count_records(kNewdd, format, width, codes.nhead);
    records = count.records;
    if (count.ends_inside) {
      log_line("ERROR: THE DATA FILE " + store::visible_text(data) + " ENDS INSIDE RECORD " +
               std::to_string(records + 1) + ": A RECORD HOLDS THE " + std::to_string(width) +
               " VALUES OF THE ITEMS AND ENDS AT THE END OF A LINE.");
      counted = false;
    }
  }
  const int64_t words = records * st.dim;
  if (counted && words > std::numeric_limits<int32_t>::max()) {
    log_line("ERROR: THE DATA FILE " + store::visible_text(data) + " HOLDS " + std::to_string(records) +
             " RECORDS, MORE THAN DNEW SCORES AT ONCE; SPLIT THE FILE.");
    counted = false;
  }
  // The work of the step in the command's own words: the record, the
  // categories, the standard deviations and the scores.
  std::vector<int32_t> x_words(static_cast<size_t>(st.nitem)), cat_words(static_cast<size_t>(st.nitem)),
      sd_words(static_cast<size_t>(st.nitmp)), sc_words(counted ? static_cast<size_t>(words) : 0);
  const store::RealView sc(sc_words.data(), static_cast<int32_t>(sc_words.size()));
  const auto n = static_cast<int32_t>(records);
  const bool scored =
      counted && writers::dssscr(kNewdd, kErdd, format, n, st.nitem, st.ncat, st.nitmp, st.dim, in.lev, in.last,
                                 in.numx, in.values, in.score, in.w, store::RealView(x_words.data(), st.nitem),
                                 store::IntView(cat_words.data(), st.nitem), in.mean, in.vr,
                                 store::RealView(sd_words.data(), st.nitmp), sc, codes);
  if (!scored) {
    layout::close(kNewdd);
    log_line("ERROR: DNEW WROTE NO SCORES; CORRECT THE DATA FILE " + store::visible_text(data) +
             " AND GIVE DNEW AGAIN.");
    command_failed(st);
    return Outcome::Done;
  }
  log_unseen(unseen, codes);
  std::vector<std::string> ids;
  std::string id_name;
  if (csv && !csv->ids().empty()) {
    ids = csv->ids();
    id_name = csv->id_name();
  }

  // The output file, as the other D-commands open it; while the data file
  // is still open, so that it is never the file written.
  layout::close(kOutdd);
  st.outfl = padded(target, kNameLen);
  const bool opened = check_not_in_use(kOutdd, target) && open_or_report(kOutdd, target, layout::Access::Text);
  layout::close(kNewdd);
  if (!opened) return Outcome::Abort;
  if (const std::optional<readers::StatKind> kind = readers::stat_kind_of_name(layout::unit_name(kOutdd));
      kind == readers::StatKind::Sav || kind == readers::StatKind::Dta) {
    stat_scores(st, n, sc, *kind, ids, id_name, "DNEW");
    return Outcome::Done;
  }
  if (st.csv) {
    csv_scores(n, st.dim, sc, ids, id_name);
    return Outcome::Done;
  }
  writers::dsdout(kErdd, kOutdd, st.outfm, n, n, st.dim, sc, 1);
  return Outcome::Done;
}

}  // namespace driver

namespace driver {

// The score step for the picture and report commands.
std::optional<store::RealView> sample_score_array(RunState& st, bool& abort) { return sample_scores(st, abort); }

}  // namespace driver
