// The line buffer and the input stack: levels, file levels, and the reading
// of lines from files and from the terminal.
#include "interp/input/input_stack.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "interp/interpreter.h"
#include "interp/text/input_map.h"
#include "platform/dos/services.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

// --- Start-up ----------------------------------------------------------------

void InputStack::init_input() {
  init_char_kinds();
  input_depth = 0;
  input_depth_peak = 0;
  open_files = 0;
  macro_arg_count = 0;
  macro_arg_peak = 0;
  line_number = 0;
  paren_depth = 0;
  force_file_end = false;
  scanner_state = scan_plain;
  scanner_subject = 0;
  tok_cmd = 0;
  tok_mod = 0;
  tok_sym = 0;
  // Position 0 of the buffer is never used: the terminal's line starts at 1.
  buffer_first = 1;
  buffer_last = 1;
  buffer_peak = 0;
  current = InputLevel{TerminalLevel, 1, 1, 1, terminal_name};
  if (!console_reader) console_reader = dos::read_console_line;
}

void InputStack::init_char_kinds() {
  auto set = [this](const char* chars, uint8_t kind) {
    for (const char* c = chars; *c != 0; ++c) char_kind[static_cast<uint8_t>(*c)] = kind;
  };
  char_kind.fill(20);  // invalid, unless listed below
  for (int c = '0'; c <= '9'; ++c) char_kind[c] = 0;
  for (int c = 'A'; c <= 'Z'; ++c) char_kind[c] = 9;
  for (int c = 'a'; c <= 'z'; ++c) char_kind[c] = 9;
  set(".", 1);
  set(" \t\f", 2);
  set("%", 3);
  set("\"", 4);
  set(",", 5);
  set(";", 6);
  set("(", 7);
  set(")", 8);
  set("_", 9);
  set("<=>:|", 10);
  set("`'", 11);
  set("+-", 12);
  set("/*\\", 13);
  set("!?", 14);
  set("#&@$", 15);
  set("^~", 16);
  set("[", 17);
  set("]", 18);
  set("{}", 19);
}

bool InputStack::get_first_line() {
  Options& options = in_.options;
  std::FILE* terminal = in_.printer.terminal_file();
  auto write = [terminal](const char* text) {
    if (terminal != nullptr) std::fputs(text, terminal);
  };
  for (;;) {
    write("**");
    if (options.first_line_pending) {
      write(options.command_line_text.c_str());
      write("\n");
      store_typed_line(options.command_line_text);
      options.first_line_pending = false;
    } else if (!read_terminal_line()) {
      write("\n! End of file on the terminal... why?");
      return false;
    }
    current.level_pos = buffer_first;
    while (current.level_pos < buffer_last && line_buffer[current.level_pos] == ' ')
      ++current.level_pos;
    if (current.level_pos < buffer_last) {
      current.level_end = buffer_last;
      buffer_first = buffer_last + 1;
      in_.printer.terminal_column = 0;
      return true;
    }
    write("Please type the name of your input file.\n");
  }
}

// --- The stack ---------------------------------------------------------------

void InputStack::push_level() {
  if (input_depth > input_depth_peak) {
    input_depth_peak = input_depth;
    if (input_depth == stack_size) in_.errors.capacity_error(P::InputStackSizeName, stack_size);
  }
  input_levels[input_depth++] = current;
}

void InputStack::pop_level() { current = input_levels[--input_depth]; }

void InputStack::push_token_list(WordPtr p, LevelKind kind) {
  push_level();
  current = InputLevel{kind, p, p, macro_arg_count, terminal_name};
}

void InputStack::pop_token_list() {
  Values& values = in_.values;
  const uint8_t kind = current.level_kind;
  if (kind == BackedUpToken || kind == InsertedTokens) {
    values.free_token_list(current.level_start);
  } else {
    // A macro body's list counts its references in its first node.
    if (kind == MacroBody) values.release_token_list(current.level_start);
    while (macro_arg_count > current.level_end) release_argument(macro_args[--macro_arg_count]);
  }
  pop_level();
  if (in_.errors.interrupt_pending != 0) in_.errors.pause_for_interrupt();
}

