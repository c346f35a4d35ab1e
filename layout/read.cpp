// Formatted and list-directed reading, from a unit or from a character
// field.
//
// A read consumes whole lines. A line is kept only as far as the read looks
// at it (a formatted read keeps the columns its fields reach; a list-directed
// read keeps one value at a time), so an endless line costs no memory. A
// unit's last line that ends without a line feed is reported as the end of
// file, or as a read error to a caller that asked only for read errors.
//
// The work is shared out: read_formatted.cpp reads a record by a layout,
// read_list.cpp list-directed values, read_narrow.cpp runs of narrow real
// fields, read_number.cpp the decimal conversion; this file turns their
// outcomes into the statuses of a read and holds the entry points.
#include "layout/read_internal.h"

namespace layout {

namespace reading {
// Whether the short-number paths below are taken (tests turn them off to
// compare them with the general conversion).
bool g_fast_paths = true;
}  // namespace reading

using namespace reading;

namespace {

// ------------------------------------------------------------ statuses

Status conclude(Reader& rd, Outcome o, Want want, const char* place, std::string_view fmt) {
  if (o.cond == Cond::None || o.cond == Cond::Error) rd.skip_line();
  rd.in.finish();
  if (rd.unterminated) {
    // The last line of the unit ended without a line feed.
    if (want.end) return Status::End;
    if (want.error) return Status::Error;
    o.cond = Cond::End;
  }
  if (o.cond == Cond::None) return Status::Ok;
  if (o.cond == Cond::Error && want.error) return Status::Error;
  if (o.cond == Cond::End && want.end) return Status::End;
  FatalInfo info;
  info.place = place;
  info.message = o.message;
  info.end_of_file = o.cond == Cond::End;
  info.unit = rd.in.unit;
  info.format = fmt;
  info.reading = true;
  info.formatted = true;
  info.internal = rd.in.unit < 0;
  fatal(info);
}

Status formatted(Reader& rd, const Format& f, std::span<const Dest> dests, Want want) {
  Outcome o = run_read(f.compiled(), rd, dests);  // leaves the line ended
  rd.in.finish();
  if (rd.unterminated) {
    if (want.end) return Status::End;
    if (want.error) return Status::Error;
    o.cond = Cond::End;
  }
  if (o.cond == Cond::None) return Status::Ok;
  if (o.cond == Cond::Error && want.error) return Status::Error;
  if (o.cond == Cond::End && want.end) return Status::End;
  FatalInfo info;
  info.place = "fmt";
  info.message = o.message;
  info.end_of_file = o.cond == Cond::End;
  info.unit = rd.in.unit;
  info.format = f.text();
  info.reading = true;
  info.internal = rd.in.unit < 0;
  fatal(info);
}

Input text_input(std::string_view text) {
  Input in;
  in.p = text.data();
  in.e = text.data() + text.size();
  in.unit = -1;
  return in;
}

}  // namespace

Status read(int unit, const Format& f, std::span<const Dest> dests, Want want) {
  Reader rd{unit_input(unit, false, f.text())};
  return formatted(rd, f, dests, want);
}

Status read(int unit, const UserFormat& f, std::span<const Dest> dests, Want want) {
  if (unit < 0 || unit > 99) unit_prepare(unit, true, false, f.text());
  const Format& compiled = f.get(unit, true);
  return read(unit, compiled, dests, want);
}

Status read(std::string_view text, const Format& f, std::span<const Dest> dests, Want want) {
  Reader rd{text_input(text)};
  return formatted(rd, f, dests, want);
}

Status read_list(int unit, std::span<const Dest> dests, Want want) {
  Reader rd{unit_input(unit, true, {})};
  Outcome o = run_list_read(rd, dests);
  return conclude(rd, o, want, "list in", {});
}

Status read_list(int unit, std::span<const Dest> dests, Want want, bool& values_left) {
  Reader rd{unit_input(unit, true, {})};
  Outcome o = run_list_read(rd, dests, values_left);
  const Status status = conclude(rd, o, want, "list in", {});
  if (status != Status::Ok) values_left = false;
  return status;
}

void set_read_fast_paths(bool on) { g_fast_paths = on; }

Status read_list(std::string_view text, std::span<const Dest> dests, Want want) {
  Reader rd{text_input(text)};
  Outcome o = run_list_read(rd, dests);
  return conclude(rd, o, want, "list in", {});
}

}  // namespace layout
