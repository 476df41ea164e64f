// File names, input files and the log file.
#include "interp/input/file_names.h"

#include <algorithm>
#include <cstdio>

#include "interp/interpreter.h"
#include "interp/numbers/fixed_point.h"
#include "platform/dos/file_names.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

// Three letters for each month without separators, so month m starts at 3 * (m - 1): month 3 reads
// offsets 6 to 8, MAR.
constexpr const char* month_letters = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

bool ends_area(ASCIICode c) { return c == '/' || c == ':' || c == '\\'; }

}  // namespace

// Only a leading "@:" is special. With home drive 'C', "@:x/y" becomes "C:x/y"; with home_drive 0
// the two characters are dropped, leaving "x/y".
std::string on_home_drive(std::string_view name, char home_drive) {
  std::string result(name);
  if (result.rfind("@:", 0) != 0) return result;
  if (home_drive != 0) {
    result[0] = home_drive;
    return result;
  }
  return result.substr(2);
}

void FileNames::init_file_names() {
  file_name.fill(' ');
  file_name_length = 0;
  parsed_dir = parsed_name = parsed_ext = P::EmptyString;
  // Zero means that the job has no name yet; begin_input_file and open_transcript both test for
  // it.
  run_name = 0;
  log_name = 0;
  log_open = false;
}

// --- The name buffer ---------------------------------------------------------

void FileNames::append_to_name(StrNumber s, int& k) {
  const StringPool& pool = in_.pool;
  // k goes on counting past file_name_size while the excess characters are dropped, so it may end
  // above the buffer's size. pad_file_name brings it back into range.
  for (int j = pool.string_start[s]; j < pool.string_start[s + 1]; ++j, ++k)
    if (k < file_name_size)
      file_name[k] = static_cast<char>(in_.printer.to_external[pool.pool_bytes[j]]);
}

void FileNames::pad_file_name(int k) {
  file_name_length = std::min(k, file_name_size);
  std::fill(file_name.begin() + file_name_length, file_name.end(), ' ');
}

// Since the extension is packed last, it is the first part to be cut when the whole name exceeds
// file_name_size.
void FileNames::pack_name(StrNumber name, StrNumber area, StrNumber ext) {
  int k = 0;
  append_to_name(area, k);
  append_to_name(name, k);
  append_to_name(ext, k);
  pad_file_name(k);
}

// The area is left out of the search. When nothing is found, the buffer keeps the bare name and
// extension.
bool FileNames::pack_name_and_search(StrNumber name, StrNumber ext, const char* variable) {
  pack_name(name, P::EmptyString, ext);
  return search_path(variable);
}

bool FileNames::search_path(const char* variable) {
  auto found = dos::search_directory_list(variable, file_name_text());
  if (!found) return false;
  set_file_name(*found);
  return true;
}

void FileNames::set_file_name(std::string_view text) {
  const int k = static_cast<int>(std::min<size_t>(text.size(), file_name_size));
  std::copy_n(text.begin(), k, file_name.begin());
  pad_file_name(k);
}

StrNumber FileNames::name_as_string() {
  StringPool& pool = in_.pool;
  // With too little pool space, or no string number left, the character code of '?' serves as the
  // string number and the pool stays untouched.
  if (pool.pool_used + file_name_length > pool.pool_size ||
      pool.string_count >= StringPool::max_strings)
    return '?';
  pool.ensure_pool_room(file_name_length);
  for (int k = 0; k < file_name_length; ++k)
    pool.append_pool_char(in_.printer.to_internal[static_cast<uint8_t>(file_name[k])]);
  return pool.finish_string();
}

// --- Opening -----------------------------------------------------------------

bool FileNames::open_named(dos::FileVar& file, bool for_output, bool text) {
  // The home drive is put in only for the open call. file_name keeps its "@:", so name_as_string
  // still records the name as it was packed.
  dos::assign_name(file, on_home_drive(file_name_text(), in_.options.home_drive));
  if (for_output)
    dos::open_for_writing(file, text);
  else
    dos::open_for_reading(file, text);
  return !dos::open_failed(file);
}

bool FileNames::open_text_in(dos::FileVar& file) { return open_named(file, false, true); }
bool FileNames::open_text_out(dos::FileVar& file) { return open_named(file, true, true); }
bool FileNames::open_binary_in(dos::FileVar& file) { return open_named(file, false, false); }
bool FileNames::open_binary_out(dos::FileVar& file) { return open_named(file, true, false); }
void FileNames::close_stream(dos::FileVar& file) { dos::close_file(file); }

// --- Names from the input ----------------------------------------------------
//
// The characters of a name are appended to the pool as they come. A slash,
// colon or backslash ends the area so far (the extension starts only after
// the area); the first period after that starts the extension.

void FileNames::begin_name() {
  // -1 stands for "not seen"; otherwise both fields are absolute positions in the pool, which
  // end_name uses to cut the name apart.
  area_end_ = -1;
  ext_start_ = -1;
}

