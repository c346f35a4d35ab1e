// The layout compiler: turns a layout text into its step list once, so that
// writes and reads only walk the steps.
//
// Notation: "(" items ")" with items separated by commas (a comma may be
// left out); blanks outside text items are ignored, letters may be in either
// case, and everything after the matching closing parenthesis is ignored.
#include <cctype>
#include <climits>

#include "layout/internal.h"

namespace layout {

namespace {

// Recursive-descent parser that makes one pass over the text and appends steps to the caller's
// Compiled. run handles the outer parentheses, and items reads one group and calls itself for
// nested ones. data and text_item handle the longer items. The methods share the read position i_
// and the tally count_, and a false return from any of them ends the whole parse.
class Parser {
 public:
  Parser(std::string_view text, Compiled& out) : s_(text), out_(out) {}

  bool run(bool* too_complicated) {
    skip_blanks();
    if (!eat('(')) return false;
    count_ = 2;  // the outer parentheses
    int last_top_group = -1;
    if (!items(0, &last_top_group)) {
      // Only the nesting check sets overflow_, so a plain syntax error leaves the caller's flag
      // false.
      if (overflow_ && too_complicated) *too_complicated = true;
      return false;
    }
    // Index of the last top-level group's GroupStart, or 0 without one. "(I3,2(F5.1,X),A)" gives
    // Data, GroupStart, Data, Move, GroupEnd, Data, so revert is 1.
    out_.revert = last_top_group >= 0 ? last_top_group : 0;
    // Flat items are not checked while parsing, so the total is tested here. For the example above
    // it is 2+2+3+2+1+2 = 12.
    if (count_ > kMaxSteps) {
      if (too_complicated) *too_complicated = true;
      return false;
    }
    return true;
  }

 private:
  void skip_blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  // Next non-blank character in upper case without consuming it, or -1 at the end. Going through
  // unsigned char keeps bytes above 127 from being mistaken for -1.
  int peek_up() {
    skip_blanks();
    if (i_ >= s_.size()) return -1;
    return std::toupper(static_cast<unsigned char>(s_[i_]));
  }
  bool eat(char c) {
    if (peek_up() == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool at_digit() {
    skip_blanks();
    return i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]));
  }
  // Unsigned number, blanks between digits ignored; false on overflow.
  bool number(int32_t& v) {
    if (!at_digit()) return false;
    int64_t n = 0;
    // at_digit skips blanks on each turn, so "I5 2X" reads as I52 followed by X; a comma is needed
    // to keep the numbers apart.
    while (at_digit()) {
      n = n * 10 + (s_[i_] - '0');
      // n is at most INT32_MAX before each multiplication, so the 64-bit product cannot overflow.
      // On failure v stays untouched.
      if (n > INT32_MAX) return false;
      ++i_;
    }
    v = static_cast<int32_t>(n);
    return true;
  }

  bool overflow_ = false;

  // The reference is good only until the next step is appended, since the vector may reallocate.
  Step& add(Op op) {
    out_.steps.push_back(Step{});
    out_.steps.back().op = op;
    return out_.steps.back();
  }

  // Expects the opening quote to be consumed already. Characters are read raw, so blanks and case
  // survive, and a doubled quote stands for one: 'it''s' stores four characters. Text without a
  // closing quote fails.
  bool text_item(char quote) {
    Step& st = add(Op::Text);
    st.arg = static_cast<int32_t>(out_.texts.size());
    for (;;) {
      if (i_ >= s_.size()) return false;
      char c = s_[i_++];
      if (c == quote) {
        if (i_ < s_.size() && s_[i_] == quote) {
          out_.texts.push_back(quote);
          ++i_;
          continue;
        }
        break;
      }
      out_.texts.push_back(c);
    }
    out_.steps.back().len = static_cast<int32_t>(out_.texts.size()) - out_.steps.back().arg;
    ++count_;
    return true;
  }

  // c is the letter peeked by items and not yet consumed. The repeat count is kept in the single
  // step instead of being expanded.
  bool data(int c, int32_t repeat) {
    Step st;
    st.op = Op::Data;
    st.repeat = repeat;
    switch (c) {
      case 'I': st.desc = Desc::I; break;
      case 'F': st.desc = Desc::F; break;
      case 'E': st.desc = Desc::E; break;
      case 'D': st.desc = Desc::D; break;
      case 'G': st.desc = Desc::G; break;
      case 'A': st.desc = Desc::A; break;
      case 'L': st.desc = Desc::L; break;
      case 'O': st.desc = Desc::O; break;
      case 'Z': st.desc = Desc::Z; break;
      default: return false;
    }
    ++i_;
    // A is the one descriptor whose width may be absent; has_w records which form was used.
    if (st.desc == Desc::A) {
      if (at_digit()) {
        if (!number(st.w) || st.w < 1) return false;
        st.has_w = true;
      }
    } else {
      if (!number(st.w) || st.w < 1) return false;
      st.has_w = true;
      const bool needs_d = st.desc == Desc::F || st.desc == Desc::E || st.desc == Desc::D ||
                           st.desc == Desc::G;
      const bool takes_m = st.desc == Desc::I || st.desc == Desc::O || st.desc == Desc::Z;
      if (needs_d) {
        if (!eat('.') || !number(st.d)) return false;
        // "E12.4E3" gives w 12, d 4, e 3. An E right after the digits is always taken as this
        // exponent part, so a following E item needs a comma.
        if ((st.desc == Desc::E || st.desc == Desc::G) && peek_up() == 'E') {
          ++i_;
          if (!number(st.e) || st.e < 1) return false;
          st.has_e = true;
        }
      } else if (takes_m && eat('.')) {
        if (!number(st.d)) return false;
        // The minimum digit count shares field d with the decimals; has_m tells that it was given.
        st.has_m = true;
      }
    }
    out_.steps.push_back(st);
    out_.has_data = true;
    count_ += 2;
    return true;
  }

