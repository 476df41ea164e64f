// Printing: every character a person reads goes through emit_char to the
// current target (terminal, log, both, the scratch line of the error context,
// or a new string in the pool). The printer owns the target, the columns of
// the terminal and the log, the count of characters printed, the scratch
// line, the two character maps and the terminal and log streams.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "interp/types.h"

namespace sv {

class Interpreter;

// Odd targets include the terminal; targets from to_log on include the log
// (for 4 and 5 only the log column is consulted, which is harmless).
enum OutputTarget : uint8_t {
  to_nothing = 0,
  to_terminal = 1,
  to_log = 2,
  to_both = 3,
  to_scratch_line = 4,
  to_new_string = 5,
};

class Printer {
 public:
  static constexpr int scratch_size = 74;

  explicit Printer(Interpreter& in) : in_(in) {}

  // Initial values: target to_terminal, columns and count 0, and both
  // character maps built from the eight-bit options.
  void init();

  // The streams; nullptr means none. Write errors are ignored. The log is
  // written through line by line (set it before anything is written to
  // it), so that a run that is killed or crashes leaves every line it
  // finished in the transcript.
  void set_terminal(std::FILE* terminal) { terminal_ = terminal; }
  void set_log(std::FILE* log);
  std::FILE* terminal_file() const { return terminal_; }
  std::FILE* log_file() const { return log_; }
  void flush_terminal() const;

  void emit_char(ASCIICode ch);
  void end_line();
  void emit_string(StrNumber s);       // a bad number prints the bad-string text
  void emit_string_safe(StrNumber s);  // every character in its printable form
  void start_line_with(StrNumber s);   // on a fresh line of every text target
  void emit_int(int32_t n);
  void emit_digits(int k);  // the first k entries of the digit buffer, last first
  void emit_scaled(Scaled s);
  void emit_pair(Scaled x, Scaled y);
  void emit_two_digits(int n);

  // Traces go to the log, and to the terminal too when the internal quantity
  // for terminal tracing is positive.
  void begin_trace();
  void end_trace(bool blank_line);
  void emit_trace_header(StrNumber s, StrNumber t, bool fresh_line);
  void emit_type_name(ValueType t);

  OutputTarget target = to_terminal;
  OutputTarget saved_target = to_terminal;  // the target before begin_trace
  uint8_t terminal_column = 0;
  uint8_t log_column = 0;
  int32_t chars_printed = 0;
  std::array<ASCIICode, scratch_size> scratch_line{};
  int32_t scratch_limit = 0;
  std::array<uint8_t, 256> to_external{};    // internal code -> byte written
  std::array<ASCIICode, 256> to_internal{};  // byte read -> internal code
  std::array<uint8_t, 23> digit_buffer{};

 private:
  void terminal_char(uint8_t byte, int max_line_length);
  void log_char(uint8_t byte, int max_line_length);
  StrNumber printable_number(StrNumber s) const;

  Interpreter& in_;
  std::FILE* terminal_ = stdout;
  std::FILE* log_ = nullptr;
};

}  // namespace sv
