// Splitting a command line into words: blanks and commas separate words, an
// apostrophe opens a quoted word that may hold them.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "command/command.h"
#include "layout/layout.h"

namespace command {

namespace {

bool is_separator(char ch) { return ch == ' ' || ch == ','; }

// The one-line message of cmdana on the listing (the leading blank of the
// text is the line's first character).
void cmdana_message(std::string_view text) {
  static const layout::Format kMessage("(' ERROR IN CMDANA :',A)");
  layout::write(layout::kStdout, kMessage, {layout::A(text)});
}

}  // namespace

// Positions are 1-based as seen by the caller (lused). A word longer than
// the field it goes into keeps the characters that fit and lw counts only
// those; the rest of the word is still consumed, so the next search starts
// behind it as usual.
void cmdpwd(std::string_view str, std::span<char> word, int32_t& lw, int32_t& lused, int32_t& istat) {
  const int64_t ls = static_cast<int64_t>(str.size());
  lw = 0;
  for (char& ch : word) ch = ' ';
  bool quoted = false;
  int64_t i = 1;
  auto at = [&](int64_t pos) { return str[static_cast<size_t>(pos - 1)]; };
  auto append = [&](char ch) {
    if (static_cast<size_t>(lw) < word.size()) {
      word[static_cast<size_t>(lw)] = ch;
      ++lw;
    }
  };

  while (i <= ls && is_separator(at(i))) ++i;
  if (i <= ls) {
    if (at(i) == '\'') {
      quoted = true;
      ++i;
    }
    while (i <= ls) {
      const char ch = at(i);
      if (quoted) {
        if (i < ls && ch == '\'' && at(i + 1) == '\'') {
          append('\'');
          i += 2;
        } else if (ch == '\'') {
          lused = static_cast<int32_t>(i + 1);
          istat = 0;
          return;
        } else {
          append(ch);
          ++i;
        }
      } else if (is_separator(ch)) {
        lused = static_cast<int32_t>(i + 1);
        istat = 0;
        return;
      } else {
        append(ch);
        ++i;
      }
    }
  }
  // The end of str was reached.
  lused = static_cast<int32_t>(i);
  if (quoted) {
    istat = 2;
  } else {
    istat = lw == 0 ? 1 : 0;
  }
}

// Each word is searched from where the previous one ended; a missing word or
// an unclosed quote ends the split with a message, leaving later words
// untouched. Asking for more words than the arrays hold is a caller fault and
// throws before anything is written.
void cmdana(std::string_view line, std::span<Word> words, std::span<int32_t> lens, int32_t nw) {
  if (nw > 0 && (static_cast<size_t>(nw) > words.size() || static_cast<size_t>(nw) > lens.size())) {
    throw std::out_of_range("cmdana: " + std::to_string(nw) + " words asked, room for " +
                            std::to_string(words.size() < lens.size() ? words.size() : lens.size()));
  }
  int64_t pos = 1;
  for (int32_t k = 1; k <= nw; ++k) {
    const std::string_view rest = line.substr(static_cast<size_t>(pos - 1));
    int32_t lused = 0;
    int32_t istat = 0;
    Word& w = words[static_cast<size_t>(k - 1)];
    cmdpwd(rest, std::span<char>(w.data(), w.size()), lens[static_cast<size_t>(k - 1)], lused, istat);
    if (istat == 2) {
      cmdana_message("STRING WITHOUT END");
      return;
    }
    if (istat == 1) {
      cmdana_message("END OF LINE");
      return;
    }
    pos = pos + lused - 1;
  }
}

}  // namespace command
