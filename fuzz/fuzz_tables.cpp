// Fuzz target: the reader of tables files (SAVE TABLES, DATA TABLES) on a
// damaged file, from its bytes in memory. Tables that read are then added
// to themselves, as DATA TABLES adds parts, and the sum must count every
// sample twice. A refusal is an ordinary outcome.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "analysis/input/tables_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const analysis::Tables t = analysis::read_tables_bytes(std::span<const uint8_t>(data, size), "fuzz.tab");
    if (!analysis::same_tables(t, t)) std::abort();
    const analysis::Tables sum = analysis::sum_tables({t, t}, {"a.tab", "b.tab"});
    if (sum.n != 2 * t.n || sum.ncat != t.ncat || sum.nnum != t.nnum) std::abort();
  } catch (const analysis::Error&) {
  }
  return 0;
}
