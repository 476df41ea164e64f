// The two allocators of the word memory, the making of a fresh memory, and
// the slow path of the accessors.
#include "interp/memory/word_memory.h"

#include <cstddef>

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

uint8_t* WordMemory::paged_word(WordPtr p) {
  uint8_t* page = table_.location[p >> 8];
  if (page == nullptr) page = backend.page_in(table_, p >> 8);
  return page + 4 * (p & 0xFF);
}

void WordMemory::reset_paging() {
  backend.reset_backend();
  backend.register_table(table_, memory_words);
}

// --- The two views of the allocators ----------------------------------------

// The first two words of a free block: the free mark and the size, then the
// ring links. next and prev are read only when the mark is there.
struct WordMemory::BlockStart {
  WordPtr mark;
  WordPtr next;
  WordPtr prev;
};

// Every page resident: the whole memory is one array from base.
struct WordMemory::FlatWords {
  uint8_t* base;
  uint8_t* at(WordPtr p) const { return base + 4 * std::size_t(p); }
  uint16_t payload(WordPtr p) const { return load_at<uint16_t>(at(p) + 2); }
  void set_payload(WordPtr p, uint16_t v) const { store_at<uint16_t>(at(p) + 2, v); }
  void set_chain(WordPtr p, WordPtr v) const { store_at<uint16_t>(at(p), v); }
  void set_whole(WordPtr p, int32_t v) const { store_at<int32_t>(at(p), v); }
  WordPtr ring_next(WordPtr p) const { return load_at<uint16_t>(at(p) + 4); }
  void set_ring_next(WordPtr p, WordPtr q) const { store_at<uint16_t>(at(p) + 4, q); }
  void set_ring_prev(WordPtr p, WordPtr q) const { store_at<uint16_t>(at(p) + 6, q); }
  BlockStart start(WordPtr p) const {
    const uint8_t* w = at(p);
    return {load_at<uint16_t>(w), load_at<uint16_t>(w + 4), load_at<uint16_t>(w + 6)};
  }
  // Both links of p, in the word after p.
  BlockStart links(WordPtr p) const {
    return {free_mark, ring_next(p), load_at<uint16_t>(at(p) + 6)};
  }
};

// Pages come and go: each access goes through the page table. Two words of
// one page are read through one lookup; a page is never touched that the
// accessors one by one would not have touched, in the same order, so that
// paging goes exactly as it would.
struct WordMemory::PagedWords {
  WordMemory& m;
  uint16_t payload(WordPtr p) const { return m.payload(p); }
  void set_payload(WordPtr p, uint16_t v) const { m.set_payload(p, v); }
  void set_chain(WordPtr p, WordPtr v) const { m.set_chain(p, v); }
  void set_whole(WordPtr p, int32_t v) const { m.set_whole(p, v); }
  WordPtr ring_next(WordPtr p) const { return m.chain(WordPtr(p + 1)); }
  void set_ring_next(WordPtr p, WordPtr q) const { m.set_chain(WordPtr(p + 1), q); }
  void set_ring_prev(WordPtr p, WordPtr q) const { m.set_payload(WordPtr(p + 1), q); }
  BlockStart start(WordPtr p) const {
    if ((p & 0xFF) == 0xFF) {  // the links lie on the next page
      const WordPtr mark = m.chain(p);
      if (mark != free_mark) return {mark, 0, 0};
      return links(p);
    }
    const uint8_t* w = m.word(p);
    const WordPtr mark = load_at<uint16_t>(w);
    if (mark != free_mark) return {mark, 0, 0};
    return {mark, load_at<uint16_t>(w + 4), load_at<uint16_t>(w + 6)};
  }
  BlockStart links(WordPtr p) const {
    const uint8_t* w = m.word(WordPtr(p + 1));
    return {free_mark, load_at<uint16_t>(w), load_at<uint16_t>(w + 2)};
  }
};

template <typename F>
auto WordMemory::with_words(F&& f) {
  if (uint8_t* base = table_.resident_base) return f(FlatWords{base});
  return f(PagedWords{*this});
}

// --- The variable-size area ------------------------------------------------

// Merges into p's block every free block that follows it in memory, taking
// each out of the ring (the cursor moves off a block merged away). Returns
// the word after the merged block; p's size is left to the caller.
template <typename Words>
WordPtr WordMemory::merge_following(Words w, WordPtr p) {
  WordPtr q = WordPtr(p + w.payload(p));
  for (;;) {
    const BlockStart b = w.start(q);
    if (b.mark != free_mark) return q;
    if (q == free_ring_cursor) free_ring_cursor = b.next;
    unlink(w, b.next, b.prev);
    q = WordPtr(q + w.payload(q));
  }
}

// The blocks on either side of one leaving the ring are linked to each other.
template <typename Words>
void WordMemory::unlink(Words w, WordPtr next, WordPtr prev) {
  w.set_ring_prev(next, prev);
  w.set_ring_next(prev, next);
}

