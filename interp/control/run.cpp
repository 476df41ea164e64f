// The frame of a run: start-up, the main loop, winding up, the end-of-run
// work, and the exit code. The two exits of a run (EndOfRun, AbortRun) are
// caught here and nowhere else.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "interp/interpreter.h"
#include "platform/dos/services.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

int Interpreter::run(int argc, char** argv) {
  memory.reset_paging();
  files.init_file_names();
  try {
    try {
      start_up(argc, argv);
      main_loop();
      wind_up();
    } catch (const EndOfRun&) {
    }
    finish_run_output();
  } catch (const AbortRun&) {
  }
  std::FILE* terminal = printer.terminal_file();
  if (terminal != nullptr) {
    std::fputc('\n', terminal);
    std::fflush(terminal);
  }
  online.close_screen();
  memory.release_paging(options.identify_requested);
  dos::write_edit_command(edit_request());
  // The flag goes with the interpreter: a request from now on finds none.
  dos::install_termination_handler(nullptr, 0);
  return errors.run_history;
}

void Interpreter::start_up(int argc, char** argv) {
  errors.run_history = history_fatal;
  options = Options{};
  if (const char* drive = std::getenv("QUORXDRV");
      drive != nullptr && drive[0] != 0 && drive[1] == 0 &&
      std::isalpha(static_cast<unsigned char>(drive[0])))
    options.home_drive = static_cast<char>(std::tolower(static_cast<unsigned char>(drive[0])));
  std::FILE* terminal = printer.terminal_file();
  read_command_line(options, std::getenv("SVOPT"), argc, argv, terminal);

  online.select_adapter();
  pool.reserve(static_cast<int32_t>(options.pool_size));
  memory.set_up_paging(options.no_expanded_memory);
  dos::install_break_handler(&errors.interrupt_pending, 1);
  check_constants();

  set_initial_values();
  // The flag has its initial value now: a request to end that came before
  // (the handlers are in place from the start of main) is raised on it.
  dos::install_termination_handler(&errors.interrupt_pending, Errors::termination_request);
  if (options.ini_mode) make_base_from_nothing();

  printer.target = to_terminal;
  printer.chars_printed = 0;
  printer.terminal_column = 0;
  printer.log_column = 0;
  for (const char* c = banner; *c; ++c) printer.emit_char(static_cast<ASCIICode>(*c));
  if (base_ident == 0) {
    for (const char* c = " (no base preloaded)"; *c; ++c)
      printer.emit_char(static_cast<ASCIICode>(*c));
    printer.end_line();
  } else {
    printer.emit_string(base_ident);
    printer.end_line();
  }
  printer.flush_terminal();

  input.init_input();
  if (!input.get_first_line()) throw AbortRun{};
  input.scanner_state = scan_plain;

  if (base_ident == 0 || first_line_char() == '&') load_base_named_on_first_line();

  input.line_buffer[input.current.level_end] = InputStack::end_line_char;
  read_date_and_time();
  arith.seed_randoms(symbols.internal[int_time] / unity + symbols.internal[int_day]);

  if (options.mode_option >= 0)
    errors.interaction_mode = static_cast<InteractionMode>(options.mode_option);
  printer.target = errors.interaction_mode == mode_silent ? to_nothing : to_terminal;

  if (input.current.level_pos < input.current.level_end && first_line_char() != '\\')
    files.begin_input_file();
  errors.run_history = history_clean;
  if (start_symbol != 0) {
    input.tok_sym = start_symbol;
    input.push_back_token();
  }
}

// The line widths must leave room for the context display and messages.
void Interpreter::check_constants() {
  int bad = 0;
  // The fields are 8 bits wide but are promoted to int, so the subtraction cannot wrap. The
  // defaults pass with 42 against 72 - 15 = 57, the trap option's values with 32 against 64 - 15 =
  // 49. If both checks fail, case 2 is the one reported.
  if (options.context_half_width < 30 ||
      options.context_half_width > options.context_line_width - 15)
    bad = 1;
  if (options.max_line_length < 60) bad = 2;
  if (bad != 0) {
    std::printf("Ouch---my internal constants have been clobbered!---case %d\n", bad);
    throw AbortRun{};
  }
}

void Interpreter::set_initial_values() {
  printer.init();
  errors.init();
  input.init_input();
  symbols.init_symbols();
  arith.initialize();
  values.init_values();
  edges.init_edges();
  octants.init_octants();
  digitizer.init_digitizer();
  equations.init_equations();
  operators.init_operators();
  expressions.init_expressions();
  display.init_display();
  expander.init_expander();
  metrics.init_metrics();
  tfm.init_tfm_writer();
  gf.init_gf_writer();
  outlines.init_outlines();
  ufo.init_ufo_writer();
  online.init_display();
  errors.interaction_mode = mode_ask;
}

void Interpreter::make_base_from_nothing() {
  if (!pool.load_pool_file()) throw AbortRun{};
  memory.make_from_scratch();
  symbols.make_primitives();
  // Taken after the primitives are made, so that strings they add count as part of the base; the
  // peaks start from the same level.
  pool.base_pool_used = pool.pool_peak = pool.pool_used;
  pool.base_string_count = pool.string_peak = pool.string_count;
  base_ident = P::BaseMakerIdent;
  read_date_and_time();
}

