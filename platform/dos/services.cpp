// The processor check, dynamic arrays, the break handler, console lines,
// the date and time, and the editor hand-off.
#include "platform/dos/services.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/dos/atomic_file.h"
#include "platform/dos/file_names.h"
#include "platform/dos/runtime.h"
#include "platform/host/clock.h"
#include "platform/host/console.h"
#include "platform/host/machine_stack.h"

namespace sv::dos {
namespace {

// The longest names the hand-off takes (the pool's string capacity).
constexpr std::size_t hand_off_name_limit = 257;

[[noreturn]] void dynamic_array_failure(const char* message) {
  // Buffered output goes out first, so that the message follows what was already printed;
  // std::exit then runs the handler that removes temporaries still open.
  std::fflush(stdout);
  std::fputs(message, stderr);
  std::exit(254);
}

// A name for the command file: made full, or nothing when that fails.
std::optional<std::string> full_name(const std::string& name) {
  std::string out;
  if (!full_path_name(out, name, hand_off_name_limit)) return std::nullopt;
  return out;
}

}  // namespace

// The host's processor always has the flags of an 80286 or later, so the
// test that would read bits 12-15 of the flags register as all ones cannot
// fail here.
void check_processor() {}

[[noreturn]] void processor_too_old() {
  std::fputs("80286 CPU required\r\n", stdout);
  std::fflush(stdout);
  std::exit(88);
}

void check_dynamic_array_size(uint32_t count, uint32_t element_size) {
  // The product is taken in 64 bits because in 32 bits 65536 elements of 65536 bytes would wrap to
  // 0 and pass. With 8-byte elements, 8191 (65528 bytes) are accepted and 8192 (65536 bytes) are
  // not.
  if (static_cast<uint64_t>(count) * element_size >= 65536)
    dynamic_array_failure("\nDYN: array too big\n");
}

[[noreturn]] void dynamic_array_out_of_memory() { dynamic_array_failure("\nDYN: out of memory\n"); }

std::unique_ptr<std::byte[]> new_dynamic_array(uint32_t count, uint32_t element_size) {
  check_dynamic_array_size(count, element_size);
  // The nothrow form returns null instead of throwing, which the next line relies on. A count of 0
  // still yields a non-null pointer, so an empty array is not taken for a lack of memory.
  std::byte* p = new (std::nothrow) std::byte[std::size_t{count} * element_size]();
  if (p == nullptr) dynamic_array_out_of_memory();
  return std::unique_ptr<std::byte[]>(p);
}

void install_break_handler(volatile std::sig_atomic_t* flag, int value) {
  host::set_break_flag(flag, value);
}

void install_stop_handlers(long long grace_ms) {
  // The hook may run inside a signal handler, so it has to stay async-signal-safe; this one only
  // calls unlink on names in a fixed table.
  host::install_stop_handlers(grace_ms, discard_temporaries_now);
}

void install_termination_handler(volatile std::sig_atomic_t* flag, int value) {
  // Installed from here so that the clean-up hook is registered; host::set_termination_flag would
  // otherwise install the handlers itself, with whatever hook is stored, which at the start is
  // none.
  if (!host::stop_handlers_installed()) install_stop_handlers(host::default_ending_grace_ms);
  host::set_termination_flag(flag, value);
}

bool machine_stack(std::uintptr_t& low, std::size_t& size) {
  return host::thread_stack(low, size);
}

bool read_console_line(std::string& line, std::size_t max) {
  // On false the line may still hold characters, when a request to end came partway through it, so
  // callers must go by the result.
  if (!host::read_stdin_line(line, max)) return false;
  if (!host::stdin_is_terminal()) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return true;
}

DateTime today() {
  std::tm t = host::current_time();
  DateTime d;
  // std::tm counts years from 1900 and months from 0: January 2024 arrives as 124 and 0 and leaves
  // as 2024 and 1.
  d.year = static_cast<uint16_t>(t.tm_year + 1900);
  d.month = static_cast<uint16_t>(t.tm_mon + 1);
  d.day = static_cast<uint16_t>(t.tm_mday);
  d.hour = static_cast<uint16_t>(t.tm_hour);
  d.minute = static_cast<uint16_t>(t.tm_min);
  return d;
}

std::string expand_edit_template(std::string_view templ, int32_t line_number,
                                 std::string_view first_name, std::string_view second_name) {
  std::string out;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] != '%') {
      out += templ[i];
      continue;
    }
    // Steps to the character after the percent sign; a template that ends in a lone one stops here
    // without reading past its end.
    if (++i == templ.size()) break;
    switch (templ[i]) {
      case '%':
        out += '%';
        break;
      case '1':
        out += std::to_string(line_number);
        break;
      case '2':
        out += first_name;
        break;
      case '3':
        out += second_name;
        break;
      default:
        break;  // an unknown escape writes nothing
    }
  }
  return out;
}

bool write_edit_command(const EditRequest& request) {
  if (!request.requested || request.command_file.empty()) return false;
  // Checked before the extension is added: a name of 252 characters passes, one of 253 is refused.
  if (request.input_name.size() + 4 >= hand_off_name_limit) return false;
  std::optional<std::string> first =
      full_name(add_default_extension(request.input_name, "sv", hand_off_name_limit));
  if (!first) return false;
  std::string second;
  // Without a log the second name stays empty and %3 expands to nothing. A log name gets no
  // default extension, unlike the input name.
  if (!request.log_name.empty()) {
    if (request.log_name.size() >= hand_off_name_limit) return false;
    std::optional<std::string> log = full_name(request.log_name);
    if (!log) return false;
    second = *log;
  }
  // Written whole or not at all, as every output file.
  FileVar file = make_file_var("", 1);
  // The command file is opened only after both names have been resolved, so a failure above leaves
  // an existing one untouched.
  assign_name(file, request.command_file);
  open_for_writing(file, true);
  if (open_failed(file)) return false;
  std::string templ = copy_environment("QUORXED", std::string::npos);
  if (templ.empty()) templ = default_edit_template;
  std::string command = expand_edit_template(templ, request.line_number, *first, second);
  command += '\n';
  std::fputs(command.c_str(), file.stream);
  return close_file(file);
}

[[noreturn]] void edit_hand_off(const EditRequest& request, int run_history) {
  // The result is not used: the exit code is run_history whether or not a command was written.
  write_edit_command(request);
  std::fflush(stdout);
  std::exit(run_history);
}

}  // namespace sv::dos
