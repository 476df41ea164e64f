// The interpreter: one object owning one member per subsystem. There is no
// other mutable state; a test makes a fresh Interpreter, feeds it input and
// inspects it. Subsystems reach each other through this object.
#pragma once

#include "interp/control/options.h"
#include "interp/input/file_names.h"
#include "interp/input/input_stack.h"
#include "interp/input/symbols.h"
#include "interp/memory/word_memory.h"
#include "interp/text/errors.h"
#include "interp/text/printer.h"
#include "interp/text/string_pool.h"
#include "interp/types.h"
#include "interp/values/arithmetic.h"

namespace sv {

class Interpreter {
 public:
  Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // A whole run of the program; returns the exit code (the run's history).
  int run(int argc, char** argv);

  // Subsystems, in the order they are constructed. Constructors only bind
  // the reference; each Part's initial values are set by start-up.
  Options options;
  StringPool pool;
  Printer printer;
  Errors errors;
  WordMemory memory;
  SymbolTable symbols;
  InputStack input;
  FileNames files;
  Arithmetic arith;

  // The base identification string: 0 while no base is loaded. Start-up,
  // the log's first line and base files read it; loading or dumping a base
  // sets it.
  StrNumber base_ident = 0;
};

}  // namespace sv