ASCIICode Interpreter::first_line_char() const {
  return input.line_buffer[input.current.level_pos];
}

// The base named after "&" on the first line, else the default one. A
// base-making run that names a base needs no fresh tables first: no
// statement has run yet, and the base replaces the pool, the memory and the
// symbols it made. A base that cannot be found or read ends the run.
void Interpreter::load_base_named_on_first_line() {
  if (!bases.open_base()) throw AbortRun{};
  const bool loaded = bases.load_opened_base();
  bases.close_base();
  if (!loaded) {
    report_refused_base();
    throw AbortRun{};
  }
  InputLevel& line = input.current;
  while (line.level_pos < line.level_end && input.line_buffer[line.level_pos] == ' ')
    ++line.level_pos;
}

// A base that failed a check: the line that names the file and the check
// goes after the terminal's message, and both into a transcript. The tables
// hold what the damaged file gave; only the pool is made anew, from the pool
// file, which is all that the messages and the transcript need. No name is
// asked for: without a pool file, or where no transcript can be made, the
// terminal's message is all there is.
void Interpreter::report_refused_base() {
  if (!pool.load_pool_file()) return;
  if (base_ident == 0 || base_ident >= pool.string_count) base_ident = P::NoBaseLoaded;
  read_date_and_time();
  printer.target = to_terminal;
  printer.terminal_column = 0;  // the message before ended its line
  if (files.run_name == 0) files.run_name = P::DefaultJobName;
  files.make_output_name(P::LogExtension);
  dos::FileVar probe;
  const bool transcript = files.open_text_out(probe);
  dos::discard_file(probe);
  if (transcript) {
    files.open_transcript();
    printer.target = to_log;
    for (const char* c = BaseFiles::damaged_message; *c; ++c)
      printer.emit_char(static_cast<ASCIICode>(*c));
    printer.target = to_both;
  }
  bases.report_refusal();
  if (transcript) close_transcript();
}

void Interpreter::read_date_and_time() {
  dos::DateTime now = dos::today();
  // Internal quantities are scaled by unity; the time is in minutes since midnight, so 14:30 is
  // stored as 870 * unity.
  symbols.internal[int_time] = (now.hour * 60 + now.minute) * unity;
  symbols.internal[int_day] = now.day * unity;
  symbols.internal[int_month] = now.month * unity;
  symbols.internal[int_year] = now.year * unity;
}

// The statement loop runs until the end command.
void Interpreter::main_loop() { statements.main_loop(); }

void Interpreter::wind_up() {
  if (files.run_name == 0) files.open_transcript();
  for (int32_t k = input.paren_depth; k > 0; --k)
    printer.emit_string(P::FileStillOpenMark);
  report_open_conditionals();
  // The pointer to the transcript is given for warnings in any mode, and for worse only in a mode
  // below mode_ask. It goes to the terminal alone, hence the change of target around it.
  if (errors.run_history != history_clean &&
      (errors.run_history == history_warned || errors.interaction_mode < mode_ask) &&
      printer.target == to_both) {
    printer.target = to_terminal;
    printer.start_line_with(P::SeeTranscript);
    printer.target = to_both;
  }
  if (end_command_dumps) {
    if (options.ini_mode)
      bases.dump_base();
    else
      printer.start_line_with(P::StoreBaseOnlyInMaker);
  }
}

// String s ends where string s + 1 starts. Each byte is mapped to the external character set, as
// the text leaves the interpreter.
std::string Interpreter::external_text(StrNumber s) const {
  std::string text;
  for (int32_t k = pool.string_start[s]; k < pool.string_start[s + 1]; ++k)
    text += static_cast<char>(printer.to_external[pool.pool_bytes[k]]);
  return text;
}

// Every conditional still open, innermost first, with the line it began on.
void Interpreter::report_open_conditionals() {
  CondNodes nodes{memory};
  while (expander.cond_stack != no_word) {
    printer.start_line_with(P::EndInsideWhenIntro);
    symbols.emit_command(IfBranchCmd, expander.cond_kind);
    if (expander.cond_line != 0) {
      printer.emit_string(P::EndInsideWhenLine);
      printer.emit_int(expander.cond_line);
      printer.emit_string(P::EndInsideWhenTail);
    }
    WordPtr p = expander.cond_stack;
    expander.cond_line = nodes.saved_line(p);
    expander.cond_kind = nodes.saved_kind(p);
    expander.cond_stack = nodes.outer(p);
  }
}

dos::EditRequest Interpreter::edit_request() const {
  dos::EditRequest request;
  request.requested = errors.edit_requested;
  request.command_file = options.edit_command_file;
  if (errors.edit_requested) {
    request.input_name = external_text(errors.edit_file_name);
    request.line_number = errors.edit_line_number;
  }
  // The transcript's name is passed on whether or not an edit was requested.
  if (files.log_name != 0) request.log_name = external_text(files.log_name);
  return request;
}

}  // namespace sv