// An argument is a capsule (a value, marked by its chain) or a token list.
void InputStack::release_argument(WordPtr p) {
  Values& values = in_.values;
  if (p == no_word) return;
  if (in_.memory.chain(p) == capsule_argument_mark) {
    values.release_value(p);
    in_.memory.give_block(p, value_node_size);
  } else {
    values.free_token_list(p);
  }
}

// --- Text levels -------------------------------------------------------------

void InputStack::open_file_level() {
  if (open_files == max_in_open) in_.errors.capacity_error(P::OpenFilesName, max_in_open);
  if (buffer_first == buf_size) in_.errors.capacity_error(P::BufferSizeName, buf_size);
  ++open_files;
  push_level();
  current.level_kind = open_files;
  line_numbers[open_files] = line_number;
  current.level_start = buffer_first;
  current.level_pos = buffer_first;
  current.level_end = buffer_first;
  current.level_name = terminal_name;
}

void InputStack::close_file_level() {
  buffer_first = current.level_start;
  line_number = line_numbers[current.level_kind];
  if (current.level_kind != open_files) in_.errors.internal_error(P::PrimLeaveFile);
  if (current.level_name > scanned_string_name) dos::close_file(current_file());
  pop_level();
  --open_files;
}

// Every character stored into the buffer passes here first: the peak is
// kept for the statistics, and reaching the end of the buffer is fatal.
void InputStack::note_buffer_position() {
  if (buffer_last < buffer_peak) return;
  buffer_peak = buffer_last + 1;
  if (buffer_peak < buf_size) return;
  if (in_.base_ident == 0) {
    // Before a base is loaded nothing can show the context yet.
    if (std::FILE* terminal = in_.printer.terminal_file()) {
      std::fputs("Buffer size exceeded!\n", terminal);
      std::fflush(terminal);
    }
    throw AbortRun{};
  }
  current.level_pos = buffer_first;
  current.level_end = buffer_last - 1;
  in_.errors.capacity_error(P::BufferSizeName, buf_size);
}

// The line comes from the file in one piece (text mode reads a carriage
// return and line feed as one line end; the end of the file also ends the
// last line), then passes the input map. The buffer's last position never
// holds a character: a line that would reach it is the overflow, found with
// the characters before it in place, as storing them one by one would.
bool InputStack::read_file_line(dos::FileVar& file) {
  buffer_last = buffer_first;
  if (dos::at_end(file) || dos::open_failed(file)) return false;
  const std::size_t room = buffer_first < buf_size - 1 ? buf_size - 1 - buffer_first : 0;
  ASCIICode* line = line_buffer.data() + buffer_first;
  const dos::TextLine got = dos::read_text_line(file, line, room);
  map_to_internal(line, got.length);
  buffer_last = static_cast<uint16_t>(buffer_first + got.length);
  if (!got.complete) {
    note_buffer_position();  // the character that does not fit
  } else if (got.length > 0 && buffer_last > buffer_peak) {
    buffer_peak = buffer_last;
  }
  drop_trailing_blanks();
  return true;
}

// Characters read pass the input map; runs of printable ones that it
// leaves alone are passed over sixteen at a time.
void InputStack::map_to_internal(ASCIICode* line, std::size_t n) const {
  const InputMap& to_internal = in_.printer.to_internal;
  std::size_t j = 0;
  if (keeps_printable(to_internal)) {
    for (; j + 16 <= n; j += 16) {
      if (printable_prefix(line + j) == 16) continue;
      for (std::size_t i = j; i < j + 16; ++i) line[i] = to_internal[line[i]];
    }
  }
  for (; j < n; ++j) line[j] = to_internal[line[j]];
}

bool InputStack::read_terminal_line() {
  in_.printer.flush_terminal();
  std::string line;
  if (!console_reader(line, terminal_line_max)) return false;
  if (line.find(static_cast<char>(end_of_terminal)) != std::string::npos) return false;
  store_typed_line(line);
  return true;
}

