// The frame of a run: start-up, the main loop, winding up, and the exit code.
#include "interp/interpreter.h"

namespace sv {

int Interpreter::run(int, char**) { return history_fatal; }

}  // namespace sv
