// The two allocators of the word memory, the making of a fresh memory, and
// the slow path of the accessors.
#include "interp/memory/word_memory.h"

#include "interp/interpreter.h"
#include "interp/numbers/fixed_point.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

// Values the fixed locations of a fresh memory hold for other subsystems.
constexpr uint16_t past_last_symbol = 2370;      // the attribute fields of the list end
constexpr WordPtr bad_definition_symbol = 2368;  // the locked symbol naming the root
constexpr NodeRole scratch_role = 11;

// The free block of a fresh memory and the low area around it.
constexpr uint16_t first_block_size = 1000;
constexpr WordPtr fresh_low_end = 1023;

// How far the low area grows when no free block fits.
constexpr uint32_t growth_step = 1000;
constexpr uint32_t full_step_gap = 1998;

}  // namespace

uint8_t* WordMemory::word_after_page_in(WordPtr p) {
  return backend.page_in(table_, p >> 8) + 4 * (p & 0xFF);
}

void WordMemory::reset_paging() {
  backend.reset_backend();
  backend.register_table(table_, memory_words);
}

// --- The variable-size area ------------------------------------------------

// Merges into p's block every free block that follows it in memory, taking
// each out of the ring (the cursor moves off a block merged away). Returns
// the word after the merged block; p's size is left to the caller.
WordPtr WordMemory::merge_following(WordPtr p) {
  WordPtr q = WordPtr(p + block_size(p));
  while (is_free_block(q)) {
    WordPtr next = ring_next(q);
    WordPtr prev = ring_prev(q);
    if (q == free_ring_cursor) free_ring_cursor = next;
    set_ring_prev(next, prev);
    set_ring_next(prev, next);
    q = WordPtr(q + block_size(q));
  }
  return q;
}

void WordMemory::insert_before_cursor(WordPtr p) {
  WordPtr prev = ring_prev(free_ring_cursor);
  set_ring_prev(p, prev);
  set_ring_next(p, free_ring_cursor);
  set_ring_prev(free_ring_cursor, p);
  set_ring_next(prev, p);
}

WordPtr WordMemory::take_block(uint16_t n) {
  for (;;) {
    WordPtr p = free_ring_cursor;
    do {
      WordPtr q = merge_following(p);
      if (q >= n) {
        WordPtr r = WordPtr(q - n);
        if (r > p + 1) {  // the top of the block; at least two words stay free
          set_payload(p, uint16_t(r - p));
          free_ring_cursor = p;
          set_chain(r, no_word);
          low_used = uint16_t(low_used + n);
          return r;
        }
        // An exact fit, unless it is the only block: the ring never empties.
        if (r == p && ring_next(p) != p) {
          WordPtr next = ring_next(p);
          WordPtr prev = ring_prev(p);
          free_ring_cursor = next;
          set_ring_prev(next, prev);
          set_ring_next(prev, next);
          set_chain(p, no_word);
          low_used = uint16_t(low_used + n);
          return p;
        }
      }
      set_payload(p, uint16_t(q - p));
      p = ring_next(p);
    } while (p != free_ring_cursor);
    grow_low_area();
  }
}

// The word low_end becomes a new free block reaching up to the new low_end:
// 1000 words while there is room, else half of what is left.
void WordMemory::grow_low_area() {
  if (uint32_t(low_end) + 2 >= high_start) memory_exhausted(false);
  uint32_t gap = high_start - low_end;
  WordPtr t = WordPtr(gap >= full_step_gap ? low_end + growth_step : low_end + 1 + gap / 2);
  WordPtr q = low_end;
  set_chain(q, free_mark);
  set_payload(q, uint16_t(t - q));
  insert_before_cursor(q);
  low_end = t;
  set_whole(t, 0);
  free_ring_cursor = q;
}

void WordMemory::give_block(WordPtr p, uint16_t n) {
  set_payload(p, n);
  set_chain(p, free_mark);
  insert_before_cursor(p);
  low_used = uint16_t(low_used - n);
}