bool FileNames::more_name(ASCIICode c) {
  // A blank or a control code ends the name and is not stored.
  if (c <= ' ') return false;
  StringPool& pool = in_.pool;
  pool.ensure_pool_room(1);
  pool.append_pool_char(c);
  if (ends_area(c)) {
    // One past the separator, so the separator stays in the area. Forgetting the extension handles
    // periods in directories: "a.b/c.d" gives area "a.b/", name "c" and extension ".d".
    area_end_ = pool.pool_used;
    ext_start_ = -1;
  } else if (c == '.' && ext_start_ < 0) {
    // The period has already been appended, hence the - 1: the extension includes it. Later
    // periods change nothing, so "x.y.z" has the extension ".y.z".
    ext_start_ = pool.pool_used - 1;
  }
  return true;
}

// The appended characters become up to three strings, one after the other:
// finish_string takes everything up to pool_used, which is set to each
// part's end in turn.
void FileNames::end_name() {
  StringPool& pool = in_.pool;
  const int32_t end = pool.pool_used;
  if (area_end_ < 0) {
    parsed_dir = P::EmptyString;
  } else {
    pool.pool_used = area_end_;
    parsed_dir = pool.finish_string();
    pool.pool_used = end;
  }
  if (ext_start_ < 0) {
    parsed_ext = P::EmptyString;
    parsed_name = pool.finish_string();
  } else {
    pool.pool_used = ext_start_;
    parsed_name = pool.finish_string();
    pool.pool_used = end;
    parsed_ext = pool.finish_string();
  }
}

void FileNames::scan_file_name() {
  InputStack& input = in_.input;
  InputLevel& level = input.current;
  begin_name();
  while (input.line_buffer[level.level_pos] == ' ') ++level.level_pos;
  for (;;) {
    const ASCIICode c = input.line_buffer[level.level_pos];
    // The semicolon and percent sign stop a name only here, as more_name accepts them; a name
    // typed in reply to ask_for_file_name may contain them. The stopping character is left unread.
    if (c == ';' || c == '%' || !more_name(c)) break;
    ++level.level_pos;
  }
  end_name();
}

// run_name must be set before this call. The parsed parts are overwritten too, so that
// ask_for_file_name can report this name if the open fails.
void FileNames::make_output_name(StrNumber ext) {
  parsed_dir = P::EmptyString;
  parsed_ext = ext;
  parsed_name = run_name;
  pack_name(parsed_name, parsed_dir, parsed_ext);
}

void FileNames::emit_file_name(StrNumber name, StrNumber area, StrNumber ext) {
  in_.printer.emit_string_safe(area);
  in_.printer.emit_string_safe(name);
  in_.printer.emit_string_safe(ext);
}

// Expects the failed name in the parsed parts and leaves the new one there and in the name buffer.
// It opens nothing; the callers loop and try again.
void FileNames::ask_for_file_name(StrNumber what, StrNumber ext) {
  Errors& errors = in_.errors;
  Printer& printer = in_.printer;
  errors.error_head(what == P::WhatInputFileName ? P::CannotFindFile : P::CannotWriteFile);
  emit_file_name(parsed_name, parsed_dir, parsed_ext);
  printer.emit_string(P::FileNameClose);
  if (ext == P::InputExtension) errors.display_input_context();
  printer.start_line_with(P::PleaseTypeAnother);
  printer.emit_string(what);
  // Modes below mode_scroll end the run here instead of prompting.
  if (errors.interaction_mode < mode_scroll) errors.abort_with_message(P::HelpFileErrorNoStop);
  InputStack& input = in_.input;
  input.prompt_input(P::PromptFileName);
  // The reply, from its first non-blank character to the end of the line or
  // a character that ends names.
  begin_name();
  int k = input.buffer_first;
  while (k < input.buffer_last && input.line_buffer[k] == ' ') ++k;
  while (k < input.buffer_last && more_name(input.line_buffer[k])) ++k;
  end_name();
  if (parsed_ext == P::EmptyString) parsed_ext = ext;
  pack_name(parsed_name, parsed_dir, parsed_ext);
}

// --- The log file ------------------------------------------------------------

void FileNames::open_transcript() {
  Printer& printer = in_.printer;
  const OutputTarget old_target = printer.target;
  // The default applies when the log is opened before any input file has named the job.
  if (run_name == 0) run_name = P::DefaultJobName;
  make_output_name(P::LogExtension);
  log_file.written_in_place = true;  // every finished line is on disk at once
  while (!open_text_out(log_file)) {
    printer.target = to_terminal;
    ask_for_file_name(P::WhatTranscriptName, P::LogExtension);
  }
  // Taken after the loop, because the user may have replaced the name.
  log_name = name_as_string();
  printer.target = to_log;
  log_open = true;
  printer.set_log(log_file.stream);
  write_log_first_line();
  // Relies on the numbering of OutputTarget: the value two above the saved target must be the same
  // output with the log added.
  printer.target = static_cast<OutputTarget>(old_target + 2);
}

