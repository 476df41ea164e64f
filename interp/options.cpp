// Option texts: "-" or "/" followed by a letter, some with an argument.
#include "interp/options.h"

#include <algorithm>
#include <cctype>

#include "interp/text/string_pool.h"
#include "pool_strings.h"

namespace sv {

// Turns option words into fields of Options and gathers the remaining arguments into the first
// line of input. read_command_line hands SVOPT and then the arguments, one by one, to
// parse_options, which makes a fresh OptionReader for each text. The reader's position only moves
// forward, and each setting is stored as soon as its option is accepted, so settings made before
// an invalid option stay. The OptionText that comes back decides whether the next argument is read
// as options too.
uint32_t smallest_pool_size() {
  return StringPool::printable_forms_size + PoolString::pool_file_characters +
         StringPool::run_time_reserve;
}

namespace {

class OptionReader {
 public:
  OptionReader(Options& options, std::string_view text, std::FILE* terminal, bool environment)
      : opt_(options), text_(text), terminal_(terminal), environment_(environment) {}

  OptionText read() {
    bool any = false;
    for (;;) {
      while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
      // An empty or blank text ends here too, so an empty argument met among the options is passed
      // over and does not start the first line.
      if (pos_ >= text_.size()) return OptionText::AllOptions;
      char c = text_[pos_];
      if (c != '-' && c != '/') {
        // Only a text that begins with a non-option word is a first line; "-n foo" given as one
        // argument is invalid.
        if (!any) return OptionText::FirstLine;
        // In SVOPT a word that is not an option ends the reading quietly.
        if (environment_) return OptionText::AllOptions;
        // start_ still marks the option before the stray word, so for "-n foo" the report shows
        // "-n foo", not just "foo".
        return invalid();
      }
      start_ = pos_++;
      if (pos_ >= text_.size()) return invalid();
      // No space is needed between options: "-n-i" sets both.
      if (!one_option()) return invalid();
      any = true;
    }
  }

 private:
  bool one_option() {
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_++])));
    switch (letter) {
      case '8': opt_.eight_bit_input = true; return true;
      // b, n, s and e share one field (0 to 3), so the last one read wins.
      case 'b': opt_.mode_option = 0; return true;
      case 'd': opt_.no_expanded_memory = true; return true;
      case 'e': opt_.mode_option = 3; return true;
      case 'i': opt_.ini_mode = true; return true;
      case 'n': opt_.mode_option = 1; return true;
      case 'o': opt_.eight_bit_printable = true; return true;
      case 's': opt_.mode_option = 2; return true;
      case 'v':
        opt_.identify_requested = true;
        std::fprintf(terminal_, "%s\n", identification_line);
        return true;
      case 'a': {
        std::string name;
        if (!word_argument(name)) return false;
        opt_.edit_command_file = name;
        return true;
      }
      case 'g': {
        std::string name;
        if (!word_argument(name) || name.size() != 1) return false;
        char g = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        if (g != 'c' && g != 'e' && g != 'h' && g != 'v') return false;
        opt_.screen_adapter = g;
        return true;
      }
      case 'm': {
        if (!follows("p")) return false;
        uint32_t n;
        // A missing number raises the hint as well; the old pool size is kept in either case.
        if (!number_argument(n) || n < smallest_pool_size() || n > largest_pool_size) {
          pool_range_hint_ = true;
          return false;
        }
        opt_.pool_size = n;
        return true;
      }
      case 'p': {
        std::string name;
        // "-pv=C" gives 'c'. Spaces are not skipped before the argument, so "-pv C" fails with an
        // empty word.
        if (!follows("v") || !word_argument(name) || name.size() != 1 ||
            !std::isalpha(static_cast<unsigned char>(name[0])))
          return false;
        opt_.home_drive = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        return true;
      }
      case 't':
        if (!follows("rap")) return false;
        opt_.test_mode = true;
        opt_.context_line_width = 64;
        opt_.context_half_width = 32;
        opt_.max_line_length = 72;
        opt_.screen_width = 100;
        opt_.screen_depth = 200;
        return true;
      default: return false;
    }
  }

  // The exact letters `rest` follow (case matters).
  bool follows(std::string_view rest) {
    // pos_ never passes the end of the text, which substr requires; a text too short simply
    // compares unequal.
    if (text_.substr(pos_, rest.size()) != rest) return false;
    pos_ += rest.size();
    return true;
  }

  // At most one colon and then one equals sign: ":=" is passed whole, but in "=:" the colon
  // becomes part of the argument.
  void skip_separators() {
    if (pos_ < text_.size() && text_[pos_] == ':') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '=') ++pos_;
  }

  bool number_argument(uint32_t& n) {
    skip_separators();
    size_t first = pos_;
    uint64_t value = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      // Growth stops at seven digits, so the value stays below 10000000 and the cast loses
      // nothing, yet it remains above the largest pool size: 70000000000 is kept as 7000000 and
      // refused. The remaining digits are still consumed.
      if (value < 1000000) value = value * 10 + static_cast<uint64_t>(text_[pos_] - '0');
      ++pos_;
    }
    n = static_cast<uint32_t>(value);
    return pos_ > first;
  }

  // A slash ends the word but a hyphen does not: "-a=foo/n" gives "foo" and then option n, while
  // "-a=foo-n" gives "foo-n".
  bool word_argument(std::string& word) {
    skip_separators();
    size_t first = pos_;
    while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '/') ++pos_;
    word = std::string(text_.substr(first, pos_ - first));
    return !word.empty() && word.size() <= max_option_text;
  }

  OptionText invalid() {
    std::fprintf(terminal_, "\n--- Invalid command line option: %.*s\n",
                 static_cast<int>(text_.size() - start_), text_.data() + start_);
    if (pool_range_hint_)
      std::fprintf(terminal_, "(-mp takes a pool size from %u to %u.)\n", smallest_pool_size(),
                   largest_pool_size);
    return OptionText::Invalid;
  }

  Options& opt_;
  std::string_view text_;
  std::FILE* terminal_;
  bool environment_;
  size_t pos_ = 0;
  size_t start_ = 0;  // where the option being read began
  bool pool_range_hint_ = false;  // a pool size out of range was given
};

}  // namespace

