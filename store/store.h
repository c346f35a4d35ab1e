// The object store: a fixed work area of 32-bit words in which every result
// lives as a named, typed object, found through a hash directory of 1279
// slots; its error register, routine-name stack, allocation, compaction,
// typed access, saved-object file and monitor.
//
// Both programs share these global records and routines. Store routines never
// stop the program: a failure is reported once, on the listing (unit 6), by
// the exit of the routine that met it, and callers learn of it through the
// results (address 0, slot 0 or -1, element count -1).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/view.h"

namespace store {

inline constexpr int32_t kWorkWords = 500000;  // room of the work area unless a run asks for another
// The largest room a run may ask for: every work address, and the address
// just past the last word, must be a 32-bit integer.
inline constexpr int32_t kMaxWorkWords = 2147483646;
inline constexpr int32_t kMinWorkWords = 50000;   // mxtclr raises a smaller capacity to this
inline constexpr int32_t kSlots = 1279;        // directory slots (a prime)
inline constexpr int32_t kStep = 797;          // modulus of the probe step
inline constexpr int32_t kStackMax = 50;       // routine-name stack entries
inline constexpr int32_t kMaxHeader = 256;     // longest header a file may hold

using Name8 = std::array<char, 8>;

// ------------------------------------------------------------ global records

// The work words: a block of 32-bit words set aside once, zero when first
// set aside. words[0] is word 1.
class WorkWords {
 public:
  explicit WorkWords(size_t n);
  WorkWords(const WorkWords&) = delete;
  WorkWords& operator=(const WorkWords&) = delete;
  ~WorkWords();

  int32_t* data() { return p_; }
  const int32_t* data() const { return p_; }
  size_t size() const { return n_; }
  int32_t& operator[](size_t i) { return p_[i]; }
  const int32_t& operator[](size_t i) const { return p_[i]; }
  int32_t* begin() { return p_; }
  int32_t* end() { return p_ + n_; }
  const int32_t* begin() const { return p_; }
  const int32_t* end() const { return p_ + n_; }

  // Sets aside n words instead: the first min(n, size) keep their contents,
  // the rest are zero. False, with nothing changed, when the memory cannot
  // be had.
  bool resize(size_t n);

  // Sets aside the same number of words again, all zero, dropping the
  // contents unread; false, with nothing changed, when the memory cannot be
  // had.
  bool renew();

 private:
  // Takes the n zero words at `fresh` (a mapping of `mapped` bytes, or 0
  // for calloc's) in place of those held, which go back.
  void adopt(int32_t* fresh, size_t n, size_t mapped);

