// The store monitor: every word of an object's header and data with its
// address, position, characters and integer (and real) value.
#include <algorithm>
#include <array>
#include <cstring>

#include "store/store.h"
#include "layout/layout.h"

namespace store {

namespace {

constexpr int32_t kLimit = 500;  // lines per section before the limit line

// The word's bytes are copied in memory order, the same way mxencd stores text, so character data
// reads in its proper order.
std::array<char, 4> printable(int32_t w) {
  std::array<char, 4> c;
  std::memcpy(c.data(), &w, 4);
  mxpfil(c);
  return c;
}

void limit_line() { layout::write_list(layout::kStdout, {layout::A("***** OUTPUT LIMIT *****")}); }

}  // namespace

void mxpfil(std::span<char> str) {
  for (char& ch : str)
    if (static_cast<unsigned char>(ch) < 32) ch = '?';
}

void mxmoni(std::string_view name) {
  static const layout::Format kName(
      "(1H ,'(MXMONI): NAME:',A8,' HASH-AD:',I10,' WORK-AD',I10,' DATA-AD:',I10)");
  static const layout::Format kHead("(1H ,'   ADDRESS','       NO.',':CHAR:','     INTEGER')");
  static const layout::Format kHeaderWord("(1H ,I10,I10,':',A4,':',I12)");
  static const layout::Format kDataWord("(1H ,I10,I10,':',A4,':',I12,F17.7)");
  mxstps("MXMONI");
  int32_t ih = 0;
  const int32_t a = mxtgad(name, ih);
  const Name8 nm = name8(name);
  // The guard is needed because word_i throws for addresses below 1, and a is 0 when the name is
  // unknown.
  const int32_t nh = a != 0 ? word_i(a + 2) : 0;
  const int32_t d = a != 0 ? a + nh : 0;
  // Printed for an unknown name too, with zeros for the three addresses, ahead of the not-found
  // line.
  layout::write(layout::kStdout, kName, {layout::A(as_view(nm)), layout::I(ih), layout::I(a), layout::I(d)});
  if (a == 0) {
    layout::write_list(layout::kStdout, {layout::A("***** THE OBJECT CAN NOT BE FOUND.")});
    // An unknown name is not an error here: no code is set, so mxexit only pops the routine name.
    mxexit();
    return;
  }
  // Never list past the end of the work area, whatever a header says.
  const auto clamp = [](int64_t first, int64_t n) {
    // Counts the words from `first` to the end of the room, and never goes below 0: with a room of
    // 1000 and first = 996, a claimed length of 20 becomes 5.
    return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, int64_t{work_room()} - first + 1)));
  };
  layout::write(layout::kStdout, kHead, {});
  const int32_t nhw = clamp(a, nh);
  for (int32_t k = 1; k <= nhw; ++k) {
    const int32_t addr = a + k - 1;
    const int32_t w = word_i(addr);
    const auto c = printable(w);
    layout::write(layout::kStdout, kHeaderWord,
                  {layout::I(addr), layout::I(k), layout::A(std::string_view(c.data(), 4)), layout::I(w)});
    if (k > kLimit) {
      limit_line();
      // An overlong header ends the whole listing, so the data section is skipped; the limit in
      // the data loop below just leaves that loop.
      mxexit();
      return;
    }
  }
  layout::write(layout::kStdout, kHead, {});
  const int32_t ndw = clamp(d, word_i(a + 3));
  for (int32_t k = 1; k <= ndw; ++k) {
    const int32_t addr = d + k - 1;
    const int32_t w = word_i(addr);
    // The same 32 bits read as a real, whatever the object's type. A double therefore shows as two
    // lines, and neither real is its value.
    const float f = word_f(addr);
    const auto c = printable(w);
    layout::write(layout::kStdout, kDataWord,
                  {layout::I(addr), layout::I(k), layout::A(std::string_view(c.data(), 4)), layout::I(w),
                   layout::R(f)});
    if (k > kLimit) {
      limit_line();
      break;
    }
  }
  mxexit();
}

// Lists live objects in slot order, which is hash order and not address order. Each mxmoni call
// looks its name up again and pushes its own stack entry above this one.
void mxmona() {
  mxstps("MXMONA");
  for (size_t s = 0; s < static_cast<size_t>(kSlots); ++s)
    if (mxchsh.state[s] == 1) mxmoni(as_view(mxcchr.slot_name[s]));
  mxexit();
}

}  // namespace store
