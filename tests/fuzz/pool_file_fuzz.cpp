// Fuzz target for the pool-file reader: any bytes must either load or fail
// with one of its messages, and a loaded pool must be well formed. The first
// byte chooses the options (eight-bit input, a small pool), the rest is the
// file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "interp/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Enough empty lines exhaust the string numbers, which is the capacity
  // error of the whole run rather than a reading failure; keep below that.
  if (size < 2 || size > 4096) return 0;
  sv::Interpreter in;
  in.options.eight_bit_input = (data[0] & 1) != 0;
  in.options.eight_bit_printable = (data[0] & 2) != 0;
  in.printer.set_terminal(nullptr);
  in.printer.init();
  in.pool.reserve((data[0] & 4) != 0 ? 9000 : 35000);
  in.pool.make_printable_strings();

  std::FILE* file = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "r");
  if (file == nullptr) return 0;
  bool ok = in.pool.read_pool_lines(file);
  std::fclose(file);

  const sv::StringPool& pool = in.pool;
  if (pool.pool_used > pool.pool_size) std::abort();
  if (pool.string_start[pool.string_count] != pool.pool_used) std::abort();
  if (ok && pool.string_count < 256) std::abort();
  for (sv::StrNumber s = 0; s < pool.string_count; ++s) {
    if (pool.string_start[s] > pool.string_start[s + 1]) std::abort();
    if (pool.string_refs[s] != sv::StringPool::permanent_ref) std::abort();
    if (s >= 256 && pool.length(s) > 99) std::abort();
  }
  return 0;
}
