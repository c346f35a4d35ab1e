// The analysis driver of tavex3: reads the analysis script on standard
// input line by line and carries out each command; any failure ends the
// program with one message and exit status 1.
#include "analysis/mother.h"

#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

#include "analysis/analysis.h"
#include "layout/layout.h"

namespace analysis {

namespace {

[[noreturn]] void fail(const std::string& message) {
  static const layout::Format kError("(1H ,'*** ERROR: ',A)");
  layout::write(layout::kStdout, kError, {layout::A(message)});
  layout::close_all();
  std::exit(1);
}

}  // namespace

void mother() {
  Script script;
  try {
    std::string line;
    // A last line without its line feed is still a command (a final SAVE
    // must not be lost).
    while (std::getline(std::cin, line)) script.input(line);
    if (std::cin.bad()) fail("CANNOT READ THE SCRIPT ON STANDARD INPUT");
    script.finish();
    if (script.incomplete()) {
      // A result file was written without what was asked for; the note
      // above says which.
      layout::close_all();
      std::exit(1);
    }
  } catch (const Error& e) {
    fail(e.what());
  } catch (const std::bad_alloc&) {
    fail("NOT ENOUGH MEMORY FOR THE DATA");
  } catch (const std::exception& e) {
    fail(std::string("INTERNAL ERROR: ") + e.what());
  }
}

}  // namespace analysis
