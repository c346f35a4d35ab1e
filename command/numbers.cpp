// Reading integers from command words through a list-directed read of the
// word's characters.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "command/command.h"
#include "layout/layout.h"

namespace command {

// The read goes into a copy, so a failed read can never leave a partial
// value behind: on an error, and on an empty value ("5*", a leading comma or
// slash), ival keeps what it held.
void cmdsri(std::string_view str, int32_t& ival, int32_t& ierr) {
  ierr = 0;
  int32_t value = ival;
  const layout::Status st =
      layout::read_list(str, {layout::IOut(value)}, layout::Want{.error = true, .end = true});
  if (st != layout::Status::Ok) {
    ierr = 1;
    return;
  }
  ival = value;
}

// k counts from 1 and must name one of the words; a word's length is taken
// within 0..128, so a word of length 0 reads as an empty text.
void cmdevi(std::span<const Word> words, std::span<const int32_t> lens, int32_t k, int32_t& ival,
            int32_t& ierr) {
  if (k < 1 || static_cast<size_t>(k) > words.size() || static_cast<size_t>(k) > lens.size()) {
    throw std::out_of_range("cmdevi: word " + std::to_string(k) + " outside the word array");
  }
  const size_t at = static_cast<size_t>(k - 1);
  cmdsri(word_text(words[at], lens[at]), ival, ierr);
}

}  // namespace command
