// The printing routines.
#include "interp/text/printer.h"

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

// Reads the eight-bit options, so these must be set first, and it must run before the pool file is
// read, because read_pool_lines passes every character through to_internal.
void Printer::init() {
  target = to_terminal;
  saved_target = to_terminal;
  terminal_column = 0;
  log_column = 0;
  chars_printed = 0;
  scratch_limit = 0;
  // Printable bytes leave as they are; everything else becomes 127 unless
  // an eight-bit option lets 128-254 through.
  bool eight_bit = in_.options.eight_bit_input || in_.options.eight_bit_printable;
  for (int i = 0; i < 256; ++i) {
    bool passes = (i >= 32 && i <= 126) || (eight_bit && i >= 128 && i <= 254);
    to_external[i] = static_cast<uint8_t>(passes ? i : 127);
  }
  // The inverse map; the order makes byte 127 come back as 31. Tab, form
  // feed and the null byte survive input.
  to_internal.fill(127);
  // Codes below 127 go second so that they win a shared byte. The loop stops short of 127, which
  // would otherwise replace the 31 left at byte 127. A byte that no code is written as keeps the
  // 127 of the fill: without an eight-bit option, byte 200 reads as 127.
  for (int i = 128; i < 256; ++i) to_internal[to_external[i]] = static_cast<ASCIICode>(i);
  for (int i = 0; i < 127; ++i) to_internal[to_external[i]] = static_cast<ASCIICode>(i);
  to_internal[9] = 9;
  to_internal[12] = 12;
  to_internal[0] = 0;
}

void Printer::set_log(std::FILE* log) {
  log_ = log;
  if (log_ != nullptr) std::setvbuf(log_, nullptr, _IOLBF, BUFSIZ);
}

void Printer::flush_terminal() const {
  if (terminal_ != nullptr) std::fflush(terminal_);
}

// --- Characters and lines --------------------------------------------------

void Printer::terminal_char(uint8_t byte, int max_line_length) {
  if (terminal_ != nullptr) std::putc(byte, terminal_);
  // The column advances even with no stream, so line breaking does not depend on one being open.
  // The line is broken as soon as it is full, which leaves column 0, and start_line_with then adds
  // no second line end.
  if (++terminal_column >= max_line_length) {
    if (terminal_ != nullptr) std::putc('\n', terminal_);
    terminal_column = 0;
  }
}

void Printer::log_char(uint8_t byte, int max_line_length) {
  if (log_ != nullptr) std::putc(byte, log_);
  if (++log_column >= max_line_length) {
    if (log_ != nullptr) std::putc('\n', log_);
    log_column = 0;
  }
}

void Printer::emit_char(ASCIICode ch) {
  int max_line_length = in_.options.max_line_length;
  switch (target) {
    case to_terminal:
      terminal_char(to_external[ch], max_line_length);
      break;
    case to_log:
      log_char(to_external[ch], max_line_length);
      break;
    case to_both:
      terminal_char(to_external[ch], max_line_length);
      log_char(to_external[ch], max_line_length);
      break;
    case to_scratch_line:
      // The position is taken unsigned so that it stays inside the ring
      // whatever the count has become.
      if (chars_printed < scratch_limit) {
        unsigned width = in_.options.context_line_width;
        if (width == 0 || width > scratch_size) width = scratch_size;
        scratch_line[static_cast<uint32_t>(chars_printed) % width] = ch;
      }
      break;
    case to_new_string:
      // When the pool is full the character is dropped without an error, though it is still
      // counted below.
      if (in_.pool.pool_used < in_.pool.pool_size) in_.pool.append_pool_char(ch);
      break;
    case to_nothing:
      break;
  }
  // Counted modulo 2^32: the count only ever matters over short stretches.
  chars_printed = static_cast<int32_t>(static_cast<uint32_t>(chars_printed) + 1);
}

// For the scratch line, a new string or to_nothing this does nothing, and chars_printed is left
// alone for every target.
void Printer::end_line() {
  if (target == to_terminal || target == to_both) {
    if (terminal_ != nullptr) std::putc('\n', terminal_);
    terminal_column = 0;
  }
  if (target == to_log || target == to_both) {
    if (log_ != nullptr) std::putc('\n', log_);
    log_column = 0;
  }
}

// --- Strings ---------------------------------------------------------------

// s, or the text printed for a bad string number; -1 when even that is
// missing (before the pool is loaded).
StrNumber Printer::printable_number(StrNumber s) const {
  if (s >= 0 && s < in_.pool.string_count) return s;
  return P::BadStringText < in_.pool.string_count ? P::BadStringText : -1;
}

void Printer::emit_string(StrNumber s) {
  const StringPool& pool = in_.pool;
  s = printable_number(s);
  if (s < 0) return;
  for (int32_t j = pool.string_start[s]; j < pool.string_start[s + 1]; ++j)
    emit_char(pool.pool_bytes[j]);
}

// Each character is used as a string number: strings 0-255 hold the printable forms built by
// make_printable_strings. Character 10 thus prints as ^^J, where emit_string would send the single
// code 10 through to_external.
void Printer::emit_string_safe(StrNumber s) {
  const StringPool& pool = in_.pool;
  s = printable_number(s);
  if (s < 0) return;
  for (int32_t j = pool.string_start[s]; j < pool.string_start[s + 1]; ++j)
    emit_string(pool.pool_bytes[j]);
}

