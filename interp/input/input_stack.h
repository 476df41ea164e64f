// The input stack: where the scanner's characters and tokens come from. It
// owns the line buffer (every text line of every level, stacked), the stack
// of input levels with the current level, the streams of the open input
// files and their line numbers, the reading of lines from files and from the
// terminal, the pause that lets the user edit each line, and the scanner's
// state and current token, and the tokenizer that turns lines and token lists
// into tokens (tokenizer.cpp): character classes, numbers, strings, runs of
// symbols, tokens put back or inserted, the check of outer symbols, and the
// printing of token lists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "interp/types.h"
#include "platform/dos/runtime.h"

namespace sv {

class Interpreter;

// What kind of input a level reads: 0 the terminal, 1-6 the number of a
// file level, 7-12 token lists.
enum LevelKind : uint8_t {
  TerminalLevel = 0,
  FirstFileLevel = 1,
  LastFileLevel = 6,
  ForeverLoopText = 7,  // a loop text that repeats forever
  LoopText = 8,
  ArgumentText = 9,     // a macro argument given as text
  BackedUpToken = 10,   // a token put back
  InsertedTokens = 11,  // a token list inserted (error recovery)
  MacroBody = 12,
};

// The classes of characters: what a character starts in a line.
enum CharClass : uint8_t {
  DigitClass = 0,
  PeriodClass = 1,
  SpaceClass = 2,    // blank, tab, form feed: skipped
  CommentClass = 3,  // "%": the rest of the line is skipped (also the line end)
  QuoteClass = 4,
  CommaClass = 5,  // 5-8: single-character symbols
  SemicolonClass = 6,
  LeftParenClass = 7,
  RightParenClass = 8,
  LetterClass = 9,  // 9-19: runs of one class form a symbol
  LeftBracketClass = 17,
  RightBracketClass = 18,
  InvalidClass = 20,
};

// Parameter references in macro bodies and loop texts: a symbolic token
// node whose payload is one of these plus the parameter's number from 0.
inline constexpr uint16_t expr_param_base = 2370;    // an argument given as an expression
inline constexpr uint16_t suffix_param_base = 2520;  // given as a suffix
inline constexpr uint16_t text_param_base = 2670;    // given as text

// A two-word token node (a constant in a token list) has this role byte and
// the kind byte of a known number or of a string.
inline constexpr NodeRole token_node_role = 12;
inline constexpr NodeRole capsule_node_role = 11;
inline constexpr ValueType known_number_kind = 16;
inline constexpr ValueType string_kind = 4;

// An argument on the stack whose chain is this holds a capsule (a value),
// not a token list.
inline constexpr WordPtr capsule_argument_mark = 1;

// The largest value below 4096, which replaces a number written too large.
inline constexpr Scaled largest_written_number = 268435455;

// The level_name of a text level that is not a file: 0 the terminal, 1 a
// line inserted during error recovery, 2 a string scanned as tokens. Larger
// values are the names of input files.
inline constexpr StrNumber terminal_name = 0;
inline constexpr StrNumber inserted_line_name = 1;
inline constexpr StrNumber scanned_string_name = 2;

// What the scanner is doing, for the check of outer symbols and the report
// of runaway text.
enum ScannerState : uint8_t {
  scan_plain = 0,
  scan_skipping = 1,        // a skipped conditional branch
  scan_flushing = 2,        // tokens thrown away after an error
  scan_absorbing = 3,       // a delimited argument or a group text
  scan_variable_macro = 4,  // a macro definition attached to a variable
  scan_operator_macro = 5,  // a macro definition of a symbol
  scan_loop_text = 6,
};

// One level of the input stack. Text levels: level_start and level_end
// delimit the line in line_buffer (the end position holds the end-of-line
// character), level_pos is the next character. Token-list levels:
// level_start is the list, level_pos the next node (no_word at the end),
// level_end the position in macro_args where this level's arguments begin.
struct InputLevel {
  uint8_t level_kind = TerminalLevel;
  uint16_t level_start = 0;
  uint16_t level_pos = 0;
  uint16_t level_end = 0;
  StrNumber level_name = terminal_name;

  bool is_text() const { return level_kind <= LastFileLevel; }
};

class InputStack {
 public:
  static constexpr int buf_size = 500;                   // the line buffer
  static constexpr int stack_size = 30;                  // input levels below the current one
  static constexpr int max_in_open = 6;                  // file levels
  static constexpr int max_macro_args = 150;             // arguments of the macros being expanded
  static constexpr std::size_t terminal_line_max = 128;  // characters of a typed line
  static constexpr ASCIICode end_line_char = 37;         // "%", put at every line end
  static constexpr ASCIICode end_of_terminal = 26;       // a typed code 26 ends the input

  explicit InputStack(Interpreter& in) : in_(in) {}

  // --- Start-up ------------------------------------------------------------
  // The character classes and the empty input state: no levels, no files,
  // no arguments, line number 0, the terminal as the current level.
  void init_input();
  // The greeting's first line: "**" and the command line's text if it is
  // pending, else a line typed at the terminal, until one holds something.
  // The current level then holds the line, level_pos at its first non-blank
  // character, and the free part of the buffer starts after it. False (after
  // the message) when the terminal input ends.
  bool get_first_line();
  // Where typed lines come from; by default the keyboard. Tests give their
  // own lines.
  std::function<bool(std::string& line, std::size_t max)> console_reader;

