// Construction of the interpreter object: every subsystem binds to it.
#include "interp/interpreter.h"

namespace sv {

Interpreter::Interpreter()
    : pool(*this),
      printer(*this),
      errors(*this),
      memory(*this),
      symbols(*this),
      input(*this),
      files(*this),
      arith(*this),
      values(*this),
      edges(*this),
      equations(*this),
      display(*this),
      operators(*this),
      expressions(*this),
      declarations(*this),
      statements(*this),
      expander(*this) {
  // A group in an expression runs statements.
  expressions.statement_runner = [this] { statements.run_statement(); };
  // Operator and variable macros met in an expression are expanded.
  expressions.macro_caller = [this](WordPtr macro, WordPtr args, Symbol name) {
    expander.call_macro(macro, args, name);
  };
}

}  // namespace sv
