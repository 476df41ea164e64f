// The other run-time services of the interpreter: the processor check,
// dynamic arrays, the break handler, console line input, the date and time,
// and the editor hand-off that ends every interpreter run.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace sv::dos {

// Ends the program with "80286 CPU required" and exit code 88 on a processor
// older than an 80286. The host always has a newer one, so it returns.
void check_processor();
// The ending of a failed processor check: the message, then exit code 88.
[[noreturn]] void processor_too_old();

// Dynamic arrays: count * element_size of 65536 or more ends the program with
// "\nDYN: array too big\n" on the error stream and exit code 254; memory that
// cannot be had ends it with "\nDYN: out of memory\n" and the same code. The
// array is zeroed.
std::unique_ptr<std::byte[]> new_dynamic_array(uint32_t count, uint32_t element_size);
void check_dynamic_array_size(uint32_t count, uint32_t element_size);
[[noreturn]] void dynamic_array_out_of_memory();
template <class T>
std::unique_ptr<T[]> new_dynamic_array_of(uint32_t count) {
  check_dynamic_array_size(count, sizeof(T));
  T* p = new (std::nothrow) T[count]();
  if (p == nullptr) dynamic_array_out_of_memory();
  return std::unique_ptr<T[]>(p);
}

// The break key (SIGINT on the host): the first call with a flag saves the
// old handler and installs one that stores `value` into *flag, so that the
// program goes on; later calls only change the flag and value. A call with
// nullptr restores the saved handler.
void install_break_handler(volatile std::sig_atomic_t* flag, int value);

// The requests to end the program from outside (SIGTERM and SIGHUP on the
// host: a timeout, a closed terminal; SIGINT too until the break handler is
// installed). install_stop_handlers comes first in main: from then on no
// such request ends the program by the default action. The first request
// stores `value` into the flag given to install_termination_handler (at
// once, or when the flag is given), and a console read waiting for a line
// gives up (no line); the program then ends as after a fatal error. Later
// requests are absorbed while that ending runs; one that comes after the
// ending has taken grace_ms ends the program at once with exit code 3,
// removing the temporaries of the output files not yet complete. A value
// stored here is never replaced by the break handler's smaller one.
void install_stop_handlers(long long grace_ms = 5000);
void install_termination_handler(volatile std::sig_atomic_t* flag, int value);

// The calling thread's machine stack: its lowest address and its size;
// false when that cannot be told. (DOS programs knew their stack segment;
// the interpreter uses this to stop its recursion short of the end.)
bool machine_stack(std::uintptr_t& low, std::size_t& size);

// One line from the keyboard: at most max characters are kept (the rest of
// the line is dropped), without the line end. False when the input has
// ended before any character. When standard input is not a terminal a line
// feed is written to standard output, standing for the echo of the Enter key.
bool read_console_line(std::string& line, std::size_t max);

// The date and time record.
struct DateTime {
  uint16_t year = 0;
  uint16_t month = 0;   // 1-12
  uint16_t day = 0;     // 1-31
  uint16_t hour = 0;    // 0-23
  uint16_t minute = 0;  // 0-59
};
// The host's local date and time; when SOURCE_DATE_EPOCH is set, that
// moment in UTC instead, so that runs are reproducible.
DateTime today();

// What the editor hand-off needs from the interpreter.
struct EditRequest {
  bool requested = false;    // the user answered the error dialogue with E
  std::string command_file;  // the file to write the command into (option a)
  std::string input_name;    // the input file being read
  int32_t line_number = 0;   // its current line
  std::string log_name;      // the log file's name, empty when none was opened
};
// The default editor command template, used when QUORXED is unset or empty.
inline constexpr const char* default_edit_template = "quorxed %1 %2 %3";
// The command from the template: "%%" is one "%", "%1" the line number,
// "%2" the first name, "%3" the second; "%" and any other character write
// nothing.
std::string expand_edit_template(std::string_view templ, int32_t line_number,
                                 std::string_view first_name, std::string_view second_name);
// Writes the edit command into the command file when an edit was asked for
// and everything needed worked; true when it was written.
bool write_edit_command(const EditRequest& request);
// The last step of every interpreter run: write_edit_command, then end the
// program with `run_history` as the exit code.
[[noreturn]] void edit_hand_off(const EditRequest& request, int run_history);

}  // namespace sv::dos
