// The interpreter-bound arithmetic: the flag, the cosine and sine results,
// and the reports of arguments outside a routine's domain.
#include "interp/values/arithmetic.h"

#include <algorithm>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

void Arithmetic::initialize() {
  overflow_flag = false;
  cos_result = 0;
  sin_result = 0;
  // Start-up seeds the generator from the clock; until then it holds the
  // sequence of seed 0 rather than all zeros, from which the normal
  // distribution's rejection loop could never escape.
  randoms = RandomState{};
  seed_randoms(0);
}

void Arithmetic::report_pending_overflow() {
  if (!overflow_flag) return;
  in_.errors.arith_error_report();
  overflow_flag = false;
}

// The message has been printed: the help of every argument without a real
// answer, then the error itself.
void Arithmetic::report_no_real_answer() {
  in_.printer.emit_string(P::ReplacedByZero);
  in_.errors.set_help({P::HelpNoRealAnswer1, P::HelpProceedWithValue});
  in_.errors.report_error();
}

Scaled Arithmetic::scaled_sqrt(Scaled x) {
  if (x < 0) {
    in_.errors.error_head(P::SqrtOfNegative);
    in_.printer.emit_scaled(x);
    report_no_real_answer();
    return 0;
  }
  return sv::scaled_sqrt(x);
}

int32_t Arithmetic::hypot_diff(int32_t a, int32_t b) {
  // The message shows the magnitudes, which are what the routine compares.
  if (saturated_magnitude(a) < saturated_magnitude(b)) {
    in_.errors.error_head(P::PythSubTooBig);
    in_.printer.emit_scaled(saturated_magnitude(a));
    in_.printer.emit_string(P::PrimPythSub);
    in_.printer.emit_scaled(saturated_magnitude(b));
    report_no_real_answer();
    return 0;
  }
  return sv::hypot_diff(a, b, overflow_flag);
}

Scaled Arithmetic::scaled_log(Scaled x) {
  if (x <= 0) {
    in_.errors.error_head(P::LogOfNonPositive);
    in_.printer.emit_scaled(x);
    in_.printer.emit_string(P::ReplacedByZero);
    in_.errors.set_help({P::HelpLogOfNonPositive, P::HelpProceedWithValue});
    in_.errors.report_error();
    return 0;
  }
  return sv::scaled_log(x);
}

Angle Arithmetic::vector_angle(int32_t x, int32_t y) {
  if (x == 0 && y == 0) {
    in_.errors.error_head(P::AngleOfZeroVector);
    in_.errors.set_help({P::HelpAngleOfZeroVector, P::HelpProceedWithValue});
    in_.errors.report_error();
    return 0;
  }
  return sv::vector_angle(x, y);
}

void Arithmetic::sine_cosine(Angle z) {
  CosineSine cs = sv::sine_cosine(z, overflow_flag);
  cos_result = cs.cos;
  sin_result = cs.sin;
}

}  // namespace sv
