// The tokenizer: tokens from the lines of text levels (by character class,
// in place in the line buffer) and from token lists; expansion; tokens put
// back; the check of outer symbols with its recovery; the printing of token
// lists.
#include <cstddef>
#include <span>

#include "interp/input/input_stack.h"
#include "interp/interpreter.h"
#include "interp/numbers/fixed_point.h"
#include "interp/values/value_names.h"
#include "pool_strings.h"

namespace sv {

namespace {

namespace P = PoolString;

// A number written in the input must stay below this.
constexpr int32_t number_limit = 4096;
// Fraction digits beyond these are read but do not change the value.
constexpr int max_fraction_digits = 17;
// A parameter given as text is numbered like one given as a suffix, this
// much higher.
constexpr uint16_t text_param_shift = text_param_base - suffix_param_base;

// The limit of a token list printed inside a runaway report, below the
// context line width.
constexpr int32_t runaway_margin = 10;

bool is_digit_class(uint8_t c) { return c == DigitClass; }
// The digits are the only characters of their class.
bool is_digit(ASCIICode c) { return static_cast<uint8_t>(c - '0') < 10; }

}  // namespace

// --- read_token ----------------------------------------------------------------

// The symbol's equivalent; an outer symbol is checked against what the
// scanner is doing (false: the input was repaired, start again).
bool InputStack::take_symbol_meaning() {
  const SymbolTable& symbols = in_.symbols;
  const uint16_t command = symbols.sym_command(tok_sym);
  tok_mod = symbols.sym_meaning(tok_sym);
  tok_cmd = static_cast<CommandCode>(command);
  if (command < outer_mark) return true;
  if (!verify_outer_context()) return false;
  tok_cmd = static_cast<CommandCode>(command - outer_mark);
  return true;
}

// One token of the current token list; false when the level ended or an
// argument given as a suffix or text is now being read.
bool InputStack::take_list_token() {
  WordMemory& mem = in_.memory;
  const WordPtr p = current.level_pos;
  if (p == no_word) {
    pop_token_list();
    return false;
  }
  current.level_pos = mem.chain(p);
  if (p >= mem.high_start) {  // a symbolic node
    uint16_t s = mem.payload(p);
    if (s < expr_param_base) {
      tok_sym = s;
      return true;
    }
    if (s >= suffix_param_base) {
      if (s >= text_param_base) s = static_cast<uint16_t>(s - text_param_shift);
      push_token_list(argument(static_cast<uint16_t>(s - suffix_param_base)), ArgumentText);
      return false;
    }
    tok_cmd = CapsuleCmd;
    tok_mod = argument(static_cast<uint16_t>(s - expr_param_base));
    return true;
  }
  if (mem.role(p) == token_node_role) {
    tok_mod = mem.whole(static_cast<WordPtr>(p + 1));
    if (mem.kind(p) == known_number_kind) {
      tok_cmd = NumericConst;
    } else {
      tok_cmd = StringConst;
      in_.pool.add_string_ref(tok_mod);
    }
  } else {
    tok_cmd = CapsuleCmd;
    tok_mod = p;
  }
  return true;
}

// Argument `index` of the current token-list level. Lists are only built by
// the interpreter itself, so a reference past the arguments on the stack is
// an internal inconsistency, not something the input can cause.
WordPtr InputStack::argument(uint16_t index) {
  const int32_t k = current.level_end + index;
  if (k >= macro_arg_count) {
    // The error names the reference, as in "(VALUE3)".
    Printer& pr = in_.printer;
    const OutputTarget target = pr.target;
    pr.target = to_new_string;
    pr.emit_string(P::ParamValueMark);
    pr.emit_int(index);
    pr.emit_char(')');
    pr.target = target;
    in_.errors.internal_error(in_.pool.finish_string());
  }
  return macro_args[k];
}

// One token of the current line, by the class of its first character. The
// line ends with the end-of-line character, whose class stops every run.
// Blanks and runs, the commonest cases, are taken before the switch.
[[gnu::always_inline]] inline bool InputStack::scan_line_token() {
  const ASCIICode* const buf = line_buffer.data();
  const uint8_t* const kinds = char_kind.data();
  const ASCIICode* at = buf + current.level_pos;
  for (;;) {
    ASCIICode c = *at++;
    uint8_t kind = kinds[c];
    while (kind == SpaceClass) kind = kinds[c = *at++];
    if (kind >= LetterClass && kind < InvalidClass) {
      // A run of characters of one class (letters, or one of the classes of
      // special characters) is one symbol.
      // The name's sum for its hash is formed on the way.
      const ASCIICode* const start = at - 1;
      uint64_t sum = c;
      while (kinds[*at] == kind) sum = 2 * sum + *at++;
      const int32_t k = static_cast<int32_t>(start - buf), l = static_cast<int32_t>(at - start);
      current.level_pos = static_cast<uint16_t>(at - buf);
      SymbolTable& symbols = in_.symbols;
      tok_sym = l > 1 && l <= SymbolTable::name_sum_limit ? symbols.lookup_symbol(k, l, sum)
                                                          : symbols.lookup_symbol(k, l);
      return true;
    }
    const uint16_t k = static_cast<uint16_t>(at - buf);  // the position after c
    switch (kind) {
      case DigitClass:
        scan_number(k, c - '0');
        return true;
      case PeriodClass: {
        const uint8_t next = kinds[*at];
        if (is_digit_class(next)) {
          scan_number(static_cast<uint16_t>(k - 1), 0);
          return true;
        }
        if (next != PeriodClass) continue;  // a lone period is skipped
        const ASCIICode* const start = at - 1;
        while (kinds[*at] == PeriodClass) ++at;
        current.level_pos = static_cast<uint16_t>(at - buf);
        tok_sym = in_.symbols.lookup_symbol(static_cast<int32_t>(start - buf),
                                            static_cast<int32_t>(at - start));
        return true;
      }
      case QuoteClass:
        return scan_string(k);
      case CommaClass:
      case SemicolonClass:
      case LeftParenClass:
      case RightParenClass:
        current.level_pos = k;
        tok_sym = in_.symbols.lookup_symbol(k - 1, 1);
        return true;
      case CommentClass:
        current.level_pos = k;
        next_line();
        if (input_exhausted) {  // the stand-in main loop's end of input
          tok_cmd = FinishCmd;
          tok_mod = FinishOnly;
          return true;
        }
        return false;
      default:  // InvalidClass
        current.level_pos = k;
        invalid_character();
        return false;
    }
  }
}

void InputStack::read_token() {
  for (;;) {
    tok_sym = 0;
    const bool found = current.is_text() ? scan_line_token() : take_list_token();
    if (!found) continue;
    if (tok_sym == 0 || take_symbol_meaning()) return;
  }
}

void InputStack::scan_error(StrNumber message, std::initializer_list<StrNumber> help) {
  Errors& errors = in_.errors;
  errors.error_head(message);
  errors.set_help(help);
  errors.may_delete_tokens = false;
  errors.report_error();
  errors.may_delete_tokens = true;
}

void InputStack::invalid_character() {
  scan_error(P::InvalidCharacter, {P::HelpInvalidCharacter1, P::HelpInvalidCharacter2});
}

// A numeric constant: n is the value of the integer digits before k, or 0
// with k at the period that starts a fraction. Integer digits stop counting
// once n reaches the limit; the value then becomes the largest one allowed.
void InputStack::scan_number(uint16_t k, int32_t n) {
  const ASCIICode* const buf = line_buffer.data();
  const ASCIICode* at = buf + k;
  for (; is_digit(*at); ++at)
    if (n < number_limit) n = 10 * n + (*at - '0');
  Scaled f = 0;
  if (*at == '.' && is_digit(at[1])) {
    uint8_t digits[max_fraction_digits];
    std::size_t kept = 0;
    for (++at; is_digit(*at); ++at)
      if (kept < max_fraction_digits) digits[kept++] = static_cast<uint8_t>(*at - '0');
    f = scaled_from_digits(std::span<const uint8_t>(digits, kept));
    if (f == unity) {  // the fraction rounded up to a whole unit
      ++n;
      f = 0;
    }
  }
  current.level_pos = static_cast<uint16_t>(at - buf);
  Scaled value;
  if (n >= number_limit) {
    scan_error(P::NumberTooLarge, {P::HelpNumberTooLarge1, P::HelpNumberTooLarge2});
    value = largest_written_number;
  } else {
    value = n * unity + f;
  }
  tok_cmd = NumericConst;
  tok_mod = value;
}

// A string constant from the character after the opening quote at k - 1.
// It must end on its line: a quote just past the line's end stops the scan.
// False when the string was dropped.
bool InputStack::scan_string(uint16_t k) {
  const ASCIICode* buf = line_buffer.data();
  line_buffer[current.level_end + 1] = '"';
  uint16_t q = k;
  while (buf[q] != '"') ++q;
  if (q > current.level_end) {
    current.level_pos = current.level_end;
    scan_error(P::UnterminatedString, {P::HelpUnterminatedString1, P::HelpUnterminatedString2,
                                       P::HelpUnterminatedString3});
    return false;
  }
  current.level_pos = static_cast<uint16_t>(q + 1);
  if (q == k) {
    tok_mod = P::EmptyString;
  } else if (q == k + 1) {
    tok_mod = buf[k];  // a one-character string is that character's string
  } else {
    StringPool& pool = in_.pool;
    pool.ensure_pool_room(q - k);
    for (uint16_t j = k; j < q; ++j) pool.append_pool_char(buf[j]);
    tok_mod = pool.finish_string();
  }
  tok_cmd = StringConst;
  return true;
}

// --- Expansion -------------------------------------------------------------------

void InputStack::read_expanded_token() {
  read_token();
  if (tok_cmd > UserMacro) return;
  // Expansion may scan expressions: the current one is kept aside.
  const WordPtr kept = in_.values.stash_current();
  do {
    in_.expander.expand_command();
    read_token();
  } while (tok_cmd <= UserMacro);
  in_.values.unstash_current(kept);
}

// --- Tokens put back ---------------------------------------------------------------

WordPtr InputStack::token_from_current() {
  WordMemory& mem = in_.memory;
  if (tok_sym != 0) {
    const WordPtr p = mem.take_word();
    mem.set_payload(p, tok_sym);
    return p;
  }
  if (tok_cmd == CapsuleCmd) {
    // A copy of the capsule, made through the current expression, which
    // is kept meanwhile.
    Values& values = in_.values;
    const ValueType type = values.current_type;
    const int32_t value = values.current_value;
    values.copy_into_current(static_cast<WordPtr>(tok_mod));
    const WordPtr p = values.stash_current();
    mem.set_chain(p, no_word);
    values.current_type = type;
    values.current_value = value;
    return p;
  }
  const WordPtr p = mem.take_block(2);
  mem.set_role(p, token_node_role);
  mem.set_kind(p, tok_cmd == NumericConst ? known_number_kind : string_kind);
  mem.set_whole(static_cast<WordPtr>(p + 1), tok_mod);
  return p;
}

void InputStack::push_back_token() {
  const WordPtr p = token_from_current();
  while (!current.is_text() && current.level_pos == no_word) pop_token_list();
  push_back_list(p);
}

// --- Outer symbols -------------------------------------------------------------------

bool InputStack::verify_outer_context() {
  if (scanner_state == scan_plain) return true;
  Errors& errors = in_.errors;
  errors.may_delete_tokens = false;
  if (tok_sym != 0) {  // the outer symbol is read again after the repair
    const WordPtr p = in_.memory.take_word();
    in_.memory.set_payload(p, tok_sym);
    push_back_list(p);
  }
  outer_context_error();
  errors.may_delete_tokens = true;
  return false;
}

// The message for the construct that an outer symbol (tok_sym) or the end
// of a file (tok_sym 0) interrupted, and the insertion of the token that
// ends the construct.
void InputStack::outer_context_error() {
  Errors& errors = in_.errors;
  Printer& pr = in_.printer;
  SymbolTable& symbols = in_.symbols;
  const bool file_ended = tok_sym == 0;
  if (scanner_state == scan_skipping) {
    errors.error_head(P::IncompleteWhen);
    pr.emit_int(scanner_subject);
    errors.set_help({P::HelpIncompleteWhen1, P::HelpIncompleteWhen2,
                     file_ended ? P::HelpIncompleteWhenFileEnd : P::HelpIncompleteWhen3});
    tok_sym = locked_end_when;
    errors.error_and_insert();
    return;
  }
  report_runaway();
  errors.error_head(file_ended ? P::FileEndedWhile : P::ForbiddenSymbolMet);
  pr.emit_string(P::WhileScanning);
  errors.set_help({P::HelpRunaway1, P::HelpRunaway2, P::HelpRunaway3, P::HelpRunaway4});
  // help_texts[0] is the last line printed: it names what to check.
  switch (scanner_state) {
    case scan_flushing:
      pr.emit_string(P::ScanningStatement);
      errors.help_texts[0] = P::HelpRunawayFlushing;
      tok_sym = locked_semicolon;
      break;
    case scan_absorbing:
      pr.emit_string(P::ScanningTextArgument);
      errors.help_texts[0] = P::HelpRunawayArgument;
      if (scanner_subject == 0) {
        tok_sym = locked_end_block;
      } else {
        tok_sym = locked_right_delimiter;
        symbols.set_equivalent(locked_right_delimiter, CloseDelimiter,
                               static_cast<uint16_t>(scanner_subject));
      }
      break;
    case scan_variable_macro:
    case scan_operator_macro:
      pr.emit_string(P::ScanningDefinition);
      if (scanner_state == scan_operator_macro)
        pr.emit_string(symbols.sym_name(static_cast<Symbol>(scanner_subject)));
      else
        emit_variable_name(in_, static_cast<WordPtr>(scanner_subject));
      tok_sym = locked_end_macro;
      break;
    default:  // scan_loop_text
      pr.emit_string(P::ScanningLoopText);
      pr.emit_string(symbols.sym_name(static_cast<Symbol>(scanner_subject)));
      pr.emit_string(P::ScanningLoopTail);
      errors.help_texts[0] = P::HelpRunawayLoop;
      tok_sym = locked_end_loop;
      break;
  }
  errors.error_and_insert();
}

void InputStack::report_runaway() {
  if (scanner_state < scan_absorbing) return;
  Printer& pr = in_.printer;
  pr.start_line_with(P::RunawayIntro);
  switch (scanner_state) {
    case scan_absorbing:
      pr.emit_string(P::RunawayText);
      break;
    case scan_loop_text:
      pr.emit_string(P::RunawayLoop);
      break;
    default:
      pr.emit_string(P::RunawayDefinition);
      break;
  }
  pr.end_line();
  show_tokens(in_.memory.chain(second_scratch_head), no_word,
              in_.options.context_line_width - runaway_margin, 0);
}

// --- Printing token lists ---------------------------------------------------------------
//
// Tokens are printed so that they read back as the same tokens: two
// neighbours of the same class get a separator (a period between two
// words, which the tokenizer skips, a blank elsewhere), single-character
// symbols need none.

void InputStack::show_tokens(WordPtr p, WordPtr mark, int32_t limit, int32_t start_count) {
  Printer& pr = in_.printer;
  WordMemory& mem = in_.memory;
  pr.chars_printed = start_count;
  uint8_t previous = CommentClass;
  while (p != no_word && pr.chars_printed < limit) {
    if (p == mark) in_.errors.set_marks();
    if (p > mem.high_end) {
      pr.emit_string(P::TokenListDamaged);
      return;
    }
    previous = p >= mem.high_start ? show_symbol_node(mem.payload(p), previous)
                                   : show_value_node(p, previous);
    p = mem.chain(p);
  }
  if (p != no_word) pr.emit_string(P::TokenListCutOff);
}

// A symbolic node with payload s; returns the class printed last.
uint8_t InputStack::show_symbol_node(uint16_t s, uint8_t previous) {
  Printer& pr = in_.printer;
  if (s >= expr_param_base) {
    if (s < suffix_param_base) {
      pr.emit_string(P::ParamValueMark);
      pr.emit_int(s - expr_param_base);
    } else if (s < text_param_base) {
      pr.emit_string(P::ParamTailMark);
      pr.emit_int(s - suffix_param_base);
    } else {
      pr.emit_string(P::ParamTokensMark);
      pr.emit_int(s - text_param_base);
    }
    pr.emit_char(')');
    return RightParenClass;
  }
  if (s == 0) {  // the collective subscript "[]"
    if (previous == LeftBracketClass) pr.emit_char(' ');
    pr.emit_string(P::TokenCollectiveSubscript);
    return RightBracketClass;
  }
  const StringPool& pool = in_.pool;
  const StrNumber r = in_.symbols.sym_name(s);
  if (r < 0 || r >= pool.string_count) {
    pr.emit_string(P::TokenBadSymbolName);
    return previous;
  }
  const uint8_t kind =
      pool.length(r) > 0 ? char_kind[pool.pool_bytes[pool.string_start[r]]] : uint8_t{CommentClass};
  if (kind == previous) {
    if (kind == LetterClass)
      pr.emit_char('.');
    else if (kind < CommaClass || kind > RightParenClass)
      pr.emit_char(' ');
  }
  pr.emit_string(r);
  return kind;
}

// A two-word node: a constant of a token list, or a capsule.
uint8_t InputStack::show_value_node(WordPtr p, uint8_t previous) {
  Printer& pr = in_.printer;
  WordMemory& mem = in_.memory;
  const uint8_t kind = mem.kind(p);
  if (mem.role(p) == token_node_role) {
    const int32_t v = mem.whole(static_cast<WordPtr>(p + 1));
    if (kind == known_number_kind) {
      if (previous == DigitClass) pr.emit_char(' ');
      if (v >= 0) {
        pr.emit_scaled(v);
        return DigitClass;
      }
      if (previous == LeftBracketClass) pr.emit_char(' ');
      pr.emit_char('[');
      pr.emit_scaled(v);
      pr.emit_char(']');
      return RightBracketClass;
    }
    if (kind == string_kind) {
      pr.emit_char('"');
      pr.emit_string_safe(v);
      pr.emit_char('"');
      return QuoteClass;
    }
  } else if (mem.role(p) == capsule_node_role && kind >= 1 && kind <= 19) {
    in_.display.emit_capsule(p);
    return RightParenClass;
  }
  pr.emit_string(P::TokenBadNode);
  return previous;
}

}  // namespace sv
