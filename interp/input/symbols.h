// The symbol table, the primitives, the internal quantities and the save chain.
#pragma once

#include <array>

#include "interp/types.h"

namespace sv {

class Interpreter;

// The built-in internal quantities that the interpreter itself consults,
// by index (1-41 are built in; up to 100 may exist).
enum InternalIndex : Internal {
  int_trace_stats = 12,   // statistics at the end of the run
  int_trace_online = 13,  // traces go to the terminal as well as the log
  int_year = 14,
  int_month = 15,
  int_day = 16,
  int_time = 17,         // minutes since midnight
  int_pause_lines = 31,  // show each input line and let the user edit it
};

class SymbolTable {
 public:
  static constexpr int max_internals = 100;
  static constexpr int builtin_internals = 41;

  explicit SymbolTable(Interpreter& in) : in_(in) {}

  // The values of the internal quantities (index 0 is unused) and their
  // names as pool strings.
  std::array<Scaled, max_internals + 1> internal{};
  std::array<StrNumber, max_internals + 1> internal_name{};
  int internal_count = builtin_internals;
  int32_t symbol_count = 0;  // names entered by lookup, for statistics

 private:
  [[maybe_unused]] Interpreter& in_;
};

}  // namespace sv
