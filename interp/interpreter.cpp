// Construction of the interpreter object: every subsystem binds to it.
#include "interp/interpreter.h"

namespace sv {

// Members are built in the order the class declares them, whatever the order here, so keep both
// lists alike. Each constructor receives an interpreter still under construction: it may keep the
// reference, but must not use subsystems declared after its own.
Interpreter::Interpreter()
    : nesting(*this),
      pool(*this),
      printer(*this),
      errors(*this),
      memory(*this),
      symbols(*this),
      input(*this),
      files(*this),
      arith(*this),
      values(*this),
      edges(*this),
      pictures(*this),
      octants(*this),
      digitizer(*this),
      pens(*this),
      envelopes(*this),
      equations(*this),
      display(*this),
      operators(*this),
      expressions(*this),
      declarations(*this),
      statements(*this),
      expander(*this),
      controls(*this),
      queries(*this),
      bases(*this),
      metrics(*this),
      tfm(*this),
      gf(*this),
      online(*this),
      outlines(*this),
      ufo(*this) {}

}  // namespace sv
