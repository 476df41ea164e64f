// The word layout, the fresh memory, and the two allocators.
#include "interp/memory/word_memory.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/memory/memory_fixture.h"

namespace sv {
namespace {

using test::Block;
using test::fresh_memory;
using test::ring_blocks;

struct Exhausted {};
void throw_exhausted(WordMemory&) { throw Exhausted{}; }

TEST(WordLayout, HalvesBytesAndWholeShareTheWord) {
  auto in = fresh_memory();
  WordMemory& m = in->memory;
  const WordPtr p = 5000;
  m.set_whole(p, 0x12345678);
  EXPECT_EQ(m.chain(p), 0x5678);
  EXPECT_EQ(m.payload(p), 0x1234);
  EXPECT_EQ(m.kind(p), 0x34);
  EXPECT_EQ(m.role(p), 0x12);

  // Each narrow store leaves the rest of the word alone.
  m.set_kind(p, 0xAB);
  EXPECT_EQ(m.whole(p), 0x12AB5678);
  m.set_role(p, 0xCD);
  EXPECT_EQ(m.whole(p), int32_t(0xCDAB5678));
  m.set_chain(p, 0x0102);
  EXPECT_EQ(m.whole(p), int32_t(0xCDAB0102));
  m.set_payload(p, 0xFFFF);
  EXPECT_EQ(m.whole(p), int32_t(0xFFFF0102));

  // Reference counts wrap within the payload and never touch the chain.
  m.inc_payload(p);
  EXPECT_EQ(m.whole(p), 0x00000102);
  m.dec_payload(p);
  EXPECT_EQ(m.whole(p), int32_t(0xFFFF0102));

  // Neighbouring words, including across a page boundary, are separate.
  m.set_whole(255, -1);
  m.set_whole(256, 7);
  EXPECT_EQ(m.whole(255), -1);
  EXPECT_EQ(m.whole(256), 7);
}

TEST(FreshMemory, FixedLocationsAndCounters) {
  auto in = fresh_memory();
  WordMemory& m = in->memory;
  struct Expect {
    WordPtr p;
    int32_t whole;
  };
  // A word as its two halves (the chain is the low one), or as the kind and
  // role bytes of its upper half.
  auto halves = [](uint16_t chain, uint16_t payload) {
    return int32_t(uint32_t(payload) << 16 | chain);
  };
  auto kind_and_role = [](uint8_t kind, uint8_t role) {
    return int32_t(uint32_t(role) << 24 | uint32_t(kind) << 16);
  };
  constexpr uint16_t one_offset = 1;
  constexpr uint16_t locked_bad_name = 2368;  // the symbol naming bad_definition_root
  constexpr int32_t fraction_four = 4 << 28;
  const uint16_t first_block_size = uint16_t(1023 - first_free_block);
  const Expect table[] = {
      // The empty ring of offsets: one offset (0,0).
      {empty_coord_ring, 0},
      {empty_coord_ring + 1, 0},
      {empty_coord_ring + 2, 0},
      // The point pen: for each of its eight octants the ring at word 0 with
      // one offset.
      {empty_pen, 0},
      {empty_pen + 1, halves(empty_coord_ring, one_offset)},
      {empty_pen + 2, halves(empty_coord_ring, one_offset)},
      {empty_pen + 8, halves(empty_coord_ring, one_offset)},
      {empty_pen + 9, 0},
      // The ring of dependents, empty: both its links point to itself.
      {dependents_head, halves(dependents_head, 0)},
      {dependents_head + 1, halves(0, dependents_head)},
      // The permanent zero.
      {zero_node, 0},
      {zero_node + 1, 0},
      // The scratch node, a capsule, which also ends every attribute list:
      // its third word (the infinity's first) holds the key above every
      // symbol.
      {scratch_node, kind_and_role(TypeUnset, Capsule)},
      {infinity_node, halves(0, attribute_end_key)},
      {infinity_node + 1, fraction_four},
      {bad_definition_root, halves(locked_bad_name, 0)},
      // One free block from first_free_block up to the low end, alone in its
      // ring.
      {first_free_block, halves(free_mark, first_block_size)},
      {first_free_block + 1, halves(first_free_block, first_free_block)},
      {1023, 0},
      // The high end: the two scratch heads and the sentinel of sorted lists.
      {second_scratch_head, 0},
      {scratch_head, 0},
      {list_sentinel, halves(0, free_mark)},
  };
  for (const Expect& e : table) EXPECT_EQ(m.whole(e.p), e.whole) << "word " << e.p;
  EXPECT_EQ(m.payload(list_sentinel), 0xFFFF);  // above every key of a sorted list
  EXPECT_EQ(m.free_ring_cursor, 23);
  EXPECT_EQ(m.low_end, 1023);
  EXPECT_EQ(m.high_start, 65528);
  EXPECT_EQ(m.high_end, top_word);
  EXPECT_EQ(m.free_words_head, no_word);
  EXPECT_EQ(m.low_used, 23);
  EXPECT_EQ(m.high_used, 3);
}

TEST(TakeBlock, SplitsFromTheTopOfTheBlock) {
  auto in = fresh_memory();
  WordMemory& m = in->memory;
  m.set_chain(1013, 77);
  EXPECT_EQ(m.take_block(10), 1013);
  EXPECT_EQ(m.chain(1013), no_word);
  EXPECT_EQ(m.low_used, 33);
  EXPECT_EQ(ring_blocks(m), (std::vector<Block>{{23, 990}}));
  m.give_block(1013, 10);
  EXPECT_EQ(m.low_used, 23);
  EXPECT_EQ(ring_blocks(m), (std::vector<Block>{{23, 990}, {1013, 10}}));
}

TEST(TakeBlock, TheOnlyBlockIsNeverHandedOutWhole) {
  auto in = fresh_memory();
  WordMemory& m = in->memory;
  WordPtr p = m.take_block(1000);
  // The area grew by 1000 words and the node came from the new block.
  EXPECT_EQ(p, 1023);
  EXPECT_EQ(m.low_end, 2023);
  EXPECT_EQ(m.whole(2023), 0);
  EXPECT_EQ(ring_blocks(m), (std::vector<Block>{{23, 1000}}));
  EXPECT_EQ(m.low_used, 1023);
}

// Layout from the bottom: a free block 23-32, c 33-42, b 43-52, a 53-62 and
// x from 63 to the end of the area.
struct Layout {
  WordPtr x, a, b, c;
};
Layout four_nodes(WordMemory& m) {
  Layout l;
  l.x = m.take_block(960);
  l.a = m.take_block(10);
  l.b = m.take_block(10);
  l.c = m.take_block(10);
  EXPECT_EQ(l.c, 33);
  return l;
}

TEST(TakeBlock, AdjacentFreedBlocksAreFoundAsOne) {
  auto in = fresh_memory();
  WordMemory& m = in->memory;
  Layout l = four_nodes(m);
  m.give_block(l.b, 10);
  m.give_block(l.a, 10);
  // Neither freed block holds 20 words, together they fit exactly.
  EXPECT_EQ(m.take_block(20), l.b);
  EXPECT_EQ(ring_blocks(m), (std::vector<Block>{{23, 10}}));
}

TEST(TakeBlock, CursorMovesOffABlockMergedAway) {
  auto in = fresh_memory();
  WordMemory& m = in->memory;
  // Free block 23-25, c 26-35, b 36-45, a 46-55, x 56 up.
  m.take_block(967);
  WordPtr a = m.take_block(10), b = m.take_block(10);
  m.take_block(10);
  m.give_block(a, 10);
  EXPECT_EQ(m.take_block(4), 52);  // from a's block, which becomes the cursor
  EXPECT_EQ(m.free_ring_cursor, a);
  m.give_block(b, 10);
  // Nothing holds 100 words: the scan merges the cursor's block into b's,
  // must still come round to the (moved) cursor, and then grows the area.
  EXPECT_EQ(m.take_block(100), 1923);
  EXPECT_EQ(m.low_end, 2023);
  EXPECT_EQ(ring_blocks(m), (std::vector<Block>{{1023, 900}, {23, 3}, {36, 16}}));
}

TEST(TakeBlock, GrowthStep) {
  struct Case {
    uint16_t gap;  // words from low_end to high_start
    uint16_t growth;
  };
  for (Case c : {Case{5000, 1000}, Case{1998, 1000}, Case{1997, 999}, Case{1000, 501}}) {
    auto in = fresh_memory();
    WordMemory& m = in->memory;
    m.high_start = WordPtr(m.low_end + c.gap);
    m.take_block(1000);
    EXPECT_EQ(m.low_end, 1023 + c.growth) << "gap " << c.gap;
  }
}

TEST(TakeBlock, ExhaustedWhenTheAreasWouldMeet) {
  auto in = fresh_memory();
  WordMemory& m = in->memory;
  m.exhausted_hook = throw_exhausted;
  m.high_start = WordPtr(m.low_end + 3);
  // A last growth of two words, merged into block 23, lets 1000 words fit.
  EXPECT_EQ(m.take_block(1000), 25);
  EXPECT_EQ(m.low_end, 1025);
  // Only the two-word block is left, which is never handed out whole.
  EXPECT_THROW(m.take_block(2), Exhausted);
}

TEST(TakeWord, StackThenTheWordBelowTheArea) {
  auto in = fresh_memory();
  WordMemory& m = in->memory;
  m.set_chain(65527, 99);
  WordPtr p = m.take_word();
  EXPECT_EQ(p, 65527);
  EXPECT_EQ(m.chain(p), no_word);
  WordPtr q = m.take_word();
  EXPECT_EQ(q, 65526);
  EXPECT_EQ(m.high_used, 5);
  m.give_word(p);
  m.give_word(q);
  EXPECT_EQ(m.high_used, 3);
  EXPECT_EQ(m.take_word(), q);  // last in, first out
  EXPECT_EQ(m.chain(q), no_word);
  EXPECT_EQ(m.free_words_head, p);
  EXPECT_EQ(m.take_word(), p);
  EXPECT_EQ(m.free_words_head, no_word);
}

TEST(TakeWord, ExhaustedWhenItWouldReachLowEnd) {
  auto in = fresh_memory();
  WordMemory& m = in->memory;
  m.exhausted_hook = throw_exhausted;
  m.high_start = WordPtr(m.low_end + 2);
  EXPECT_EQ(m.take_word(), m.low_end + 1);
  EXPECT_THROW(m.take_word(), Exhausted);
}

TEST(OrderFreeRing, AddressOrderFromAnyCursor) {
  // Blocks of 10 at 1013, 1003, ..., 963 above block 23 (23-962); 963 joins
  // block 23 and 1003 joins 1013 when merged.
  for (WordPtr start : {WordPtr(23), WordPtr(963), WordPtr(983), WordPtr(1013), WordPtr(1003)}) {
    auto in = fresh_memory();
    WordMemory& m = in->memory;
    for (int i = 0; i < 6; ++i) m.take_block(10);
    for (WordPtr p : {983, 1013, 963, 1003}) m.give_block(p, 10);
    m.free_ring_cursor = start;
    m.order_free_ring();
    EXPECT_EQ(ring_blocks(m), (std::vector<Block>{{23, 950}, {983, 10}, {1003, 20}}))
        << "cursor " << start;
  }
}

TEST(OrderFreeRing, ManyBlocksInReverseOrder) {
  auto in = fresh_memory();
  WordMemory& m = in->memory;
  std::vector<WordPtr> nodes;
  for (int i = 0; i < 40; ++i) nodes.push_back(m.take_block(20));
  // Free every other node, highest first, so the ring runs backwards.
  std::vector<Block> expected;
  for (int i = 0; i < 40; i += 2) m.give_block(nodes[i], 20);
  for (int i = 38; i >= 0; i -= 2) expected.push_back({nodes[i], 20});
  expected.insert(expected.begin(), Block{23, uint16_t(1000 - 40 * 20)});
  m.order_free_ring();
  EXPECT_EQ(ring_blocks(m), expected);
}

// The allocators reach the words through the base when every page is
// resident and through the page table otherwise: the same work on a memory
// paged through three frames (to expanded memory and the file) gives the
// same nodes, the same ring and the same words.
TEST(Allocators, PagedMemoryAllocatesAsTheResidentOne) {
  auto resident = test::paged_interpreter({dos::default_dos_bytes, -1});
  auto paged = test::paged_interpreter({test::dos_bytes_for_frames(3), 4});
  WordMemory& a = resident->memory;
  WordMemory& b = paged->memory;
  for (WordMemory* m : {&a, &b}) {
    for (uint32_t p = 0; p < memory_words; ++p) m->set_whole(WordPtr(p), 0);
    m->make_from_scratch();
  }
  ASSERT_NE(a.paged_table().resident_base, nullptr);
  ASSERT_EQ(b.paged_table().resident_base, nullptr);
  std::mt19937 random(5);
  std::vector<Block> blocks;
  std::vector<WordPtr> words;
  for (int step = 0; step < 20000; ++step) {
    SCOPED_TRACE(step);
    const unsigned what = random() % 10;
    if (what < 3) {
      const uint16_t n = uint16_t(2 + random() % (what == 0 ? 300 : 9));
      const WordPtr p = a.take_block(n);
      ASSERT_EQ(b.take_block(n), p);
      a.set_whole(WordPtr(p + n - 1), step);  // node contents, down to its last word
      b.set_whole(WordPtr(p + n - 1), step);
      blocks.push_back({p, n});
    } else if (what < 6 && !blocks.empty()) {
      const size_t i = random() % blocks.size();
      a.give_block(blocks[i].first, blocks[i].second);
      b.give_block(blocks[i].first, blocks[i].second);
      blocks.erase(blocks.begin() + long(i));
    } else if (what < 8) {
      const WordPtr p = a.take_word();
      ASSERT_EQ(b.take_word(), p);
      words.push_back(p);
    } else if (!words.empty()) {
      const size_t i = random() % words.size();
      a.give_word(words[i]);
      b.give_word(words[i]);
      words.erase(words.begin() + long(i));
    }
  }
  a.order_free_ring();
  b.order_free_ring();
  EXPECT_EQ(ring_blocks(b), ring_blocks(a));
  EXPECT_EQ(b.free_ring_cursor, a.free_ring_cursor);
  EXPECT_EQ(b.low_end, a.low_end);
  EXPECT_EQ(b.high_start, a.high_start);
  EXPECT_EQ(b.free_words_head, a.free_words_head);
  EXPECT_EQ(b.low_used, a.low_used);
  EXPECT_EQ(b.high_used, a.high_used);
  for (uint32_t p = 0; p < memory_words; ++p)
    ASSERT_EQ(b.whole(WordPtr(p)), a.whole(WordPtr(p))) << "word " << p;
  EXPECT_GT(b.backend.swap_count, 1000u);
  EXPECT_TRUE(b.backend.ems_in_use);
  EXPECT_TRUE(b.backend.temp_file_open);
}

}  // namespace
}  // namespace sv
