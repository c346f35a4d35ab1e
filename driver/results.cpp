// Messages of the report driver on the run log, look-ups of result objects,
// and the checks that keep a command from handing a writer an array that is
// missing, of another kind, too short, or holding an index out of range.
//
// Every result object comes from a file written outside this program, so a
// command checks what it is about to index before any writer touches it.
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "driver/commands.h"
#include "store/store.h"
#include "layout/layout.h"

namespace driver {

void log_line(std::string_view text) { layout::write_list(kErdd, {layout::A(text)}); }

Outcome refuse(std::string_view text) {
  log_line(text);
  return Outcome::Abort;
}

void report_invalid(RunState& st, std::string_view name) {
  layout::write_list(kErdd, {layout::A("ERROR: RESULT OBJECT "), layout::A(name),
                             layout::A(" IS MISSING OR INVALID.")});
  command_failed(st);
}

void report_room_needed() {
  const int64_t need = store::room_needed();
  store::reset_room_needed();
  if (need <= 0) return;
  // One text, so that the line never splits.
  if (need <= store::kMaxWorkWords) {
    log_line("ERROR: THE WORK AREA OF " + std::to_string(store::mxcwrk.capacity) +
             " WORDS IS TOO SMALL FOR THIS COMMAND; RUN WITH --work " + std::to_string(need) + " OR MORE.");
  } else {
    log_line("ERROR: THIS COMMAND NEEDS A WORK AREA OF " + std::to_string(need) +
             " WORDS, MORE THAN --work ALLOWS (" + std::to_string(store::kMaxWorkWords) + ").");
  }
}

namespace {

bool open_checked(int32_t unit, const std::string& name, layout::Access access, bool create) {
  std::string reason;
  // An empty name names no file: it is refused without asking the system.
  const bool opened = !name.empty() && (create ? layout::open(unit, name, access, &reason)
                                               : layout::open_existing(unit, name, access, &reason));
  if (opened) return true;
  if (reason.empty()) reason = std::strerror(ENOENT);
  // One text, so that a long name never splits the line.
  log_line(std::string(kMsgCannotOpen) + store::visible_text(name) + " (" + reason + ")");
  return false;
}

std::string_view unit_role(int unit) {
  switch (unit) {
    case kIndd: return "THE LOADED RESULT FILE";
    case kInpdd: return "THE COMMAND INPUT";
    case kLpdd: return "THE LISTING";
    case kErdd: return "THE RUN LOG";
    case kRawdd: return "THE RAW DATA FILE";
    case kScoredd: return "THE RAW DATA FILE OF THE SAMPLE SCORES";
    case kOutdd: return "THE OUTPUT FILE";
    case kNewdd: return "THE DATA FILE OF DNEW";
    case layout::kStderr: return "STANDARD ERROR";
    default: return "ANOTHER FILE OF THE RUN";
  }
}

}  // namespace

bool open_or_report(int32_t unit, const std::string& name, layout::Access access) {
  return open_checked(unit, name, access, true);
}

bool open_input_or_report(int32_t unit, const std::string& name, layout::Access access) {
  return open_checked(unit, name, access, false);
}

bool check_not_in_use(int32_t unit, const std::string& name) {
  const int holder = layout::unit_holding(name, unit);
  if (holder < 0) return true;
  log_line("ERROR: " + store::visible_text(name) + " IS OPEN AS " + std::string(unit_role(holder)) +
           "; NAME ANOTHER FILE TO WRITE. NOTHING WAS WRITTEN.");
  return false;
}

bool check_not_written(int32_t unit, const std::string& name) {
  const int holder = layout::unit_holding(name, unit);
  // The units that are only read: the result file, the command input, the
  // raw data files. Any other unit holding the file writes it.
  if (holder < 0 || holder == kIndd || holder == kInpdd || holder == kRawdd || holder == kScoredd ||
      holder == kNewdd)
    return true;
  log_line("ERROR: " + store::visible_text(name) + " IS OPEN FOR WRITING AS " + std::string(unit_role(holder)) +
           "; NAME ANOTHER FILE TO READ. NOTHING WAS READ.");
  return false;
}

Found look_up(std::string_view name) {
  int32_t iadr = 0;
  store::mxgtad(name, iadr);
  return look_up_quiet(name);
}

Found look_up_quiet(std::string_view name) { return Found{std::string(name), store::object_info(name)}; }

void read_count(std::string_view name, int32_t& value) { store::mxgtis(name, value); }

bool read_int(RunState& st, int32_t k, int32_t& value) {
  int32_t ierr = 0;
  command::cmdevi(std::span<const command::Word>(st.words.data(), st.words.size()),
                  std::span<const int32_t>(st.lens.data(), st.lens.size()), k, value, ierr);
  return ierr == 0;
}

// ------------------------------------------------------------ checks

int32_t element_count(const store::ObjectInfo& info) {
  if (!info.found || info.n < 0) return -1;
  return info.n < info.nd ? info.n : info.nd;
}

namespace {

bool fits(int64_t need, int32_t have) {
  return need >= 0 && need <= std::numeric_limits<int32_t>::max() && need <= have;
}

}  // namespace

void Checks::count(std::string_view name, int32_t value) {
  if (!ok()) return;
  const store::ObjectInfo info = store::object_info(name);
  if (!info.found || info.type != store::kIscl || value < 0) fail(name);
}

void Checks::scalar(std::string_view name) {
  if (!ok()) return;
  const store::ObjectInfo info = store::object_info(name);
  if (!info.found || info.type != store::kIscl) fail(name);
}

store::RealView Checks::reals(const Found& f, int64_t need) {
  if (!ok()) return {};
  const int32_t have = element_count(f.info);
  if (!f.info.found || f.info.type != store::kSary || !fits(need, have)) {
    fail(f.name);
    return {};
  }
  return store::real_view(f.info.data, have);
}

store::IntView Checks::ints(const Found& f, int64_t need) {
  if (!ok()) return {};
  const int32_t have = element_count(f.info);
  if (!f.info.found || f.info.type != store::kIary || !fits(need, have)) {
    fail(f.name);
    return {};
  }
  return store::int_view(f.info.data, have);
}

void Checks::in_range(const store::IntView& v, int64_t n, int64_t lo, int64_t hi, std::string_view name) {
  if (!ok()) return;
  if (n > v.size()) {
    fail(name);
    return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t x = v.get(i);
    if (x < lo || x > hi) {
      fail(name);
      return;
    }
  }
}

void Checks::last_categories(const store::IntView& v, int64_t n, int64_t ncat, std::string_view name) {
  if (!ok()) return;
  if (n > v.size()) {
    fail(name);
    return;
  }
  int64_t prev = 0;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t x = v.get(i);
    if (x < prev || x > ncat) {
      fail(name);
      return;
    }
    prev = x;
  }
}

store::RealView reals_or_empty(const Found& f) {
  const int32_t have = element_count(f.info);
  if (!f.info.found || f.info.type != store::kSary || have < 0) return {};
  return store::real_view(f.info.data, have);
}

store::IntView ints_or_empty(const Found& f) {
  const int32_t have = element_count(f.info);
  if (!f.info.found || f.info.type != store::kIary || have < 0) return {};
  return store::int_view(f.info.data, have);
}

}  // namespace driver