  // Items up to the closing parenthesis of the current group.
  bool items(int depth, int* last_top_group) {
    for (;;) {
      int c = peek_up();
      if (c < 0) return false;
      if (c == ')') {
        ++i_;
        return true;
      }
      if (c == ',') {
        ++i_;
        continue;
      }
      if (c == '\'' || c == '"') {
        ++i_;
        if (!text_item(static_cast<char>(c))) return false;
        continue;
      }
      bool has_num = false;
      bool negative = false;
      int32_t n = 1;
      if (c == '+' || c == '-') {
        negative = c == '-';
        ++i_;
        if (!number(n)) {
          // A sign must be followed by the scale factor's digits.
          return false;
        }
        // A sign is accepted only before a scale factor, so "-2X" is refused. The P itself is
        // consumed in the switch below.
        if (peek_up() != 'P') return false;
        has_num = true;
      } else if (at_digit()) {
        if (!number(n)) return false;
        has_num = true;
      }
      c = peek_up();
      if (c < 0) return false;
      switch (c) {
        case 'P':
          ++i_;
          add(Op::Scale).arg = negative ? -n : n;
          ++count_;
          continue;
        case 'H': {
          if (!has_num || n < 1) return false;
          ++i_;
          // The n characters after H are taken verbatim, including quotes and parentheses, so the
          // length is checked first.
          if (s_.size() - i_ < static_cast<size_t>(n)) return false;
          Step& st = add(Op::Text);
          st.arg = static_cast<int32_t>(out_.texts.size());
          st.len = n;
          out_.texts.append(s_.substr(i_, static_cast<size_t>(n)));
          i_ += static_cast<size_t>(n);
          ++count_;
          continue;
        }
        case 'X':
          ++i_;
          add(Op::Move).arg = n;
          ++count_;
          continue;
        case '/':
          if (has_num && n < 1) return false;
          ++i_;
          for (int32_t k = 0; k < n; ++k) {
            add(Op::Slash);
            ++count_;
            // Stops a huge count such as "999999999/" from filling memory. The tally is already
            // over the limit, so run rejects the layout later.
            if (count_ > kMaxSteps + 1) break;
          }
          continue;
        case '(': {
          if (has_num && n < 1) return false;
          ++i_;
          // Kept as an index because parsing the body may reallocate the steps. Start and end then
          // hold each other's index in arg.
          const int start = static_cast<int>(out_.steps.size());
          if (depth == 0) *last_top_group = start;
          add(Op::GroupStart).repeat = n;
          count_ += 3;
          // Deeper nesting than the step limit allows is refused before
          // it is parsed.
          if (count_ > kMaxSteps) {
            overflow_ = true;
            return false;
          }
          if (!items(depth + 1, last_top_group)) return false;
          const int end = static_cast<int>(out_.steps.size());
          add(Op::GroupEnd).arg = start;
          out_.steps[static_cast<size_t>(start)].arg = end;
          // A nested group must not move the reversion point.
          if (depth == 0) *last_top_group = start;
          continue;
        }
        default:
          break;
      }
      if (has_num && n < 1) return false;
      if (c == 'I' || c == 'F' || c == 'E' || c == 'D' || c == 'G' || c == 'A' || c == 'L' ||
          c == 'O' || c == 'Z') {
        if (!data(c, n)) return false;
        continue;
      }
      // The remaining items take no leading number.
      if (has_num) return false;
      ++i_;
      switch (c) {
        case ':':
          add(Op::Colon);
          break;
        case '$':
          add(Op::Dollar);
          break;
        case 'T': {
          int c2 = peek_up();
          Op op = Op::MoveTo;
          if (c2 == 'L') {
            op = Op::MoveLeft;
            ++i_;
          } else if (c2 == 'R') {
            // TRn yields the same step as nX, while plain Tn is an absolute position and must be
            // at least 1.
            op = Op::Move;
            ++i_;
          }
          int32_t v = 0;
          if (!number(v)) return false;
          if (op == Op::MoveTo && v < 1) return false;
          add(op).arg = v;
          break;
        }
        case 'S': {
          int c2 = peek_up();
          if (c2 == 'P') {
            ++i_;
            add(Op::SignPlus);
          } else {
            // S and SS both produce SignDefault.
            if (c2 == 'S') ++i_;
            add(Op::SignDefault);
          }
          break;
        }
        case 'B': {
          int c2 = peek_up();
          if (c2 == 'N') {
            add(Op::BlankNull);
          } else if (c2 == 'Z') {
            add(Op::BlankZero);
          } else {
            return false;
          }
          ++i_;
          break;
        }
        default:
          return false;
      }
      // Counts the simple items of this switch; the branches above that continue have done their
      // own counting.
      ++count_;
    }
  }

  std::string_view s_;
  Compiled& out_;
  size_t i_ = 0;
  int count_ = 0;
};

}  // namespace

// Returns false with out emptied on failure, so a partial step list never reaches the caller.
// too_complicated may be null; otherwise it is true only when the step limit caused the refusal.
bool compile_layout(std::string_view text, Compiled& out, bool* too_complicated) {
  if (too_complicated) *too_complicated = false;
  out = Compiled{};
  Parser p(text, out);
  if (!p.run(too_complicated)) {
    out = Compiled{};
    return false;
  }
  return true;
}

}  // namespace layout
