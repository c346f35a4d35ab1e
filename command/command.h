// The command language: reading command lines, splitting them into words,
// and reading integers from words.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace command {

inline constexpr int kWordLen = 128;
using Word = std::array<char, kWordLen>;  // blank-padded

// Reads the next line of unit iunit that is not a comment into line
// (blank-padded, longer lines cut); iend = 1 at the end of input.
void cmdget(int32_t iunit, std::span<char> line, int32_t& iend);
// Reads like cmdget and also tells where the line stands and whether it
// was cut: lineno goes up by one for every line read, comment lines
// included, so that it ends as the number of the line returned when it
// starts as the number of the line before; over := 1 when the line holds a
// character other than a blank beyond the length of LINE (a carriage return
// that ends the line aside), 0 otherwise.
void cmdgtl(int32_t iunit, std::span<char> line, int32_t& iend, int64_t& lineno, int32_t& over);
// Blanks a carriage return that is the last character before the blanks
// that pad a line read with "(A)".
void drop_line_end_return(std::span<char> line);
// Splits line into its words 1..nw (words and lens hold at least nw
// entries); writes its message on unit 6 and returns early when the line
// holds fewer words or a quoted word is not closed. nw beyond the room of
// words or lens throws std::out_of_range before anything is written.
void cmdana(std::string_view line, std::span<Word> words, std::span<int32_t> lens, int32_t nw);
// Extracts the first word of str (see the command reference for the rules).
// A word longer than the field keeps the characters that fit (lw counts
// them) and is still consumed whole.
void cmdpwd(std::string_view str, std::span<char> word, int32_t& lw, int32_t& lused, int32_t& istat);
// Reads word k (1-based) as an integer; ierr = 1 when it is none. A k
// outside the word array throws std::out_of_range.
void cmdevi(std::span<const Word> words, std::span<const int32_t> lens, int32_t k, int32_t& ival,
            int32_t& ierr);
// Reads one integer from the whole of str; ierr = 1 on failure, ival kept.
void cmdsri(std::string_view str, int32_t& ival, int32_t& ierr);

// The first len characters of a word.
inline std::string_view word_text(const Word& w, int32_t len) {
  if (len < 0) len = 0;
  if (len > kWordLen) len = kWordLen;
  return std::string_view(w.data(), static_cast<size_t>(len));
}

}  // namespace command
