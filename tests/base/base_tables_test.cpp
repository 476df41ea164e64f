// Base files inside one process: a base dumped from an interpreter loads
// into a fresh one with the same tables, word for word; and the pool words
// of short pools.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/base/base_support.h"
#include "tests/support/interpreter_fixture.h"

namespace sv::test {
namespace {

class BaseTablesTest : public InterpreterTest {
 protected:
  // An interpreter with a pool and a memory ready to be loaded into.
  void ready_for_loading(Interpreter& fresh) {
    fresh.printer.set_terminal(terminal.file());
    fresh.printer.init();
    fresh.pool.reserve(35000);
    fresh.memory.reset_paging();
    fresh.memory.set_up_paging(false);
    fresh.symbols.init_symbols();
  }

  // Dumps `in` as job "tables" and loads the file into `fresh`.
  bool dump_and_load(Interpreter& fresh) {
    in.files.run_name = make_string("tables");
    in.bases.dump_base();
    std::FILE* f = std::fopen("tables.bas", "rb");
    if (f == nullptr) return false;
    ready_for_loading(fresh);
    bool loaded = fresh.bases.load_base(f);
    std::fclose(f);
    return loaded;
  }

  void expect_same_tables(Interpreter& fresh) {
    const StringPool& a = in.pool;
    const StringPool& b = fresh.pool;
    ASSERT_EQ(a.string_count, b.string_count);
    ASSERT_EQ(a.pool_used, b.pool_used);
    for (StrNumber s = 0; s <= a.string_count; ++s) EXPECT_EQ(a.string_start[s], b.string_start[s]);
    for (int32_t k = 0; k < a.pool_used; ++k) ASSERT_EQ(a.pool_bytes[k], b.pool_bytes[k]) << k;
    EXPECT_EQ(b.base_string_count, a.string_count);
    EXPECT_EQ(b.base_pool_used, a.pool_used);

    WordMemory& m = in.memory;
    WordMemory& n = fresh.memory;
    EXPECT_EQ(m.low_end, n.low_end);
    EXPECT_EQ(m.free_ring_cursor, n.free_ring_cursor);
    EXPECT_EQ(m.high_start, n.high_start);
    EXPECT_EQ(m.free_words_head, n.free_words_head);
    EXPECT_EQ(m.low_used, n.low_used);
    EXPECT_EQ(m.high_used, n.high_used);
    for (uint32_t p = m.high_start; p <= top_word; ++p)
      ASSERT_EQ(m.whole(WordPtr(p)), n.whole(WordPtr(p))) << p;

    const SymbolTable& s = in.symbols;
    const SymbolTable& t = fresh.symbols;
    EXPECT_EQ(s.collision_cursor, t.collision_cursor);
    for (int p = 1; p < symbol_table_size; ++p) {
      if (s.names[p].text == 0 && p <= s.collision_cursor) continue;
      ASSERT_EQ(s.names[p].text, t.names[p].text) << p;
      ASSERT_EQ(s.names[p].next, t.names[p].next) << p;
      ASSERT_EQ(s.equivs[p].meaning, t.equivs[p].meaning) << p;
      ASSERT_EQ(s.equivs[p].command, t.equivs[p].command) << p;
    }
    EXPECT_EQ(s.internal_count, t.internal_count);
    for (int k = 1; k <= s.internal_count; ++k) {
      EXPECT_EQ(s.internal[k], t.internal[k]) << k;
      EXPECT_EQ(s.internal_name[k], t.internal_name[k]) << k;
    }
    EXPECT_EQ(s.begin_group_symbol, t.begin_group_symbol);
    EXPECT_EQ(s.end_group_symbol, t.end_group_symbol);
    EXPECT_EQ(in.base_ident, fresh.base_ident);
    EXPECT_EQ(in.values.serial_counter, fresh.values.serial_counter);
    EXPECT_EQ(in.errors.interaction_mode, fresh.errors.interaction_mode);
  }
};

TEST_F(BaseTablesTest, FreshMemoryLoadsBackUnchanged) {
  ready_all();
  in.files.open_transcript();
  Interpreter fresh;
  ASSERT_TRUE(dump_and_load(fresh)) << terminal.text();
  // The memory of a base made from scratch: one free block at 23.
  EXPECT_EQ(fresh.memory.low_end, 1023);
  EXPECT_EQ(fresh.memory.free_ring_cursor, 23);
  EXPECT_EQ(fresh.memory.high_start, 65528);
  EXPECT_EQ(fresh.memory.low_used, 23);
  EXPECT_EQ(fresh.memory.high_used, 3);
  expect_same_tables(fresh);
  for (WordPtr p = 0; p <= in.memory.low_end; ++p)
    ASSERT_EQ(in.memory.whole(p), fresh.memory.whole(p)) << p;
}

TEST_F(BaseTablesTest, ScatteredFreeBlocksAndTheFreeStackLoadBack) {
  ready_all();
  in.files.open_transcript();
  // Blocks taken and every other one given back: a ring of several free
  // blocks out of address order, and one-word nodes on the free stack.
  WordMemory& m = in.memory;
  std::vector<WordPtr> blocks;
  for (int k = 0; k < 40; ++k) blocks.push_back(m.take_block(uint16_t(3 + k % 5)));
  for (int k = 39; k >= 0; k -= 2) m.give_block(blocks[k], uint16_t(3 + k % 5));
  std::vector<WordPtr> words;
  for (int k = 0; k < 30; ++k) words.push_back(m.take_word());
  for (int k = 0; k < 30; k += 3) m.give_word(words[k]);
  in.symbols.new_internal(make_string("extra"));
  Interpreter fresh;
  ASSERT_TRUE(dump_and_load(fresh)) << terminal.text();
  expect_same_tables(fresh);
  // The words in use are the same; the free blocks hold only their headers.
  for (int k = 0; k < 40; k += 2)
    for (int j = 0; j < 3 + k % 5; ++j)
      ASSERT_EQ(m.whole(WordPtr(blocks[k] + j)), fresh.memory.whole(WordPtr(blocks[k] + j)));
  // The loaded ring runs in address order from the cursor, as dumped.
  WordPtr p = fresh.memory.free_ring_cursor;
  int blocks_seen = 0;
  do {
    WordPtr next = fresh.memory.chain(WordPtr(p + 1));
    if (next != fresh.memory.free_ring_cursor) {
      EXPECT_GT(next, p);
    }
    p = next;
    ++blocks_seen;
  } while (p != fresh.memory.free_ring_cursor && blocks_seen < 100);
  EXPECT_GT(blocks_seen, 1);
  // The loaded memory allocates like the dumped one.
  EXPECT_EQ(m.take_block(4), fresh.memory.take_block(4));
  EXPECT_EQ(m.take_word(), fresh.memory.take_word());
}

}  // namespace
}  // namespace sv::test
