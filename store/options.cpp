// The one option of both programs, --work WORDS: the room of the work area
// for the run, read from the program's arguments and set aside before the
// store is cleared.
#include <charconv>
#include <cstdio>
#include <string>

#include "store/store.h"

namespace store {

namespace {

// The line is put together first and written with one call, then flushed, so it appears before the
// program ends.
void complain(std::string_view program, const std::string& text) {
  const std::string line = std::string(program) + ": " + text + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

std::string accepted() {
  return "--work takes a whole number of words from " + std::to_string(kMinWorkWords) + " to " +
         std::to_string(kMaxWorkWords) + " (without the option the work area holds " + std::to_string(kWorkWords) +
         " words)";
}

}  // namespace

// Makes control characters visible in caret form so that an echoed argument cannot upset the
// terminal: a tab (0x09) becomes ^I, since 0x09 + 0x40 is 'I', and 0x7f becomes ^?. Bytes from
// 0x80 up are copied as they are.
std::string visible_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += '^';
      out += u == 0x7f ? '?' : static_cast<char>(u + 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

// Leaves `words` unchanged unless the whole text is a number within the limits.
bool parse_work_words(std::string_view text, int32_t& words) {
  if (text.empty() || text.size() > 12) return false;
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so the end test is what rejects "100k".
  // It would also take a leading minus, hence the sign test.
  if (ec != std::errc() || end != text.data() + text.size() || text[0] == '-' || text[0] == '+') return false;
  if (v < kMinWorkWords || v > kMaxWorkWords) return false;
  words = static_cast<int32_t>(v);
  return true;
}

bool take_work_option(int argc, char** argv, std::string_view program, int32_t& words) {
  // The default stands when the option is absent, and it goes through the same set_work_room call
  // below.
  words = kWorkWords;
  bool seen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    std::string_view value;
    if (arg == "--work") {
      if (i + 1 >= argc) {
        complain(program, "--work needs a value: " + accepted());
        return false;
      }
      // The next argument is taken as the value whatever it looks like; if it is another option,
      // parse_work_words rejects it.
      value = argv[++i];
    } else if (arg.starts_with("--work=")) {
      value = arg.substr(7);
    } else {
      complain(program, "unknown argument '" + visible_text(arg) + "'; the only option is --work WORDS, and " +
                            std::string(program) + " reads its commands from standard input");
      return false;
    }
    // A repeat is refused even when both values are the same.
    if (seen) {
      complain(program, "--work is given more than once");
      return false;
    }
    seen = true;
    if (!parse_work_words(value, words)) {
      complain(program, "bad --work value '" + visible_text(value) + "': " + accepted());
      return false;
    }
  }
  // Memory is set aside only after every argument has passed. This does not raise the store's
  // capacity, so mxtclr has to follow before the room can be used.
  if (!set_work_room(words)) {
    complain(program, "cannot set aside " + std::to_string(words) + " words (" +
                          std::to_string((static_cast<int64_t>(words) * 4 + (1 << 20) - 1) >> 20) +
                          " MiB) of memory for the work area; give a smaller --work");
    return false;
  }
  return true;
}

}  // namespace store