  int32_t* p_ = nullptr;
  size_t n_ = 0;
  size_t mapped_ = 0;  // bytes of p_'s own mapping, 0 when p_ came from calloc
  bool huge_ = false;  // set aside under prefer_huge_work_pages()
};

// The work area: capacity, top, then the work words (1-based: words[0] is
// word 1). The room (words.size()) is kWorkWords unless the run set another
// with set_work_room; capacity never exceeds it.
struct WorkArea {
  int32_t capacity;
  int32_t top;
  WorkWords words;
};
// Directory state: slot addresses, then slot states (0 never used, 1 in use,
// -1 deleted).
struct HashRecord {
  std::array<int32_t, kSlots> address;
  std::array<int32_t, kSlots> state;
};
// Slot names, then the entries of the routine-name stack.
struct CharRecord {
  std::array<Name8, kSlots> slot_name;
  std::array<Name8, kStackMax> stack;
};
// Error register and its reserved words.
struct ErrorRecord {
  int32_t code;
  std::array<int32_t, 20> reserved;
};
// Depth of the routine-name stack.
struct StackRecord {
  int32_t depth;
};

extern WorkArea mxcwrk;
extern HashRecord mxchsh;
extern CharRecord mxcchr;
extern ErrorRecord mxcert;
extern StackRecord mxcstk;

// ------------------------------------------------------------ words

// The room of the work area in words.
int32_t work_room();
// Sets the room of the work area to `words` (kMinWorkWords..kMaxWorkWords)
// before the store is cleared for a run; false, with the room unchanged,
// when the count is out of range or the memory cannot be had.
bool set_work_room(int64_t words);

// Sets the work area aside again, empty, on 2 MB pages where the system
// gives them, and keeps to them on every later change of room: a run that
// fills much of the room (the report program's sample scores) then takes
// one page fault every 2 MB instead of every 4 KB. A run that writes a few
// words here and there (the analysis) is better without: each 2 MB block
// it touches becomes resident whole. For a program's start, before anything
// is stored: the words held so far are dropped unread (reading them would
// fault in every page).
void prefer_huge_work_pages();

// The option --work WORDS (or --work=WORDS) of both programs. Reads the
// program's arguments, sets the room of the work area (kWorkWords without
// the option) and gives the words in `words`; false after one line on
// standard error, beginning with `program`, that says what is accepted.
bool take_work_option(int argc, char** argv, std::string_view program, int32_t& words);
// A --work value: decimal digits, kMinWorkWords to kMaxWorkWords.
bool parse_work_words(std::string_view text, int32_t& words);
// A piece of user input as a message quotes it: every control character in
// caret form (a carriage return as ^M, a tab as ^I, DEL as ^?), so that a
// message never holds a character that moves the cursor or is invisible.
std::string visible_text(std::string_view text);

// The words a refused allocation would have needed: when mxwalc refuses an
// object for want of room it notes the capacity that would have held it
// (top + NH + ND + 1, plus the words of objects refused before it since the
// last reset), and the need is never below the words in use now plus those
// of every refused object. 0 when nothing was refused. A caller that gives up after a
// refusal adds the words of the objects it would still have made.
int64_t room_needed();
void note_room_needed(int64_t more_words);
void reset_room_needed();
// For the store's own allocation: an object of `words` words did not fit
// above `top`.
void note_refused(int64_t top, int64_t words);

// Work word at 1-based address a (1..room), read or written as its
// type requires. An address outside the work area throws std::out_of_range.
int32_t word_i(int32_t a);
float word_f(int32_t a);
void set_word_i(int32_t a, int32_t v);
void set_word_f(int32_t a, float v);
// Views of n elements from data address a; the range must lie in the work area.
IntView int_view(int32_t a, int32_t n);
RealView real_view(int32_t a, int32_t n);

// The name as 8 characters: cut to its first 8 or padded with blanks.
Name8 name8(std::string_view name);
std::string_view as_view(const Name8& n);

// ------------------------------------------------------------ directory

void mxtclr(int32_t iws);
int32_t mxtnum(std::string_view name, int32_t m);
void mxtins(std::string_view name, int32_t& ih);
int32_t mxtgad(std::string_view name, int32_t& ih);
inline int32_t mxtgad(std::string_view name) { int32_t ih = 0; return mxtgad(name, ih); }
void mxtdel(std::string_view name);

// ------------------------------------------------------------ errors and stack

void mxerst(int32_t icode);
void mxercl();
void mxergt(int32_t& ierr);
void mxerpt();
// How many error reports mxerpt has written since the program started: a
// caller compares two counts to learn whether the store met an error.
int64_t error_reports();
void mxstps(std::string_view name);
void mxstpp(int32_t& idepth, std::string& name);
void mxstdp();
void mxexit();

// ------------------------------------------------------------ allocation

// Type codes, 8 characters each.
inline constexpr std::string_view kChar = "CHAR    ";
inline constexpr std::string_view kIscl = "ISCL    ";
inline constexpr std::string_view kSscl = "SSCL    ";
inline constexpr std::string_view kLscl = "LSCL    ";
inline constexpr std::string_view kIary = "IARY    ";
inline constexpr std::string_view kSary = "SARY    ";
inline constexpr std::string_view kLary = "LARY    ";

// Copies n whole words from src to dst, byte for byte.
void mxencd(const void* src, void* dst, int32_t n);
// hdr holds at least nh words: type code in words 1-2, ND in word 4.
void mxwalc(std::string_view name, int32_t nh, std::span<const int32_t> hdr, int32_t& ia);
// Stores the first 4*ND characters of text (blanks where text is shorter).
void mxalch(std::string_view name, int32_t nchar, std::string_view text);
void mxalis(std::string_view name, int32_t ival);
void mxalss(std::string_view name, float sval);
void mxalls(std::string_view name, double dval);
void mxalia(std::string_view name, int32_t n, int32_t& iadr);
void mxalsa(std::string_view name, int32_t n, int32_t& iadr);
void mxalla(std::string_view name, int32_t n, int32_t& iadr);
void mxwcnd();

// ------------------------------------------------------------ typed access

void mxgtis(std::string_view name, int32_t& ival);
void mxgtss(std::string_view name, float& sval);
void mxgtls(std::string_view name, double& dval);
void mxgtie(std::string_view name, int32_t i, int32_t& ival);
void mxgtse(std::string_view name, int32_t i, float& sval);
void mxgtle(std::string_view name, int32_t i, double& dval);
void mxptis(std::string_view name, int32_t ival);
void mxptss(std::string_view name, float sval);
void mxptls(std::string_view name, double dval);
void mxptie(std::string_view name, int32_t i, int32_t ival);
void mxptse(std::string_view name, int32_t i, float sval);
void mxptle(std::string_view name, int32_t i, double dval);
// text is the caller's fixed-length field (its size is its length).
void mxgtch(std::string_view name, std::span<char> text);
void mxptch(std::string_view name, std::string_view text);
// type receives the 8-character type code; n = -1 for a non-array or an
// absent name.
void mxgtar(std::string_view name, int32_t& iadr, int32_t& n, std::string& type);
void mxgtad(std::string_view name, int32_t& iadr);

// What the directory knows of an object, without any report (a look-up like
// mxtgad). found is false for an absent name.
struct ObjectInfo {
  bool found = false;
  int32_t header = 0;  // header address
  int32_t data = 0;    // data address
  int32_t nh = 0;
  int32_t nd = 0;
  int32_t n = -1;      // element count for arrays, NCHAR for strings, else -1
  std::string type;    // 8 characters
};
ObjectInfo object_info(std::string_view name);

// ------------------------------------------------------------ saved-object file

// Reads every object of the saved-object file open on binary unit iunit.
void mxrstr(int32_t iunit);
// The record (counted from 1, three to an object: name, header, data) at
// which the last mxrstr stopped because it cannot belong to a saved-object
// file (error 16); 0 when it read the file to its end.
int64_t restore_damaged_record();
// Whether the file open on binary unit iunit can be a saved-object file:
// it is empty, or its first record is a whole name record (a length of at
// least 16, the payload, the same length again) with NH of 4 to 256 and ND
// of 0 or more, followed, when the file holds it, by a header record that
// begins with a known type code. Reads nothing into the store; leaves the
// unit at its start.
bool starts_saved_object_file(int32_t iunit);
// The saved-object file image of every live object, in work-area order.
void mxsave(std::vector<unsigned char>& out);

// ------------------------------------------------------------ monitor

void mxmona();
void mxmoni(std::string_view name);
void mxpfil(std::span<char> str);

}  // namespace store
