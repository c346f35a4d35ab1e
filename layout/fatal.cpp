// The fatal report: what a failed layout, unit, file or read that no caller
// asked to hear of writes on standard error before the program ends.
//
//   <place>: <message>             (or "<place>: end of file")
//   apparent state: unit <n> named <file>   (or "(unnamed)")
//   last format: <layout>          (only when a layout was in use)
//   lately <writing|reading> sequential <formatted|unformatted> <external|internal> IO
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "layout/internal.h"

namespace layout {

namespace {

FatalMode g_mode = FatalMode::Exit;

void put_stderr(const std::string& text) {
  const char* p = text.data();
  size_t n = text.size();
  while (n > 0) {
    const ssize_t k = ::write(2, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
}

[[noreturn]] void end_program(const std::string& report) {
  if (g_mode == FatalMode::Throw && !program_exiting()) {
    flush_quietly(false);
    throw FatalError(report);
  }
  put_stderr(report);
  flush_quietly(true);
  if (program_exiting()) ::_exit(2);
  std::exit(2);
}

}  // namespace

void set_fatal_mode(FatalMode mode) { g_mode = mode; }

std::string fatal_report_text(const FatalInfo& info) {
  std::string r;
  r.append(info.place);
  r.append(": ");
  r.append(info.end_of_file ? std::string_view("end of file") : info.message);
  r.push_back('\n');
  if (info.internal) {
    r.append("apparent state: internal I/O\n");
  } else {
    r.append("apparent state: unit ");
    r.append(std::to_string(info.unit));
    r.push_back(' ');
    const std::string name = unit_name(info.unit);
    if (name.empty()) {
      r.append("(unnamed)");
    } else {
      r.append("named ");
      r.append(name);
    }
    r.push_back('\n');
  }
  if (!info.format.empty()) {
    r.append("last format: ");
    r.append(info.format);
    r.push_back('\n');
  }
  r.append("lately ");
  r.append(info.reading ? "reading" : "writing");
  r.append(" sequential ");
  r.append(info.formatted ? "formatted" : "unformatted");
  r.append(info.internal ? " internal" : " external");
  r.append(" IO\n");
  return r;
}

void fatal(const FatalInfo& info) { end_program(fatal_report_text(info)); }

void fatal_errno(std::string_view place, std::string_view what, int err, int unit, bool reading,
                 bool formatted, std::string_view fmt) {
  std::string msg(what);
  if (err) {
    msg.append(": ");
    msg.append(std::strerror(err));
  }
  FatalInfo info;
  info.place = place;
  info.message = msg;
  info.unit = unit;
  info.format = fmt;
  info.reading = reading;
  info.formatted = formatted;
  fatal(info);
}

void fatal_too_complicated(std::string_view text) {
  std::string r = "format too complicated:\n";
  r.append(text);
  r.push_back('\n');
  end_program(r);
}

}  // namespace layout