OptionText parse_options(Options& options, std::string_view text, std::FILE* terminal,
                         bool environment) {
  return OptionReader(options, text, terminal, environment).read();
}

void read_command_line(Options& options, const char* svopt, int argc, char** argv,
                       std::FILE* terminal) {
  // SVOPT comes first so that arguments override it: -s replaces a mode set by -b there. Options
  // only switch flags on, so no argument can clear one.
  if (svopt) {
    // A word of SVOPT that is not an option ends its reading; an invalid
    // option is reported. Neither affects the arguments.
    parse_options(options, svopt, terminal, true);
  }
  int first_line_arg = argc;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.size() > max_option_text) {
      // Skipped unread, as the rule for arguments says; but not silently,
      // or a long first line would vanish into a prompt for another.
      std::fprintf(terminal,
                   "\n--- Command line argument skipped: it has %zu characters, more than %zu.\n"
                   "(A longer first line can be put in a file and the file named.)\n",
                   arg.size(), max_option_text);
      continue;
    }
    OptionText kind = parse_options(options, arg, terminal);
    if (kind == OptionText::AllOptions) continue;
    // An invalid argument is dropped and ends the option reading; what follows is first-line text
    // even if it looks like an option.
    first_line_arg = kind == OptionText::FirstLine ? i : i + 1;
    break;
  }
  std::string line;
  bool taken = false;
  for (int i = first_line_arg; i < argc; ++i) {
    std::string_view arg = argv[i];
    // The joining space counts: after 100 characters an argument of 27 just fits (128), one of 28
    // does not.
    size_t needed = line.size() + (taken ? 1 : 0) + arg.size();
    if (needed > max_option_text) {
      std::fprintf(terminal,
                   "\n--- Command line cut: the first line would pass %zu characters; the "
                   "arguments from \"%.*s\" on are dropped.\n",
                   max_option_text, static_cast<int>(std::min<size_t>(arg.size(), 20)), arg.data());
      // Stopping here, rather than trying shorter arguments further on, keeps the line an unbroken
      // run of the arguments.
      break;
    }
    if (taken) line += ' ';
    line += arg;
    // A flag rather than a test of line, because an empty argument after an invalid option still
    // makes a pending, empty first line.
    taken = true;
  }
  options.command_line_text = line;
  options.first_line_pending = taken;
}

}  // namespace sv
