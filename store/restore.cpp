// The saved-object file: restore into the store, and the file image of the
// live objects.
//
// The file is a sequence of framed records, each a 32-bit little-endian
// payload length L, L payload bytes, and L again. Every object is three
// records:
//   name record    16 bytes: the name (8 characters), NH, ND
//   header record  4*NH bytes: the NH header words
//   data record    4*ND bytes: the ND data words
// There is no file header and no end marker.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "store/store.h"
#include "layout/layout.h"

namespace store {

static_assert(std::endian::native == std::endian::little,
              "work words are kept in the file's byte order");

namespace {

[[noreturn]] void fatal_record(int32_t unit, std::string_view place, std::string_view message, bool eof) {
  layout::FatalInfo info;
  info.place = place;
  info.message = message;
  info.end_of_file = eof;
  info.unit = unit;
  info.reading = true;
  info.formatted = false;
  layout::fatal(info);
}

// Reads the length word of the next record. Returns false at the end of
// the file before a complete length word.
bool record_length(int32_t unit, int64_t& len) {
  unsigned char b[4];
  if (layout::read_bytes(unit, b, 4) != 4) return false;
  int32_t l;
  std::memcpy(&l, b, 4);
  len = l;
  return true;
}

// Opens the header or data record that must follow: its length must cover
// `need` bytes and the file must still hold them.
int64_t open_record(int32_t unit, int64_t need) {
  int64_t len = 0;
  if (!record_length(unit, len)) fatal_record(unit, "start", "", true);
  if (len < need) fatal_record(unit, "do_us", "off end of record", false);
  if (static_cast<uint64_t>(need) > layout::bytes_remaining(unit)) fatal_record(unit, "do_us", "", true);
  return len;
}

// Skips what the reader did not need of a record and its trailing length.
// A file that ends before the record's promised payload and its trailing
// length word is cut: the end-of-file report, as for a cut anywhere else.
void close_record(int32_t unit, int64_t len, int64_t used) {
  const uint64_t rest = static_cast<uint64_t>(len - used) + 4;
  if (rest > layout::bytes_remaining(unit)) fatal_record(unit, "do_us", "", true);
  layout::skip_bytes(unit, static_cast<size_t>(rest));
}

bool known_type(std::string_view t) {
  return t == kChar || t == kIscl || t == kSscl || t == kLscl || t == kIary || t == kSary || t == kLary;
}

// Whether ND agrees with the type and, for 5-word headers, the count.
bool consistent(std::string_view type, int32_t nh, int32_t nd, int32_t count) {
  if (type == kIscl || type == kSscl) return nd == 1;
  if (type == kLscl) return nd == 2;
  if (nh < 5 || count < 0) return false;
  if (type == kChar) return nd == (count - 1) / 4 + 1;
  if (type == kLary) return static_cast<int64_t>(nd) == 2 * static_cast<int64_t>(count);
  return nd == count;  // IARY, SARY
}

}  // namespace

namespace {

// The record of the last restore at which its reading stopped on a record
// that cannot belong to a saved-object file; 0 when it read to the end.
int64_t g_damaged_record = 0;

}  // namespace

int64_t restore_damaged_record() { return g_damaged_record; }

void mxrstr(int32_t iunit) {
  static const layout::Format kCount("(1H ,'MXRSTR: INPUT ',I9,' OBJECTS')");
  mxstps("MXRSTR");
  g_damaged_record = 0;
  int32_t count = 0;
  std::array<int32_t, kMaxHeader> hdr{};
  for (;;) {
    // Name record; the end of the file here is the normal end.
    int64_t len = 0;
    if (!record_length(iunit, len)) break;
    if (len < 16) fatal_record(iunit, "do_us", "off end of record", false);
    if (layout::bytes_remaining(iunit) < 16) break;
    unsigned char name_rec[16];
    layout::read_bytes(iunit, name_rec, 16);
    close_record(iunit, len, 16);
    std::string name(reinterpret_cast<const char*>(name_rec), 8);
    int32_t nh, nd;
    std::memcpy(&nh, name_rec + 8, 4);
    std::memcpy(&nd, name_rec + 12, 4);
    // Records are counted from 1, three to an object.
    const int64_t name_record = 3 * static_cast<int64_t>(count) + 1;
    if (nh > kMaxHeader || nh < 4 || nd < 0) {
      mxerst(16);
      g_damaged_record = name_record;
      break;
    }

    // Header record.
    const int64_t hlen = open_record(iunit, 4 * static_cast<int64_t>(nh));
    layout::read_bytes(iunit, hdr.data(), 4 * static_cast<size_t>(nh));
    close_record(iunit, hlen, 4 * static_cast<int64_t>(nh));
    std::string type(8, ' ');
    std::memcpy(type.data(), hdr.data(), 8);
    if (hdr[3] != nd || !known_type(type) || !consistent(type, nh, nd, nh >= 5 ? hdr[4] : 0)) {
      mxerst(16);
      g_damaged_record = name_record + 1;
      break;
    }

    // The data record is checked before anything is allocated.
    const int64_t dlen = open_record(iunit, 4 * static_cast<int64_t>(nd));
    int32_t ia = 0;
    mxwalc(name, nh, std::span<const int32_t>(hdr.data(), static_cast<size_t>(nh)), ia);
    if (ia != 0) {
      layout::read_bytes(iunit, &mxcwrk.words[static_cast<size_t>(ia + nh - 1)], 4 * static_cast<size_t>(nd));
      close_record(iunit, dlen, 4 * static_cast<int64_t>(nd));
    } else {
      close_record(iunit, dlen, 0);
    }
    ++count;
  }
  layout::write(layout::kStdout, kCount, {layout::I(count)});
  mxexit();
}

bool starts_saved_object_file(int32_t iunit) {
  layout::rewind(iunit);
  const uint64_t size = layout::bytes_remaining(iunit);
  bool ok = true;
  if (size > 0) {
    // The name record: length L of at least 16, the payload and the
    // trailing length word all present, and L again at its end.
    unsigned char head[20];
    int32_t len = 0, nh = 0, nd = 0, tail = 0;
    ok = size >= 24 && layout::read_bytes(iunit, head, 20) == 20;
    if (ok) {
      std::memcpy(&len, head, 4);
      std::memcpy(&nh, head + 12, 4);
      std::memcpy(&nd, head + 16, 4);
      ok = len >= 16 && static_cast<uint64_t>(len) + 8 <= size && nh >= 4 && nh <= kMaxHeader && nd >= 0;
    }
    if (ok) {
      layout::skip_bytes(iunit, static_cast<size_t>(len) - 16);
      ok = layout::read_bytes(iunit, &tail, 4) == 4 && tail == len;
    }
    // The header record, when the file holds its type code: a known one.
    unsigned char type[12];
    if (ok && layout::bytes_remaining(iunit) >= 12) {
      layout::read_bytes(iunit, type, 12);
      ok = known_type(std::string_view(reinterpret_cast<const char*>(type) + 4, 8));
    }
  }
  layout::rewind(iunit);
  return ok;
}

void mxsave(std::vector<unsigned char>& out) {
  out.clear();
  auto put_word = [&out](int32_t w) {
    unsigned char b[4];
    std::memcpy(b, &w, 4);
    out.insert(out.end(), b, b + 4);
  };
  auto put_words = [&out](int32_t first, int32_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(&mxcwrk.words[static_cast<size_t>(first - 1)]);
    out.insert(out.end(), p, p + 4 * static_cast<size_t>(n));
  };
  // Live slots in ascending header address: the work-area order.
  std::vector<int32_t> slots;
  for (int32_t s = 0; s < kSlots; ++s)
    if (mxchsh.state[static_cast<size_t>(s)] == 1) slots.push_back(s);
  std::sort(slots.begin(), slots.end(), [](int32_t x, int32_t y) {
    return mxchsh.address[static_cast<size_t>(x)] < mxchsh.address[static_cast<size_t>(y)];
  });
  for (int32_t s : slots) {
    const int32_t a = mxchsh.address[static_cast<size_t>(s)];
    const int32_t nh = word_i(a + 2), nd = word_i(a + 3);
    put_word(16);
    const Name8& nm = mxcchr.slot_name[static_cast<size_t>(s)];
    out.insert(out.end(), nm.begin(), nm.end());
    put_word(nh);
    put_word(nd);
    put_word(16);
    put_word(4 * nh);
    put_words(a, nh);
    put_word(4 * nh);
    put_word(4 * nd);
    put_words(a + nh, nd);
    put_word(4 * nd);
  }
}

}  // namespace store