void WordMemory::coalesce_free_blocks() {
  WordPtr p = free_ring_cursor;
  do {
    WordPtr q = merge_following(p);
    set_payload(p, uint16_t(q - p));
    p = ring_next(p);
  } while (p != free_ring_cursor);
}

// An insertion sort of the ring by address, linked through ring_next only
// (free_mark ends the list being built), then the back links are set and
// the ring is closed again.
void WordMemory::order_free_ring() {
  coalesce_free_blocks();
  WordPtr p = ring_next(free_ring_cursor);
  set_ring_next(free_ring_cursor, free_mark);
  WordPtr old = free_ring_cursor;
  while (p != old) {
    if (p < free_ring_cursor) {
      WordPtr q = p;
      p = ring_next(q);
      set_ring_next(q, free_ring_cursor);
      free_ring_cursor = q;
    } else {
      WordPtr q = free_ring_cursor;
      while (ring_next(q) < p) q = ring_next(q);
      WordPtr r = ring_next(p);
      set_ring_next(p, ring_next(q));
      set_ring_next(q, p);
      p = r;
    }
  }
  WordPtr q = free_ring_cursor;
  for (WordPtr r = ring_next(q); r != free_mark; r = ring_next(r)) {
    set_ring_prev(r, q);
    q = r;
  }
  set_ring_next(q, free_ring_cursor);
  set_ring_prev(free_ring_cursor, q);
}

// --- The one-word area -----------------------------------------------------

WordPtr WordMemory::take_word() {
  WordPtr p = free_words_head;
  if (p != no_word) {
    free_words_head = chain(p);
  } else {
    --high_start;
    if (high_start <= low_end) memory_exhausted(true);
    p = high_start;
  }
  set_chain(p, no_word);
  ++high_used;
  return p;
}

void WordMemory::give_word(WordPtr p) {
  set_chain(p, free_words_head);
  free_words_head = p;
  --high_used;
}

void WordMemory::memory_exhausted(bool show_runaway) {
  if (exhausted_hook != nullptr) exhausted_hook(*this);
  // The one-word nodes run out while a long text is being absorbed, most
  // likely a runaway argument or definition: show it first.
  if (show_runaway) in_.input.report_runaway();
  in_.errors.capacity_error(P::MainMemorySizeName, memory_words);
}

// --- A fresh memory --------------------------------------------------------

void WordMemory::make_from_scratch() {
  // Every word of the fixed locations starts at 0, so that a base made from
  // nothing is the same whatever the pages held before.
  for (WordPtr p = empty_coord_ring; p < first_free_block; ++p) set_whole(p, 0);

  free_ring_cursor = first_free_block;
  set_chain(first_free_block, free_mark);
  set_payload(first_free_block, first_block_size);
  set_ring_next(first_free_block, first_free_block);
  set_ring_prev(first_free_block, first_free_block);
  low_end = fresh_low_end;
  set_whole(low_end, 0);
  for (WordPtr p = second_scratch_head; p <= list_sentinel; ++p) set_whole(p, whole(low_end));
  free_words_head = no_word;
  high_end = top_word;
  high_start = second_scratch_head;
  low_used = first_free_block;
  high_used = top_word - second_scratch_head + 1;

  // One entry per octant: chain to the offset ring at word 0, payload 1.
  set_payload(empty_pen + 1, 1);
  for (WordPtr p = empty_pen + 2; p <= empty_pen + 8; ++p) set_whole(p, whole(empty_pen + 1));
  set_chain(dependents_head, dependents_head);
  set_payload(dependents_head + 1, dependents_head);
  set_role(scratch_node, scratch_role);
  set_payload(infinity_node, past_last_symbol);
  set_whole(infinity_node + 1, fraction_four);
  set_chain(bad_definition_root, bad_definition_symbol);
  set_payload(list_sentinel, 0xFFFF);
}

}  // namespace sv
