// The small integer types every subsystem of the interpreter shares, and the
// two non-local exits of a run. Numbers are fixed point: no floating point is
// used anywhere in the interpreter.
#pragma once

#include <cstdint>

namespace sv {

using Scaled = int32_t;    // 16 fraction bits: 65536 is 1.0
using Fraction = int32_t;  // 28 fraction bits: 268435456 is 1.0
using Angle = int32_t;     // degrees with 20 fraction bits: 45 degrees is 47185920

using WordPtr = uint16_t;    // number of a word of the word memory; 0 is no_word
using StrNumber = int32_t;   // string number; 0-255 are the printable forms of the codes
using Symbol = uint16_t;     // symbol-table index 1-2369
using CommandCode = uint8_t; // command code 1-85 (86 is added for outer symbols)
using Internal = uint8_t;    // index 1-100 of an internal quantity
using ValueType = uint8_t;   // type code of a value, 0-23
using NodeRole = uint8_t;    // role byte of a value node, 0-12
using ASCIICode = uint8_t;   // an internal character code

inline constexpr WordPtr no_word = 0;
inline constexpr Scaled unity = 65536;
inline constexpr Fraction fraction_one = 268435456;

// The run's history, which is also the process exit code.
enum RunHistory : uint8_t {
  history_clean = 0,   // nothing worth mentioning happened
  history_warned = 1,  // traces or warnings were written
  history_errors = 2,  // an error message was shown
  history_fatal = 3,   // the run was cut short
};

// The four interaction modes of the error dialogue.
enum InteractionMode : uint8_t {
  mode_silent = 0,   // batch: no terminal output, never stop
  mode_no_stop = 1,  // terminal output, never stop
  mode_scroll = 2,   // stop only where a file name is missing
  mode_ask = 3,      // stop at every error
};

// The two non-local exits of a run, caught only in the run's frame
// (Interpreter::run). Language errors never throw: they are reported and
// repaired, and the run goes on.
struct EndOfRun {};  // wind up: finish the output files, then leave
struct AbortRun {};  // leave at once (start-up failures)

}  // namespace sv
