// Fuzz target for the base-file loader: any bytes must either load or be
// refused with a message, never crash or read outside the tables; a base
// that loads leaves tables whose sizes and pointers are in range. The first
// word is made this build's check sum and the last word the seal of the
// words before it, so that mutations reach past those two checks into the
// tables themselves. The corpus holds bases made by sv.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace {

void put_word(std::vector<uint8_t>& bytes, size_t at, uint32_t w) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(w >> (8 * k));
}

void check_tables(sv::Interpreter& in) {
  const sv::StringPool& pool = in.pool;
  if (pool.pool_used > pool.pool_size || pool.string_count > sv::StringPool::max_strings)
    std::abort();
  for (sv::StrNumber s = 0; s < pool.string_count; ++s)
    if (pool.string_start[s] > pool.string_start[s + 1] ||
        pool.string_start[s + 1] > pool.pool_used)
      std::abort();
  const sv::WordMemory& memory = in.memory;
  if (memory.low_end >= memory.high_start || memory.free_ring_cursor > memory.low_end)
    std::abort();
  const sv::SymbolTable& symbols = in.symbols;
  for (int p = 1; p < sv::symbol_table_size; ++p) {
    if (symbols.names[p].text >= pool.string_count && symbols.names[p].text != 0) std::abort();
    if (symbols.names[p].next >= sv::first_locked_symbol) std::abort();
  }
  if (symbols.internal_count < sv::SymbolTable::builtin_internals ||
      symbols.internal_count > sv::SymbolTable::max_internals)
    std::abort();
  for (int k = 1; k <= symbols.internal_count; ++k)
    if (symbols.internal_name[k] < 0 || symbols.internal_name[k] >= pool.string_count)
      std::abort();
  if (in.base_ident < 0 || in.base_ident >= pool.string_count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() >= 4) put_word(bytes, 0, static_cast<uint32_t>(PoolString::check_sum));
  if (bytes.size() >= 8 && bytes.size() % 4 == 0)
    put_word(bytes, bytes.size() - 4,
             sv::BaseFiles::seal_of(std::span<const uint8_t>(bytes.data(), bytes.size() - 4)));

  sv::Interpreter in;
  in.printer.set_terminal(nullptr);
  in.printer.init();
  in.pool.reserve(35000);
  in.memory.reset_paging();
  in.memory.set_up_paging(false);
  in.symbols.init_symbols();
  std::FILE* file = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
  if (file == nullptr && !bytes.empty()) return 0;
  if (in.bases.load_base(file)) check_tables(in);
  if (file != nullptr) std::fclose(file);
  in.memory.release_paging(false);
  return 0;
}