  // --- The stack -----------------------------------------------------------
  // Saves the current level on the stack (the capacity error past 30).
  void push_level();
  // The current level becomes the one on top of the stack.
  void pop_level();
  // A new current level reading the token list p.
  void push_token_list(WordPtr p, LevelKind kind);
  // Ends the current token-list level and releases what it holds.
  void pop_token_list();
  // The level at the bottom (the terminal), wherever the current one is.
  const InputLevel& bottom_level() const { return input_depth > 0 ? input_levels[0] : current; }

  // --- Text levels ---------------------------------------------------------
  // A new text level with an empty line at the free end of the buffer; its
  // level_name is 0 until a file is opened for it.
  void open_file_level();
  // Ends the current text level, giving its part of the buffer back and
  // closing its file.
  void close_file_level();
  // The stream of the current file level.
  dos::FileVar& current_file() { return input_files[current.level_kind]; }

  // Reads the next line of `file` into the buffer from buffer_first; its end
  // is buffer_last, trailing blanks dropped. False at the end of the file.
  bool read_file_line(dos::FileVar& file);
  // The same for a typed line; false when the terminal input has ended.
  bool read_terminal_line();
  // A typed line, echoed into the log; the end of the terminal input is a
  // fatal error.
  void terminal_input();
  // Prints s, then terminal_input.
  void prompt_input(StrNumber s);
  // After a file line is read: with the line-pause internal positive, shows
  // the line and lets the user type a replacement.
  void offer_line_edit();
  // Moves the current text level to its next line: true when a new line is
  // ready at the current level; false when the level ended (the caller
  // starts again from the level below).
  bool next_line();

  // --- Tokens (tokenizer.cpp) ------------------------------------------------
  // The next token of the input into tok_cmd, tok_mod and tok_sym.
  void read_token();
  // The next token that is not expandable: expandable commands are carried
  // out on the way.
  void read_expanded_token();
  // A token node for the current token (one word for a symbol, two for a
  // constant).
  WordPtr token_from_current();
  // The current token is read again next: finished token lists are popped
  // first, so that the stack does not grow with each token put back.
  void push_back_token();
  void push_back_list(WordPtr p) { push_token_list(p, BackedUpToken); }
  void insert_list(WordPtr p) { push_token_list(p, InsertedTokens); }
  // Prints the token list p, starting the count of characters at
  // start_count, until the count reaches limit; at the node `mark` the
  // first line of the error context ends.
  void show_tokens(WordPtr p, WordPtr mark, int32_t limit, int32_t start_count);
  // Whether an outer symbol (or the end of a file) may appear here; when
  // not, the error is reported and a token that ends the construct being
  // read is inserted.
  bool verify_outer_context();
  // Shows the text collected so far when the scanner is absorbing text.
  void report_runaway();

  // For tests, fuzzing and benchmarks, which read a given text to its end
  // without a terminal: where the terminal would be asked for another line
  // after the input is used up, input_exhausted is set instead and the end
  // command is delivered. A run never sets it.
  bool end_input_at_terminal = false;
  bool input_exhausted = false;

  // --- State ---------------------------------------------------------------
  // One position past the end-of-line character of the fullest line holds a
  // stop character for the string scanner, hence the two spare bytes.
  std::array<ASCIICode, buf_size + 2> line_buffer{};
  uint16_t buffer_first = 0;  // the first free position
  uint16_t buffer_last = 0;   // the end of the line just read
  uint16_t buffer_peak = 0;   // the highest position used, for statistics

  InputLevel current;  // the current level; the others are on the stack
  std::array<InputLevel, stack_size> input_levels{};
  uint8_t input_depth = 0;
  uint8_t input_depth_peak = 0;

  // File levels: the stream of file level k and the line number of the
  // level below it.
  uint8_t open_files = 0;
  std::array<dos::FileVar, max_in_open + 1> input_files{};
  std::array<int32_t, max_in_open + 1> line_numbers{};
  int32_t line_number = 0;  // the current line of the current file
  int32_t paren_depth = 0;  // files whose "(" has been printed and ")" not yet
  bool force_file_end = false;

  std::array<WordPtr, max_macro_args> macro_args{};
  uint8_t macro_arg_count = 0;
  uint8_t macro_arg_peak = 0;

  ScannerState scanner_state = scan_plain;
  int32_t scanner_subject = 0;

  // The current token: command code, meaning, and its symbol (0 when the
  // token is not symbolic).
  CommandCode tok_cmd = 0;
  int32_t tok_mod = 0;
  Symbol tok_sym = 0;

  // The class of each character, for the tokenizer.
  std::array<uint8_t, 256> char_kind{};

 private:
  void init_char_kinds();
  void note_buffer_position();
  void map_to_internal(ASCIICode* line, std::size_t n) const;
  void store_typed_line(const std::string& line);
  void drop_trailing_blanks();
  void echo_typed_line();
  bool next_file_line();
  bool next_terminal_line();
  void finish_new_line();
  void release_argument(WordPtr p);

  // The tokenizer's steps; false means "start again" (a level ended, or a
  // character or a string was dropped).
  bool take_list_token();
  bool scan_line_token();
  bool take_symbol_meaning();
  void scan_number(uint16_t k, int32_t n);
  bool scan_string(uint16_t k);
  void invalid_character();
  void scan_error(StrNumber message, std::initializer_list<StrNumber> help);
  WordPtr argument(uint16_t index);
  void outer_context_error();
  uint8_t show_symbol_node(uint16_t s, uint8_t previous);
  uint8_t show_value_node(WordPtr p, uint8_t previous);

  Interpreter& in_;
};

}  // namespace sv