void InputStack::store_typed_line(const std::string& line) {
  const auto& to_internal = in_.printer.to_internal;
  buffer_last = buffer_first;
  for (char c : line) {
    note_buffer_position();
    line_buffer[buffer_last++] = to_internal[static_cast<uint8_t>(c)];
  }
  drop_trailing_blanks();
}

void InputStack::drop_trailing_blanks() {
  while (buffer_last > buffer_first && line_buffer[buffer_last - 1] == ' ') --buffer_last;
}

void InputStack::terminal_input() {
  if (!read_terminal_line()) {
    // A wait for the terminal cut short from outside ends the run as such.
    if (in_.errors.interrupt_pending == Errors::termination_request)
      in_.errors.pause_for_interrupt();
    in_.errors.abort_with_message(P::HelpEndOfTerminalInput);
  }
  in_.printer.terminal_column = 0;
  echo_typed_line();
  line_buffer[buffer_last] = end_line_char;
}

// The terminal has shown the typed line already; the log gets it too.
void InputStack::echo_typed_line() {
  Printer& printer = in_.printer;
  const OutputTarget target = printer.target;
  if (target == to_terminal || target == to_both)
    printer.target = static_cast<OutputTarget>(target - 1);
  for (int k = buffer_first; k < buffer_last; ++k) printer.emit_string(line_buffer[k]);
  printer.end_line();
  printer.target = target;
}

void InputStack::prompt_input(StrNumber s) {
  in_.printer.emit_string(s);
  terminal_input();
}

void InputStack::offer_line_edit() {
  current.level_end = buffer_last;
  if (in_.symbols.internal[int_pause_lines] <= 0 || in_.errors.interaction_mode <= mode_no_stop)
    return;
  Printer& printer = in_.printer;
  printer.end_line();
  for (int k = current.level_start; k < current.level_end; ++k) printer.emit_string(line_buffer[k]);
  buffer_first = current.level_end;
  prompt_input(P::PromptLineEdit);
  if (buffer_last > buffer_first) {
    std::copy(line_buffer.begin() + buffer_first, line_buffer.begin() + buffer_last,
              line_buffer.begin() + current.level_start);
    current.level_end = static_cast<uint16_t>(current.level_start + buffer_last - buffer_first);
  }
}

bool InputStack::next_line() {
  const bool ready =
      current.level_name > scanned_string_name ? next_file_line() : next_terminal_line();
  if (ready) finish_new_line();
  return ready;
}

bool InputStack::next_file_line() {
  ++line_number;
  buffer_first = current.level_start;
  if (!force_file_end) {
    if (read_file_line(current_file()))
      offer_line_edit();
    else
      force_file_end = true;
  }
  if (force_file_end) {
    in_.printer.emit_char(')');
    --paren_depth;
    in_.printer.flush_terminal();
    force_file_end = false;
    close_file_level();
    verify_outer_context();
    return false;
  }
  line_buffer[current.level_end] = end_line_char;
  buffer_first = current.level_end + 1;
  current.level_pos = current.level_start;
  return true;
}

bool InputStack::next_terminal_line() {
  if (input_depth > 0) {  // an inserted line or a scanned string is used up
    close_file_level();
    return false;
  }
  if (!in_.files.log_open) in_.files.open_transcript();
  if (end_input_at_terminal) {  // the stand-in main loop ends here
    input_exhausted = true;
    current.level_pos = current.level_end;  // the line stays used up
    return false;
  }
  if (in_.errors.interaction_mode <= mode_no_stop) in_.errors.abort_with_message(P::HelpNoLegalEnd);
  Printer& printer = in_.printer;
  if (current.level_end == current.level_start) printer.start_line_with(P::EmptyLinePrompt);
  printer.end_line();
  buffer_first = current.level_start;
  prompt_input('*');
  current.level_end = buffer_last;
  line_buffer[current.level_end] = end_line_char;
  buffer_first = current.level_end + 1;
  current.level_pos = current.level_start;
  return true;
}

void InputStack::finish_new_line() {
  if (in_.errors.interrupt_pending != 0) in_.errors.pause_for_interrupt();
}

}  // namespace sv
