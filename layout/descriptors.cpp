// Which data descriptors a layout holds: a pure look at the compiled step
// list, so that the programs can refuse a layout that would store or write
// a 32-bit real through a descriptor meant for another kind of value (I
// writes a real's bit pattern as an integer, A its bytes as characters).
#include <string>

#include "layout/internal.h"

namespace layout {

namespace {

// A data descriptor as it is written: "I12", "I5.3", "A", "A4", "L2", "Z8.8".
std::string descriptor_text(const Step& st) {
  static constexpr char kLetters[] = {'I', 'F', 'E', 'D', 'G', 'A', 'L', 'O', 'Z'};
  std::string t(1, kLetters[static_cast<size_t>(st.desc)]);
  if (st.has_w) t += std::to_string(st.w);
  if (st.has_m) t += "." + std::to_string(st.d);
  return t;
}

}  // namespace

DataDescriptors data_descriptors(std::string_view text) {
  DataDescriptors out;
  Compiled c;
  if (!compile_layout(text, c, nullptr)) return out;
  out.parsed = true;
  for (const Step& st : c.steps) {
    if (st.op != Op::Data) continue;
    out.any = true;
    const bool real = st.desc == Desc::F || st.desc == Desc::E || st.desc == Desc::D || st.desc == Desc::G;
    if (!real && out.other.empty()) {
      out.other = descriptor_text(st);
      out.other_width = st.has_w ? st.w : 0;
    }
  }
  return out;
}

}  // namespace layout
