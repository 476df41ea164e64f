// Base files inside one process: a base dumped from an interpreter loads
// into a fresh one with the same tables, word for word; and the pool words
// of short pools.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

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

  // Dumps `in` as job "tables" and loads the file into `fresh`: from the
  // file on disk, or from a stream that is no file (a copy in memory).
  bool dump_and_load(Interpreter& fresh, bool from_memory = false) {
    in.files.run_name = make_string("tables");
    in.bases.dump_base();
    dumped = read_file("tables.bas");
    std::FILE* f =
        from_memory ? fmemopen(dumped.data(), dumped.size(), "rb") : std::fopen("tables.bas", "rb");
    if (f == nullptr) return false;
    ready_for_loading(fresh);
    bool loaded = fresh.bases.load_base(f);
    std::fclose(f);
    return loaded;
  }
  std::string dumped;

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

// A stream that is no file on disk (a pipe, a copy in memory) is read as
// it comes.
TEST_F(BaseTablesTest, AStreamThatIsNoFileLoadsToo) {
  ready_all();
  in.files.open_transcript();
  WordMemory& m = in.memory;
  for (int k = 0; k < 10; ++k) m.give_block(m.take_block(uint16_t(3 + k)), uint16_t(3 + k));
  Interpreter fresh;
  ASSERT_TRUE(dump_and_load(fresh, true)) << terminal.text();
  expect_same_tables(fresh);
}

// The seal as the file defines it: word k times 2k + 1, summed modulo 2^32;
// the lengths lie on both sides of multiples of the sixteen words summed at
// once.
TEST(BaseSealTest, IsEveryWordTimesItsOddPlaceNumber) {
  std::vector<uint8_t> bytes;
  uint32_t x = 2463534242u;
  for (int k = 0; k < 4 * 1100; ++k) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    bytes.push_back(static_cast<uint8_t>(x >> 24));
  }
  for (size_t words : {0, 1, 15, 16, 17, 31, 32, 33, 47, 100, 1024, 1099, 1100}) {
    uint32_t expected = 0;
    for (uint32_t k = 0; k < words; ++k) {
      const uint32_t w = uint32_t{bytes[4 * k]} | uint32_t{bytes[4 * k + 1]} << 8 |
                         uint32_t{bytes[4 * k + 2]} << 16 | uint32_t{bytes[4 * k + 3]} << 24;
      expected += w * (2 * k + 1);
    }
    EXPECT_EQ(BaseFiles::seal_of(std::span<const uint8_t>(bytes.data(), 4 * words)), expected)
        << words << " words";
  }
}

}  // namespace
}  // namespace sv::test
