// Fuzz target: a user's layout applied to a mixed list of values (formatted
// write) and to a text record (formatted read). The input is the layout, a
// line feed, then the record text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "layout/layout.h"

// Runs one layout through both directions, output first and then input. The results are not
// checked: a fatal report is an accepted outcome, so only a crash or a sanitizer report counts as
// a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t nl = in.find('\n');
  // Without a line feed nl is npos, so the whole input is the layout and the record is empty;
  // "(I5)\n42" gives "(I5)" and "42".
  const std::string_view text = in.substr(0, nl);
  const std::string_view record = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);

  // Units are reset before and after, since one process runs many inputs and unit 12 must not keep
  // its capture.
  layout::reset_units();
  layout::set_fatal_mode(layout::FatalMode::Throw);
  static std::string out;
  out.clear();
  layout::capture(12, &out);

  const int32_t i1 = -12345, i2 = 7;
  const float r1 = 3.25f, r2 = -0.0001f;
  const double d1 = 12345.678;
  const std::array<float, 6> run{1.f, -2.5f, 1e10f, 0.f, 1e-30f, 99999.f};
  const layout::UserFormat user(text);
  try {
    layout::write(12, user,
                  {layout::I(i1), layout::R(r1), layout::A("TEXT"), layout::D(d1), layout::I(i2), layout::R(r2),
                   layout::Reals(reinterpret_cast<const unsigned char*>(run.data()), 6)});
  } catch (const layout::FatalError&) {
  }
  // A separate try block lets a layout that failed in writing still be tried for reading.
  try {
    int32_t a = 0;
    float b = 0;
    double c = 0;
    std::array<char, 10> ch{};
    std::array<float, 4> more{};
    const auto f = layout::Format::try_compile(text);
    const std::array<layout::Dest, 5> dests{layout::IOut(a), layout::ROut(b), layout::DOut(c), layout::AOut(ch),
                                            layout::RealsOut(reinterpret_cast<unsigned char*>(more.data()), 4)};
    // A layout that does not compile skips only this read; the list-directed one below uses no
    // layout and still runs.
    if (f) layout::read(record, *f, dests, layout::Want{true, true});
    layout::read_list(record, {layout::IOut(a), layout::ROut(b), layout::DOut(c), layout::AOut(ch)},
                      layout::Want{true, true});
  } catch (const layout::FatalError&) {
  }
  layout::reset_units();
  return 0;
}