void Printer::start_line_with(StrNumber s) {
  bool terminal_open = terminal_column > 0 && (target & 1) != 0;
  bool log_open = log_column > 0 && target >= to_log;
  // With to_both, one unfinished line is enough to end the line on both streams, so the other may
  // gain an empty one.
  if (terminal_open || log_open) end_line();
  emit_string(s);
}

// --- Numbers ---------------------------------------------------------------

void Printer::emit_digits(int k) {
  while (k > 0) {
    --k;
    emit_char(static_cast<ASCIICode>('0' + digit_buffer[k]));
  }
}

void Printer::emit_int(int32_t n) {
  int k = 0;
  if (n < 0) {
    emit_char('-');
    // Down to -99999999 plain negation will do; the branch below also serves -2^31, whose negation
    // would overflow.
    if (n > -100000000) {
      n = -n;
    } else {
      // -1 - n cannot overflow; its last digit is one short of n's.
      int32_t m = -1 - n;
      n = m / 10;
      m = m % 10 + 1;
      k = 1;
      // For -2147483648, m is 2147483647, so n becomes 214748364 and the last digit 7 + 1 = 8. For
      // -100000000 the last digit comes to 10, so 0 is stored and the carry raises n from 9999999
      // to 10000000.
      if (m < 10) {
        digit_buffer[0] = static_cast<uint8_t>(m);
      } else {
        digit_buffer[0] = 0;
        ++n;
      }
    }
  }
  // Digits are stored lowest first, after the one possibly placed above; testing at the end makes
  // 0 print one digit.
  do {
    digit_buffer[k++] = static_cast<uint8_t>(n % 10);
    n /= 10;
  } while (n != 0);
  emit_digits(k);
}

void Printer::emit_scaled(Scaled s) {
  // The magnitude is held unsigned so that -2^31 prints as -32768.
  uint32_t m = static_cast<uint32_t>(s);
  if (s < 0) {
    emit_char('-');
    m = 0u - m;
  }
  emit_int(static_cast<int32_t>(m / unity));
  // f carries ten times the remaining fraction and delta the tolerance, both growing tenfold per
  // digit; the loop stops once the digits identify s. For 6554, f is 65545: digit 1 is printed, f
  // becomes 90, delta 100, and the result is 0.1. An f of 5 means no fraction, so no point is
  // printed.
  int32_t f = 10 * static_cast<int32_t>(m % unity) + 5;
  if (f == 5) return;
  int32_t delta = 10;
  emit_char('.');
  do {
    if (delta > unity) f = f + 32768 - delta / 2;  // round the last digit
    emit_char(static_cast<ASCIICode>('0' + f / unity));
    f = 10 * (f % unity);
    delta *= 10;
  } while (f > delta);
}

void Printer::emit_pair(Scaled x, Scaled y) {
  emit_char('(');
  emit_scaled(x);
  emit_char(',');
  emit_scaled(y);
  emit_char(')');
}

void Printer::emit_two_digits(int n) {
  // The remainder is taken before the sign is dropped, so even the lowest integer negates without
  // overflow; -305 prints 05.
  n %= 100;
  if (n < 0) n = -n;
  emit_char(static_cast<ASCIICode>('0' + n / 10));
  emit_char(static_cast<ASCIICode>('0' + n % 10));
}

// --- Traces and type names -------------------------------------------------

void Printer::begin_trace() {
  // There is one saved target, so a second begin_trace before end_trace would lose the outer one.
  saved_target = target;
  if (in_.symbols.internal[int_trace_online] <= 0 && target == to_both) target = to_log;
  if (in_.errors.run_history == history_clean) in_.errors.run_history = history_warned;
}

void Printer::end_trace(bool blank_line) {
  // Finishes a partial line while the trace's target is still in force; restoring the target first
  // could send the line end to the wrong streams.
  start_line_with(P::EmptyString);
  if (blank_line) end_line();
  target = saved_target;
}

// Leaves the trace open: the caller prints its text and then calls end_trace to get the target
// back.
void Printer::emit_trace_header(StrNumber s, StrNumber t, bool fresh_line) {
  begin_trace();
  if (fresh_line)
    start_line_with(s);
  else
    emit_string(s);
  emit_string(P::AtLineFragment);
  emit_int(in_.input.line_number);
  emit_string(t);
  emit_char(':');
}

void Printer::emit_type_name(ValueType t) {
  // Indexed by the type code; the names do not run in type order.
  static constexpr StrNumber names[24] = {
      P::TypeUndefined,
      P::TypeVoid,
      P::TypeTruth,
      P::TypeUnknownTruth,
      P::TypeChars,
      P::TypeUnknownChars,
      P::TypeNib,
      P::TypeUnknownNib,
      P::TypePendingNib,
      P::TypeCurve,
      P::TypeUnknownCurve,
      P::TypeImage,
      P::TypeUnknownImage,
      P::TypeAffine,
      P::TypeCoord,
      P::TypeNumber,
      P::TypeKnownNumber,
      P::TypeDependentNumber,
      P::TypeScaledDependentNumber,
      P::TypeIndependentNumber,
      P::TypeTokenList,
      P::TypeStructure,
      P::TypeMacro,
      P::TypeSuffixMacro,
  };
  // A code past the table prints as undefined instead of reading beyond it.
  emit_string(t < 24 ? names[t] : P::TypeUndefined);
}

}  // namespace sv
