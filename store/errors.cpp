// The error register, its messages, the routine-name stack and the common
// exit step of the store routines.
#include <array>
#include <string>

#include "store/store.h"
#include "layout/layout.h"

namespace store {

namespace {

struct Message {
  int32_t code;
  std::string_view text;
};

// Codes and their 50-character messages (blank-padded when written).
constexpr std::array<Message, 10> kMessages{{
    {11, "SYSTEM STACK OVERFLOW"},
    {12, "NAME TABLE OVERFLOW"},
    {13, "DUPLICATE NAME"},
    {14, "NOT FOUND IN NAME TABLE"},
    {15, "ILLEGAL USAGE (TYPE MISMATCH)"},
    {16, "WORK AREA OVERFLOW"},
    {17, "INTEGER WORD LENGTH 4 IS EXPECTED"},
    {18, "TOO SHORT CHARACTER AREA"},
    {19, "THE SUBSCRIPT IS OUT OF RANGE"},
    {20, "I/O ERROR"},
}};

// Cuts or blank-fills to exactly `width` characters.
std::string padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

}  // namespace

// Only records the code, replacing any earlier one; printing waits for mxerpt, usually by way of
// mxexit.
void mxerst(int32_t icode) { mxcert.code = icode; }

void mxercl() { mxcert.code = 0; }

void mxergt(int32_t& ierr) { ierr = mxcert.code; }

namespace {
int64_t reports_made = 0;
}  // namespace

// The count only grows. Comparing it before and after a call shows whether the call reported an
// error, which the register no longer tells once mxexit has cleared it.
int64_t error_reports() { return reports_made; }

void mxerpt() {
  static const layout::Format kLine("(1H ,'** MX-ERROR :',I6,' : ',A50)");
  const int32_t code = mxcert.code;
  if (code != 0) {
    ++reports_made;
    // Stands for codes that are not in kMessages.
    std::string text = "NO MESSAGE IS DEFINED.";
    for (const Message& m : kMessages) {
      if (m.code == code) {
        text = padded(m.text, 50);
        break;
      }
    }
    layout::write(layout::kStdout, kLine, {layout::I(code), layout::A(text)});
  }
  // Clearing here means one error is reported once; a second call prints nothing.
  mxcert.code = 0;
}

void mxstps(std::string_view name) {
  if (mxcstk.depth + 1 > kStackMax) {
    // The overflow is reported on the spot and the name is not pushed, so the stack array is never
    // written past its end.
    mxerst(11);
    mxerpt();
    return;
  }
  mxcstk.depth += 1;
  mxcchr.stack[static_cast<size_t>(mxcstk.depth - 1)] = name8(name);
}

void mxstpp(int32_t& idepth, std::string& name) {
  // The depth returned is the one before the pop; an empty stack gives a blank name and depth 0.
  idepth = mxcstk.depth;
  if (mxcstk.depth <= 0) {
    mxcstk.depth = 0;
    name.assign(8, ' ');
    return;
  }
  name.assign(as_view(mxcchr.stack[static_cast<size_t>(mxcstk.depth - 1)]));
  mxcstk.depth -= 1;
}

void mxstdp() {
  static const layout::Format kHead("(1H ,'** MX-SYSTEM STACK DUMP ** ',/,1H ,' DEPTH   CONTENT')");
  static const layout::Format kEntry("(1H ,I6,' ',A8)");
  layout::write(layout::kStdout, kHead, {});
  // Innermost routine first, and nothing is popped.
  for (int32_t k = mxcstk.depth; k >= 1; --k) {
    layout::write(layout::kStdout, kEntry,
                  {layout::I(k), layout::A(as_view(mxcchr.stack[static_cast<size_t>(k - 1)]))});
  }
}

void mxexit() {
  // The dump comes before the pop so that the failing routine is still on top. Since the code is
  // cleared here, an outer routine's own mxexit does not report the same error again; it learns of
  // the failure from results such as a zero address.
  if (mxcert.code != 0) {
    mxerpt();
    mxstdp();
    mxercl();
  }
  int32_t depth = 0;
  std::string name;
  mxstpp(depth, name);
}

}  // namespace store
