// The end-of-run work: the statistics of what the run used, the metric and
// GF files (finished here once they exist), and the closing of the log.
#include <cstdio>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

void Interpreter::finish_run_output() {
  if (symbols.internal[int_trace_stats] > 0 && files.log_open) write_statistics();
  if (files.log_open) {
    std::FILE* log = files.log_file.stream;
    if (printer.log_column > 0 && log != nullptr) std::fputc('\n', log);
    printer.log_column = 0;
    files.close_log();
    printer.set_log(nullptr);
    printer.target = static_cast<OutputTarget>(printer.target - 2);
    if (printer.target == to_terminal) {
      printer.start_line_with(PoolString::TranscriptWrittenOn);
      printer.emit_string_safe(files.log_name);
      printer.emit_char('.');
    }
  }
  printer.flush_terminal();
}

void Interpreter::write_statistics() {
  std::FILE* log = files.log_file.stream;
  if (log == nullptr) return;
  int strings_made = pool.string_peak - pool.base_string_count;
  std::fprintf(log, " \nHere is how much of SCRIVELLE's memory you used:\n");
  std::fprintf(log, " %d string%s out of %d\n", strings_made, strings_made == 1 ? "" : "s",
               StringPool::max_strings - pool.base_string_count);
  std::fprintf(log, " %d string characters out of %d\n", pool.pool_peak - pool.base_pool_used,
               static_cast<int>(options.pool_size) - pool.base_pool_used);
  std::fprintf(log, " %d words of memory out of %d\n", memory.low_used + memory.high_used,
               top_word + 1);
  std::fprintf(log, " %d symbolic tokens out of %d\n", symbols.symbol_count, hash_size);
  std::fprintf(log, " %di,%dn,%dr,%dp,%db stack positions out of %di,%dn,%dr,%dp,%db\n",
               input.input_depth_peak, symbols.internal_count, 0, input.macro_arg_peak,
               input.buffer_peak, InputStack::stack_size, SymbolTable::max_internals, 300,
               InputStack::max_macro_args, InputStack::buf_size);
}

}  // namespace sv