// The banner, the base, the date and time; then the first line of input.
void FileNames::write_log_first_line() {
  Printer& printer = in_.printer;
  std::fputs(banner, log_file.stream);
  printer.emit_string(in_.base_ident);
  printer.emit_string(P::LogDateIntro);
  const auto& internal = in_.symbols.internal;
  printer.emit_int(round_to_int(internal[int_day]));
  printer.emit_char(' ');
  const int32_t month = round_to_int(internal[int_month]);
  for (int k = 0; k < 3; ++k)
    printer.emit_char(month >= 1 && month <= 12 ? month_letters[3 * (month - 1) + k] : '?');
  printer.emit_char(' ');
  printer.emit_int(round_to_int(internal[int_year]));
  printer.emit_char(' ');
  // The time is in minutes since midnight: 825 prints as 13:45.
  const int32_t minutes = round_to_int(internal[int_time]);
  printer.emit_two_digits(minutes / 60);
  printer.emit_char(':');
  printer.emit_two_digits(minutes % 60);

  const InputStack& input = in_.input;
  const InputLevel& bottom = input.bottom_level();
  printer.start_line_with(P::FirstLineIntro);
  for (int k = 1; k < bottom.level_end; ++k) printer.emit_string(input.line_buffer[k]);
  printer.end_line();
}

void FileNames::close_log() {
  // The printer lets go of the stream before it is closed, so nothing can be printed to a closed
  // file.
  in_.printer.set_log(nullptr);
  dos::close_file(log_file);
}

// --- Input files -------------------------------------------------------------

void FileNames::begin_input_file() {
  take_input_file_name();
  if (parsed_ext == P::EmptyString) parsed_ext = P::InputExtension;
  pack_name(parsed_name, parsed_dir, parsed_ext);
  open_input_file();
  InputStack& input = in_.input;
  // The name is read back from the buffer, since the search or the user's reply may have changed
  // it. This must come before open_transcript, which packs the log's name into the same buffer.
  input.current.level_name = name_as_string();
  in_.pool.string_refs[input.current.level_name] = StringPool::permanent_ref;
  if (run_name == 0) {
    // The first input file names the job. The name is saved before open_transcript, whose
    // make_output_name overwrites the parsed parts.
    run_name = parsed_name;
    open_transcript();
  }
  show_input_file_name();
  input.line_number = 1;
  input.read_file_line(input.current_file());  // an empty file gives an empty line
  input.offer_line_edit();
  InputLevel& level = input.current;
  // The end character takes the place at level_end, so free buffer space starts one further: with
  // level_end 40, buffer_first becomes 41.
  input.line_buffer[level.level_end] = InputStack::end_line_char;
  input.buffer_first = level.level_end + 1;
  level.level_pos = level.level_start;
}

// A name is read only from a line: inside a token list the name is empty.
void FileNames::take_input_file_name() {
  // Token lists already read to their end are popped first, so a name that follows a finished
  // macro on the line is still found.
  InputStack& input = in_.input;
  while (!input.current.is_text() && input.current.level_pos == no_word) input.pop_token_list();
  if (input.current.is_text()) {
    scan_file_name();
    return;
  }
  Errors& errors = in_.errors;
  errors.error_head(P::FileNameInsideTokens);
  errors.set_help(
      {P::HelpFileNameInsideTokens1, P::HelpFileNameInsideTokens2, P::HelpFileNameInsideTokens3});
  errors.report_error();
  // The caller carries on with this empty name and gives it the default extension.
  parsed_dir = parsed_name = parsed_ext = P::EmptyString;
}

// The name as given, then along the search path, then in the default
// directory; when all fail the user is asked for another name.
void FileNames::open_input_file() {
  InputStack& input = in_.input;
  for (;;) {
    // Each round opens a new level, matched by close_file_level on failure; on success the level
    // stays open for the caller.
    input.open_file_level();
    if (open_text_in(input.current_file())) return;
    if (!pack_name_and_search(parsed_name, parsed_ext, input_path_variable))
      pack_name(parsed_name, P::DefaultInputArea, parsed_ext);
    if (open_text_in(input.current_file())) return;
    input.close_file_level();
    ask_for_file_name(P::WhatInputFileName, P::InputExtension);
  }
}

void FileNames::show_input_file_name() {
  Printer& printer = in_.printer;
  const StrNumber name = in_.input.current.level_name;
  // The 2 leaves room for the blank and the parenthesis. With a limit of 79, column 60 and a name
  // of 18 characters, 78 > 77 starts a new line.
  if (printer.terminal_column + in_.pool.length(name) > in_.options.max_line_length - 2)
    printer.end_line();
  else if (printer.terminal_column > 0 || printer.log_column > 0)
    printer.emit_char(' ');
  printer.emit_char('(');
  ++in_.input.paren_depth;
  printer.emit_string_safe(name);
  printer.flush_terminal();
}

}  // namespace sv
