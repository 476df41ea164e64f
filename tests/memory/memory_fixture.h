// A fresh interpreter whose word memory is paged with chosen emulated
// memory sizes, and a walk of the free ring that checks its links.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "interp/interpreter.h"
#include "platform/dos/paging.h"

namespace sv::test {

// Emulated memory with n page frames (and the run time's reserve).
inline uint32_t dos_bytes_for_frames(uint32_t n) {
  return dos::heap_reserve_bytes + n * dos::page_bytes;
}

inline std::unique_ptr<Interpreter> paged_interpreter(dos::EmulatedMemory sizes,
                                                      bool no_expanded_memory = false) {
  auto in = std::make_unique<Interpreter>();
  in->memory.reset_paging();
  in->memory.backend.configure(sizes);
  in->memory.set_up_paging(no_expanded_memory);
  return in;
}

// Every page resident, no expanded memory, memory made from scratch.
inline std::unique_ptr<Interpreter> fresh_memory() {
  auto in = paged_interpreter({dos::default_dos_bytes, -1});
  in->memory.make_from_scratch();
  return in;
}

using Block = std::pair<WordPtr, uint16_t>;  // address and size

// The free ring from the cursor in ring_next order, checking that each
// block is marked free and that the back links agree.
inline std::vector<Block> ring_blocks(WordMemory& m) {
  std::vector<Block> blocks;
  WordPtr p = m.free_ring_cursor;
  do {
    EXPECT_EQ(m.chain(p), free_mark) << "block " << p;
    WordPtr next = m.chain(WordPtr(p + 1));
    EXPECT_EQ(m.payload(WordPtr(next + 1)), p) << "back link of " << next;
    blocks.push_back({p, m.payload(p)});
    p = next;
  } while (p != m.free_ring_cursor && blocks.size() < 1000);
  return blocks;
}

}  // namespace sv::test
