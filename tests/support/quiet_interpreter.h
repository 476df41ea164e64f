// An interpreter readied for runs nobody watches (benchmarks, fuzz targets)
// by start-up's own two steps, as a run that starts from nothing has it:
// every subsystem at its initial values, the program's own pool file, the
// word memory made from scratch, the primitives. Besides: no terminal, the
// silent mode, a transcript that counts as open but is never written.
// Reading stops where the terminal would be asked for more. A pool file
// that cannot be read aborts (AbortRun).
#pragma once

#include <cstdint>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv::test {

inline void ready_quiet_interpreter(Interpreter& in) {
  in.printer.set_terminal(nullptr);
  in.pool.reserve(static_cast<int32_t>(in.options.pool_size));
  in.memory.reset_paging();
  in.memory.set_up_paging(false);
  in.files.init_file_names();
  in.set_initial_values();
  in.make_base_from_nothing();
  in.errors.run_history = history_clean;
  in.errors.interaction_mode = mode_silent;
  in.printer.target = to_nothing;
  in.files.run_name = PoolString::DefaultJobName;
  in.files.log_open = true;
  in.input.end_input_at_terminal = true;
}

}  // namespace sv::test
