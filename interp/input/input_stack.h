// The input stack: where the scanner's characters and tokens come from. It
// owns the line buffer (every text line of every level, stacked), the stack
// of input levels with the current level, the streams of the open input
// files and their line numbers, the reading of lines from files and from the
// terminal, the pause that lets the user edit each line, and the scanner's
// state and current token. The tokenizer that turns lines and token lists
// into tokens works on these fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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

  // --- The tokenizer's checks (completed with the tokenizer) ----------------
  // Whether an outer symbol may appear here; repairs the input when not.
  bool verify_outer_context();
  // Shows the text collected so far when the scanner is absorbing text.
  void report_runaway();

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
  void store_typed_line(const std::string& line);
  void drop_trailing_blanks();
  void echo_typed_line();
  bool next_file_line();
  bool next_terminal_line();
  void finish_new_line();

  Interpreter& in_;
};

}  // namespace sv
