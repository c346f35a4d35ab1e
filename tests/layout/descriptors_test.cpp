// The classifier of a layout's data descriptors: which layouts read and
// write only reals, and which descriptor the others are refused for.
#include <gtest/gtest.h>

#include <string>

#include "layout/layout.h"

namespace {

TEST(LayoutDescriptors, TellWhetherEveryDataDescriptorIsReal) {
  struct Case {
    const char* text;
    bool parsed, any;
    const char* other;  // the first descriptor that is not F, E, D or G
    int32_t width;
  };
  const Case cases[] = {
      {"(10F12.5)", true, true, "", 0},
      {"(1H ,3F10.4)", true, true, "", 0},
      {"(5F10.3, 2X)", true, true, "", 0},
      {"(1P,E14.6,G12.4E3,D20.10)", true, true, "", 0},
      {"(SP,T5,F8.2,TL3,TR1,' x',/,2(F5.1))", true, true, "", 0},
      {"(-2PF8.2,BN,BZ,SS,S,:,$)", true, true, "", 0},
      {"(3I12)", true, true, "I12", 12},
      {"(2A4)", true, true, "A4", 4},
      {"(F5.0,A)", true, true, "A", 0},
      {"(F5.0,2(F3.0,I5.3))", true, true, "I5.3", 5},
      {"(L2)", true, true, "L2", 2},
      {"(O8,Z8)", true, true, "O8", 8},
      {"(3i2)", true, true, "I2", 2},
      {"(1X)", true, false, "", 0},
      {"('TEXT',/)", true, false, "", 0},
      {"()", true, false, "", 0},
      {"(3F5.1", false, false, "", 0},
      {"", false, false, "", 0},
      {"CSV", false, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const layout::DataDescriptors d = layout::data_descriptors(c.text);
    EXPECT_EQ(d.parsed, c.parsed);
    EXPECT_EQ(d.any, c.any);
    EXPECT_EQ(d.other, c.other);
    EXPECT_EQ(d.other_width, c.width);
    EXPECT_EQ(d.reals_only(), c.parsed && c.any && std::string(c.other).empty());
  }
}

}  // namespace
