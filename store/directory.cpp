// The name directory: 1279 slots found by double hashing on the 8-character
// object name; clearing the store, insertion, look-up and deletion.
#include <algorithm>

#include "store/store.h"

namespace store {

namespace {

// Compares the name alone. A deleted slot keeps its old name, so callers must check for state 1
// first.
bool same_name(int32_t slot, const Name8& nm) { return mxcchr.slot_name[static_cast<size_t>(slot - 1)] == nm; }
int32_t state_of(int32_t slot) { return mxchsh.state[static_cast<size_t>(slot - 1)]; }

// Gives the i-th slot after h1, wrapping within 1..kSlots: h1 = 1279, h2 = 1, i = 1 gives 1 + 1279
// % 1279 = 1. As 1279 is prime, any step that is not a multiple of it reaches every slot in kSlots
// tries.
int32_t probe(int32_t h1, int32_t h2, int32_t i) {
  return 1 + static_cast<int32_t>((static_cast<int64_t>(h1) - 1 + static_cast<int64_t>(i) * h2) % kSlots);
}

// Marks the slot live but does not set its address; mxwalc fills that in right after the
// insertion.
void take(int32_t slot, const Name8& nm) {
  mxcchr.slot_name[static_cast<size_t>(slot - 1)] = nm;
  mxchsh.state[static_cast<size_t>(slot - 1)] = 1;
}

}  // namespace

// Must run before the first allocation, since the capacity starts at 0 and mxwalc refuses
// everything until it is raised. The work words themselves are not zeroed; only the directory, the
// error and stack records, and top are reset.
void mxtclr(int32_t iws) {
  // A larger request than the room of the work area is held to that room
  // so that allocation can never pass its end.
  mxcwrk.capacity = std::min(std::max(iws, kMinWorkWords), work_room());
  Name8 blanks;
  blanks.fill(' ');
  for (size_t s = 0; s < static_cast<size_t>(kSlots); ++s) {
    mxcchr.slot_name[s] = blanks;
    mxchsh.address[s] = 0;
    mxchsh.state[s] = 0;
  }
  mxcert.code = 0;
  mxcert.reserved.fill(0);
  mxcstk.depth = 0;
  mxcchr.stack.fill(blanks);
  mxcwrk.top = 0;
}

int32_t mxtnum(std::string_view name, int32_t m) {
  int64_t h = 0;
  // Reducing at each character keeps h below m. For "AB" and m = 1279: 65, then (65 * 256 + 66) %
  // 1279 = 79, so the result is 80.
  for (char ch : name) h = (h * 256 + static_cast<unsigned char>(ch)) % m;
  return static_cast<int32_t>(h) + 1;
}

void mxtins(std::string_view name, int32_t& ih) {
  mxstps("MXTINS");
  const Name8 nm = name8(name);
  const int32_t h1 = mxtnum(as_view(nm), kSlots);
  if (state_of(h1) != 1) {
    take(h1, nm);
    ih = h1;
  } else if (same_name(h1, nm)) {
    mxerst(13);
    ih = 0;
  } else {
    const int32_t h2 = mxtnum(as_view(nm), kStep);
    // -1 means no slot found yet, 0 a duplicate, and a positive value the slot taken; mxwalc goes
    // on only when ih is positive.
    ih = -1;
    for (int32_t i = 1; i <= kSlots; ++i) {
      const int32_t slot = probe(h1, h2, i);
      if (state_of(slot) != 1) {
        take(slot, nm);
        ih = slot;
        break;
      }
      if (same_name(slot, nm)) {
        mxerst(13);
        ih = 0;
        break;
      }
    }
    if (ih == -1) mxerst(12);
  }
  mxexit();
}

int32_t mxtgad(std::string_view name, int32_t& ih) {
  const Name8 nm = name8(name);
  const int32_t h1 = mxtnum(as_view(nm), kSlots);
  ih = 0;
  // State 0 was never used since the last clear, so no probe path runs past it and the search can
  // stop. A deleted slot (-1) does not stop it.
  if (state_of(h1) == 0) return 0;
  if (state_of(h1) == 1 && same_name(h1, nm)) {
    ih = h1;
  } else {
    const int32_t h2 = mxtnum(as_view(nm), kStep);
    for (int32_t i = 1; i <= kSlots; ++i) {
      const int32_t slot = probe(h1, h2, i);
      if (state_of(slot) == 0) return 0;
      if (state_of(slot) == 1 && same_name(slot, nm)) {
        ih = slot;
        break;
      }
    }
  }
  return ih == 0 ? 0 : mxchsh.address[static_cast<size_t>(ih - 1)];
}

void mxtdel(std::string_view name) {
  int32_t ih = 0;
  const int32_t a = mxtgad(name, ih);
  if (ih == 0) {
    mxerst(14);
    mxerpt();
    return;
  }
  // The slot becomes -1 and not 0, or names stored further along the same probe path could no
  // longer be found.
  mxchsh.state[static_cast<size_t>(ih - 1)] = -1;
  const int64_t end = static_cast<int64_t>(a) + word_i(a + 2) + word_i(a + 3) - 1;
  // Only the topmost object gives its words back at once: a = 101, NH = 5, ND = 20 ends at 125,
  // and if top is 125 it drops to 100. Other gaps stay until mxwcnd compacts the area.
  if (end == mxcwrk.top) mxcwrk.top = a - 1;
}

}  // namespace store