template <typename Words>
void WordMemory::insert_before_cursor(Words w, WordPtr p) {
  const WordPtr prev = w.links(free_ring_cursor).prev;
  w.set_whole(WordPtr(p + 1), int32_t(uint32_t(free_ring_cursor) | uint32_t(prev) << 16));
  w.set_ring_prev(free_ring_cursor, p);
  w.set_ring_next(prev, p);
}

template <typename Words>
WordPtr WordMemory::take_block_in(Words w, uint16_t n) {
  for (;;) {
    WordPtr p = free_ring_cursor;
    do {
      WordPtr q = merge_following(w, p);
      if (q >= n) {
        WordPtr r = WordPtr(q - n);
        if (r > p + 1) {  // the top of the block; at least two words stay free
          w.set_payload(p, uint16_t(r - p));
          free_ring_cursor = p;
          w.set_chain(r, no_word);
          low_used = uint16_t(low_used + n);
          return r;
        }
        // An exact fit, unless it is the only block: the ring never empties.
        if (r == p) {
          const BlockStart b = w.links(p);
          if (b.next != p) {
            free_ring_cursor = b.next;
            unlink(w, b.next, b.prev);
            w.set_chain(p, no_word);
            low_used = uint16_t(low_used + n);
            return p;
          }
        }
      }
      w.set_payload(p, uint16_t(q - p));
      p = w.ring_next(p);
    } while (p != free_ring_cursor);
    grow_low_area(w);
  }
}

WordPtr WordMemory::take_block(uint16_t n) {
  return with_words([&](auto w) { return take_block_in(w, n); });
}

// The word low_end becomes a new free block reaching up to the new low_end:
// 1000 words while there is room, else half of what is left.
template <typename Words>
void WordMemory::grow_low_area(Words w) {
  if (uint32_t(low_end) + 2 >= high_start) memory_exhausted(false);
  uint32_t gap = high_start - low_end;
  WordPtr t = WordPtr(gap >= full_step_gap ? low_end + growth_step : low_end + 1 + gap / 2);
  WordPtr q = low_end;
  w.set_whole(q, int32_t(uint32_t(free_mark) | uint32_t(t - q) << 16));
  insert_before_cursor(w, q);
  low_end = t;
  w.set_whole(t, 0);
  free_ring_cursor = q;
}

void WordMemory::give_block(WordPtr p, uint16_t n) {
  with_words([&](auto w) {
    w.set_whole(p, int32_t(uint32_t(free_mark) | uint32_t(n) << 16));
    insert_before_cursor(w, p);
  });
  low_used = uint16_t(low_used - n);
}

template <typename Words>
void WordMemory::coalesce_in(Words w) {
  WordPtr p = free_ring_cursor;
  do {
    WordPtr q = merge_following(w, p);
    w.set_payload(p, uint16_t(q - p));
    p = w.ring_next(p);
  } while (p != free_ring_cursor);
}

void WordMemory::coalesce_free_blocks() {
  with_words([&](auto w) { coalesce_in(w); });
}

// An insertion sort of the ring by address, linked through ring_next only
// (free_mark ends the list being built), then the back links are set and
// the ring is closed again.
template <typename Words>
void WordMemory::order_ring_in(Words w) {
  coalesce_in(w);
  WordPtr p = w.ring_next(free_ring_cursor);
  w.set_ring_next(free_ring_cursor, free_mark);
  WordPtr old = free_ring_cursor;
  while (p != old) {
    if (p < free_ring_cursor) {
      WordPtr q = p;
      p = w.ring_next(q);
      w.set_ring_next(q, free_ring_cursor);
      free_ring_cursor = q;
    } else {
      WordPtr q = free_ring_cursor;
      while (w.ring_next(q) < p) q = w.ring_next(q);
      WordPtr r = w.ring_next(p);
      w.set_ring_next(p, w.ring_next(q));
      w.set_ring_next(q, p);
      p = r;
    }
  }
  WordPtr q = free_ring_cursor;
  for (WordPtr r = w.ring_next(q); r != free_mark; r = w.ring_next(r)) {
    w.set_ring_prev(r, q);
    q = r;
  }
  w.set_ring_next(q, free_ring_cursor);
  w.set_ring_prev(free_ring_cursor, q);
}

void WordMemory::order_free_ring() {
  with_words([&](auto w) { order_ring_in(w); });
}

// --- The one-word area -----------------------------------------------------

WordPtr WordMemory::take_word() {
  WordPtr p = free_words_head;
  uint8_t* at;
  if (p != no_word) {
    at = word(p);
    free_words_head = load_at<uint16_t>(at);
  } else {
    --high_start;
    if (high_start <= low_end) memory_exhausted(true);
    p = high_start;
    at = word(p);
  }
  store_at<uint16_t>(at, no_word);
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
  set_chain(WordPtr(first_free_block + 1), first_free_block);  // the ring of one block
  set_payload(WordPtr(first_free_block + 1), first_free_block);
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
